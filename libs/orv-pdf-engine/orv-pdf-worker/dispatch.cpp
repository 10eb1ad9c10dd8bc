/*
 * Turns one request, a kind number with its payload bytes, into a reply or an error. The code
 * keeps no state of its own: open documents live in the Worker that is passed through. A single
 * PayloadReader moves along the payload, so whatever dispatcher reads first is gone when
 * document_request or a handler takes over, and fields must be read in wire order. Small answers
 * are built here, while larger jobs go to handlers that find the document again by its handle.
 */
#include "dispatch.hpp"

#include "args.hpp"
#include "bindings.hpp"
#include "handlers.hpp"
#include "protocol.hpp"

#include <orv_ipc/payload.hpp>
#include <orv_pdf_fingerprint.hpp>

#include <orv_pdf.h>

#include <array>
#include <cstring>
#include <limits>

namespace orv_pdf_worker {

namespace {

using orv::ErrorKind;

// The index of a word is the number of its permission bit, so the order here must follow the flag
// values that check_permission tests.
constexpr std::array<std::string_view, 7> permission_words = {"print", "copy", "edit", "annotate",
                                                              "fill", "assemble", "owner"};

// The number must name a known kind, because the optional from request_kind is dereferenced
// without a test. dispatcher makes that test before it calls document_request.
orv::Unexpected not_built(std::uint8_t number) {
  return orv::fail(ErrorKind::Other, "request kind {} ({}) is not built in this worker", number,
                   request_kind_name(*request_kind(number)));
}

orv::Result<Bytes> html_to_pdf(Worker& worker, orv_ipc::PayloadReader& reader) {
  std::string folder = ORV_TRY(reader.get_text());
  std::string entry = ORV_TRY(reader.get_text());
  std::string output = ORV_TRY(reader.get_text());
  // Conversion starts only after all three fields are read, so a short payload fails as a read
  // error first.
  folder = ORV_TRY(to_c_text(std::move(folder)));
  entry = ORV_TRY(to_c_text(std::move(entry)));
  output = ORV_TRY(to_c_text(std::move(output)));
  ORV_TRY(shim_html_to_pdf(worker, folder, entry, output));
  return Bytes{};
}

orv::Result<Bytes> hello() {
  orv_ipc::PayloadWriter w;
  w.put_text(build_fingerprint());
  return std::move(w).take();
}

Bytes u64_reply(std::uint64_t value) {
  orv_ipc::PayloadWriter w;
  return std::move(w.put_u64(value)).take();
}

Bytes text_reply(std::string_view text) {
  orv_ipc::PayloadWriter w;
  return std::move(w.put_text(text)).take();
}

// Answers four numbers for each page, in page order, so a count of 2 gives 8 and a count of 0
// gives an empty reply. The first page that fails discards the boxes already gathered.
orv::Result<Bytes> page_boxes(Worker& worker, OpenDocument& record, orv_ipc::PayloadReader& reader) {
  std::uint64_t first = ORV_TRY(reader.get_u64());
  std::uint64_t count = ORV_TRY(reader.get_u64());
  orv_ipc::PayloadWriter w;
  for (std::uint64_t i = 0; i < count; ++i) {
    int page = ORV_TRY(page_number_arg(first + i));
    float box[4];
    if (orv_pdf_page_box(worker.context, record.document, page, box) != 0) return orv::fail(last_shim_error());
    for (float v : box) {
      // The float travels as its bit pattern in the low half of a u64, not as a rounded number:
      // 1.0 is sent as 1065353216 (0x3F800000).
      std::uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      w.put_u64(bits);
    }
  }
  return std::move(w).take();
}

orv::Result<Bytes> document_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                    orv_ipc::PayloadReader& reader) {
  switch (kind) {
    case 2: return unlock_request(worker, handle, reader);
    case 3: {
      OpenDocument* record = ORV_TRY(worker.document(handle));
      int count = 0;
      if (orv_pdf_count_pages(worker.context, record->document, &count) != 0) return orv::fail(last_shim_error());
      return u64_reply(ORV_TRY(layer_count(count)));
    }
    case 4: return page_boxes(worker, *ORV_TRY(worker.document(handle)), reader);
    case 5: return render_tile_request(worker, handle, reader);
    case 6: return page_text_request(worker, handle, reader);
    case 7: return search_request(worker, handle, reader);
    case 8: {
      OpenDocument* record = ORV_TRY(worker.document(handle));
      unsigned char* json = nullptr;
      std::size_t length = 0;
      if (orv_pdf_outline(worker.context, record->document, &json, &length) != 0) return orv::fail(last_shim_error());
      return take_layer_buffer(worker.context, json, length);
    }
    case 9: ORV_TRY(worker.close_document(handle)); return Bytes{};
    case 11: return text_reply(ORV_TRY(worker.document(handle))->revision_text());
    case 12: {
      // Any number but 0 means redo.
      bool redo = ORV_TRY(reader.get_u64()) != 0;
      OpenDocument* record = ORV_TRY(worker.document(handle));
      return text_reply(ORV_TRY(undo_or_redo(*record, worker.context, redo)));
    }
    case 13: case 14: case 15: case 16: case 17: case 18: return page_edit_request(worker, kind, handle, reader);
    case 19: case 20: return copy_request(worker, kind, handle, reader);
    case 21: case 22: case 26: case 33: case 34: case 37: case 39: case 41: case 42: return part_read_request(worker, kind, handle, reader);
    case 23: return edit_text_request(worker, handle, reader);
    case 24: case 25: case 27: case 28: case 29: case 30: case 31: case 32: case 35: case 36: case 38: case 40: case 43: case 44: return part_edit_request(worker, kind, handle, reader);
    case 45: return redact_request(worker, handle, reader);
    case 46: case 47: return clean_request(worker, kind, handle, reader);
    case 48: return permissions_request(worker, handle);
    case 49: case 50: return security_request(worker, kind, handle, reader);
    case 51: case 52: return signature_request(worker, kind, handle, reader);
    case 53: return signature_count_request(worker, handle);
    case 54: case 55: case 56: case 57: case 58: return output_request(worker, kind, handle, reader);
    case 59: return check_pictures_request(worker, handle);
    default: return not_built(kind);
  }
}

}  // namespace

std::string_view build_fingerprint() { return ORV_PDF_FINGERPRINT; }

orv::Error no_document_error(DocumentHandle handle) {
  return orv::Error(ErrorKind::Other, fmt::format("no document {}", handle));
}

// Reports only the lowest missing bit. With needed 0b110 and granted 0b010, missing is 0b100, so
// bit 2 gives "restricted:edit".
orv::Result<> check_permission(std::uint32_t needed, std::uint32_t granted) {
  std::uint32_t missing = needed & ~granted;
  if (missing == 0) return {};
  for (std::size_t bit = 0; bit < permission_words.size(); ++bit) {
    if (missing & (1u << bit)) return orv::fail(ErrorKind::Other, "restricted:{}", permission_words[bit]);
  }
  return {};
}

// The order of the checks decides which error a caller sees: an unknown handle comes before a
// stale revision, and that before a missing permission.
orv::Result<Bytes> dispatcher(Worker& worker, std::uint8_t kind, std::span<const std::uint8_t> payload) {
  orv_ipc::PayloadReader reader(payload);
  if (!kind_has_prefix(kind)) {
    switch (kind) {
      case 1: return open_request(worker, reader);
      case 10: return hello();
      // Takes whatever other kind has no prefix, so a new kind of that sort needs its own case
      // above.
      default: return html_to_pdf(worker, reader);
    }
  }
  DocumentHandle handle = ORV_TRY(reader.get_u64());
  std::uint64_t expected = ORV_TRY(reader.get_u64());
  OpenDocument* record = worker.find_document(handle);
  if (record == nullptr) return orv::fail(no_document_error(handle));
  // The largest u64 means that the caller accepts any revision. Otherwise the numbers must be
  // equal: a document at 5 refuses a request that expects 4, before any handler can act on it.
  if (expected != std::numeric_limits<std::uint64_t>::max() && record->revision() != expected) {
    return orv::fail(ErrorKind::Other, "stale: document {} is at {}, not {}", handle, record->revision_text(), expected);
  }
  // Covers only needs that follow from the kind alone. A need that depends on a request's fields
  // is checked by its handler, as part_edit_request does for kind 29.
  if (std::uint32_t needed = fixed_permission(kind); needed != 0) {
    std::uint32_t granted = ORV_TRY(document_permissions(worker, handle));
    ORV_TRY(check_permission(needed, granted));
  }
  // Keeps unknown numbers away from not_built, which relies on the kind having a name.
  if (!request_kind(kind)) return orv::fail(ErrorKind::Other, "no request {}", kind);
  return document_request(worker, kind, handle, reader);
}

}  // namespace orv_pdf_worker
