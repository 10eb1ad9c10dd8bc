// Written copies and outputs of an open document, its permission set and signature count.
#include "args.hpp"
#include "bindings.hpp"
#include "dispatch.hpp"
#include "handlers.hpp"
#include "protocol.hpp"

#include <orv/log.hpp>

#include <orv_pdf.h>

namespace orv_pdf_worker {

namespace {

// Requests here write new files from an open document or answer short questions about it, and each
// works on the record found by its handle. Files go through write_output, which hands the layer
// call a temporary path and, where its second argument is true, a scratch path that the call uses
// as well. Most outputs first pass a permission check against the document's own bits joined with
// the owner flag from the record. That flag is set when the document is opened or unlocked.
constexpr std::string_view output_target = "orv_pdf_worker::output";

}  // namespace

// A negative value is the layer's failure and never a set of bits. The owner bit comes from the
// record, so a later accepted owner password shows up in the next call.
orv::Result<std::uint32_t> document_permissions(Worker& worker, DocumentHandle handle) {
  OpenDocument* record = ORV_TRY(worker.document(handle));
  int bits = orv_pdf_permissions(worker.context, record->document);
  if (bits < 0) return orv::fail(last_shim_error());
  return static_cast<std::uint32_t>(bits) | (record->owner ? Owner : 0u);
}

// Kind 19 writes the chosen pages and the other kind a full copy. The page list stands before the
// output path in the payload and is present for kind 19 alone.
orv::Result<Bytes> copy_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                orv_ipc::PayloadReader& reader) {
  std::vector<std::uint64_t> list;
  if (kind == 19) list = ORV_TRY(read_page_list(reader));
  std::string output = ORV_TRY(reader.get_text());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  // The result is held back instead of returned at once, because the journal must be brought in
  // line below whether or not the writing succeeded.
  auto written = [&]() -> orv::Result<> {
    output = ORV_TRY(to_c_text(std::move(output)));
    std::vector<int> pages;
    if (kind == 19) pages = ORV_TRY(page_list_arg(list));
    return write_output(output, true, [&](const char* scratch, const char* temporary) {
      if (kind == 19)
        return orv_pdf_extract_pages(worker.context, record->document, pages.data(), static_cast<int>(pages.size()),
                                     scratch, temporary, record->password.c_str());
      return orv_pdf_save_copy(worker.context, record->document, scratch, temporary, record->password.c_str());
    });
  }();
  // A save can leave steps in the journal; they belong to no revision.
  ORV_TRY(record->sync_steps(worker.context, false, 0));
  ORV_TRY(std::move(written));
  if (kind == 20) orv::log_info("orv_pdf_worker", "pdf-worker: saved document {}", handle);
  return Bytes{};
}

// The document and its permissions are looked up before the kind is examined, so a bad handle
// fails first even for an unknown kind.
orv::Result<Bytes> output_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                  orv_ipc::PayloadReader& reader) {
  OpenDocument* record = ORV_TRY(worker.document(handle));
  std::uint32_t granted = ORV_TRY(document_permissions(worker, handle));
  // Page pictures and text would lack what could not be read, so they are refused while damage is
  // unreported. The flag is not cleared here: the refusal lasts until a tile or picture check has
  // passed the news on. A document repaired at opening has a note but no flag, and is not held up.
  if ((kind == 54 || kind == 55) && record->unreported_damage) {
    // Checked before the damage, so that a caller without the right to copy learns of that and not
    // of the note.
    ORV_TRY(check_permission(Copy, granted));
    return orv::fail(orv::ErrorKind::Other, "the document did not read whole: {}", record->damage_note.value_or(""));
  }
  switch (kind) {
    case 54: {
      ORV_TRY(check_permission(Copy, granted));
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      float dpi = f32_arg(ORV_TRY(reader.get_u64()));
      std::string output = ORV_TRY(to_c_text(ORV_TRY(reader.get_text())));
      int page = ORV_TRY(page_number_arg(page_field));
      bool warned = false;
      ORV_TRY(write_output(output, false, [&](const char*, const char* temporary) {
        int r = orv_pdf_render_page(worker.context, record->document, page, temporary, dpi);
        // A result of 1 is a page drawn with warnings. It is remembered here and handed on as 0,
        // so that it does not pass for a failure; negative results go on unchanged.
        warned = r == 1;
        return r < 0 ? r : 0;
      }));
      // The page was drawn all the same; what MuPDF said about it goes to the damage note.
      if (warned) note_damage(*record, handle);
      break;
    }
    case 55: {
      ORV_TRY(check_permission(Copy, granted));
      std::string output = ORV_TRY(to_c_text(ORV_TRY(reader.get_text())));
      ORV_TRY(write_output(output, false, [&](const char*, const char* temporary) {
        return orv_pdf_write_text(worker.context, record->document, temporary);
      }));
      break;
    }
    case 56: {
      ORV_TRY(check_permission(Edit, granted));
      std::string output = ORV_TRY(reader.get_text());
      bool compress = ORV_TRY(reader.get_u64()) != 0;
      std::uint64_t from_field = ORV_TRY(reader.get_u64());
      std::uint64_t to_field = ORV_TRY(reader.get_u64());
      // Converted only after the remaining fields are read, so a payload that is too short is
      // reported before a path that cannot be used.
      output = ORV_TRY(to_c_text(std::move(output)));
      int from = ORV_TRY(low_bits_arg(from_field));
      int to = ORV_TRY(low_bits_arg(to_field));
      ORV_TRY(write_output(output, true, [&](const char* scratch, const char* temporary) {
        return orv_pdf_downsample_images(worker.context, record->document, scratch, temporary,
                                         record->password.c_str(), compress ? 1 : 0, from, to);
      }));
      break;
    }
    case 57: {
      ORV_TRY(check_permission(Print, granted));
      std::string output = ORV_TRY(to_c_text(ORV_TRY(reader.get_text())));
      ORV_TRY(write_output(output, true, [&](const char* scratch, const char* temporary) {
        return orv_pdf_write_flattened(worker.context, record->document, scratch, temporary, record->password.c_str());
      }));
      break;
    }
    case 58: {
      orv_ipc::PayloadWriter w;
      // Asks for no permission. The answer is a lone 0 without a note, or 1 followed by the text,
      // which may be empty. Both return here and skip the log line below.
      if (!record->damage_note) return std::move(w.put_u64(0)).take();
      w.put_u64(1).put_text(*record->damage_note);
      return std::move(w).take();
    }
    default: return orv::fail(orv::ErrorKind::Other, "no request {}", kind);
  }
  orv::log_info(output_target, "pdf-worker: request {} done for document {}", kind, handle);
  return Bytes{};
}

orv::Result<Bytes> permissions_request(Worker& worker, DocumentHandle handle) {
  std::uint32_t granted = ORV_TRY(document_permissions(worker, handle));
  orv_ipc::PayloadWriter w;
  return std::move(w.put_u64(granted)).take();
}

orv::Result<Bytes> signature_count_request(Worker& worker, DocumentHandle handle) {
  OpenDocument* record = ORV_TRY(worker.document(handle));
  // Zero signatures is a valid answer; only a negative count is an error.
  int n = orv_pdf_count_signatures(worker.context, record->document);
  if (n < 0) return orv::fail(last_shim_error());
  orv_ipc::PayloadWriter w;
  return std::move(w.put_u64(static_cast<std::uint64_t>(n))).take();
}

}  // namespace orv_pdf_worker
