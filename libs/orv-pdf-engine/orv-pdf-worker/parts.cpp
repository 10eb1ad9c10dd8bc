// Reading the document's parts (text blocks, drawn objects, annotations, field names, recognised text, links, properties,
// attachments), cleaning and protection requests.
#include "args.hpp"
#include "bindings.hpp"
#include "dispatch.hpp"
#include "handlers.hpp"
#include "protocol.hpp"

#include <orv/log.hpp>

#include <orv_pdf.h>

#include <array>

namespace orv_pdf_worker {

namespace {

// Each request here decodes its fields, finds the document's record and makes one main call into
// the layer. Reads return the layer's buffer as raw bytes, while redacting, cleaning, protecting
// and signing write a new file through write_output and leave the open document on its own file.
// The password in the record is shared state: the written copies and the signature listing use it,
// and an accepted owner password replaces it. Texts are turned into C strings before they reach
// the layer, and an error from any step ends the request.
constexpr std::string_view secure_target = "orv_pdf_worker::secure";

// A layer list or file read into a buffer, answered as raw bytes.
template <typename Call>
orv::Result<Bytes> layer_bytes(fz_context* context, Call&& call) {
  unsigned char* data = nullptr;
  std::size_t length = 0;
  if (call(&data, &length) != 0) return orv::fail(last_shim_error());
  return take_layer_buffer(context, data, length);
}

// Returns 0 for a refused password, which is not an error here. Bit 4 in the result marks the
// owner password.
orv::Result<int> authenticate(fz_context* context, fz_document* document, const std::string& password) {
  int r = orv_pdf_authenticate(context, document, password.c_str());
  if (r < 0) return orv::fail(last_shim_error());
  return r;
}

}  // namespace

// Answers one read per kind. Fields come off the reader in payload order before the handle is
// looked up, so a short payload is reported ahead of an unknown document.
orv::Result<Bytes> part_read_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  switch (kind) {
    case 21: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      OpenDocument* record = ORV_TRY(worker.document(handle));
      int page = ORV_TRY(page_number_arg(page_field));
      // Kept as a result and not unwrapped, because the journal has to be brought in line even
      // when the read fails.
      auto blocks = layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_text_blocks(context, record->document, page, data, length);
      });
      // The look leaves a step of its own in place of those that could be redone, which the
      // counts alone would not tell apart from them.
      if (record->steps.size() > record->position) record->steps.resize(record->position);
      ORV_TRY(record->sync_steps(context, false, 0));
      return blocks;
    }
    case 22: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      OpenDocument* record = ORV_TRY(worker.document(handle));
      int page = ORV_TRY(page_number_arg(page_field));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_drawn_objects(context, record->document, page, data, length);
      });
    }
    case 26: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      OpenDocument* record = ORV_TRY(worker.document(handle));
      int page = ORV_TRY(page_number_arg(page_field));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_annotations(context, record->document, page, data, length);
      });
    }
    case 33: {
      OpenDocument* record = ORV_TRY(worker.document(handle));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_fields(context, record->document, data, length);
      });
    }
    case 34: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      std::string language = ORV_TRY(reader.get_text());
      std::string folder = ORV_TRY(reader.get_text());
      float dpi = f32_arg(ORV_TRY(reader.get_u64()));
      OpenDocument* record = ORV_TRY(worker.document(handle));
      int page = ORV_TRY(page_number_arg(page_field));
      language = ORV_TRY(to_c_text(std::move(language)));
      folder = ORV_TRY(to_c_text(std::move(folder)));
      // Unwrapped here so that the log line is written only after a successful reading. It names
      // the page and the document, not the recognised text.
      auto lines = ORV_TRY(layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_ocr_page(context, record->document, page, language.c_str(), folder.c_str(), dpi, data, length);
      }));
      orv::log_info("orv_pdf_worker", "pdf-worker: OCR read page {} of document {}", page, handle);
      return lines;
    }
    case 37: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      OpenDocument* record = ORV_TRY(worker.document(handle));
      int page = ORV_TRY(page_number_arg(page_field));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_links(context, record->document, page, data, length);
      });
    }
    case 39: {
      OpenDocument* record = ORV_TRY(worker.document(handle));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_info(context, record->document, data, length);
      });
    }
    case 41: {
      OpenDocument* record = ORV_TRY(worker.document(handle));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_attachments(context, record->document, data, length);
      });
    }
    case 42: {
      std::string key = ORV_TRY(reader.get_text());
      OpenDocument* record = ORV_TRY(worker.document(handle));
      key = ORV_TRY(to_c_text(std::move(key)));
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_read_attachment(context, record->document, key.c_str(), data, length);
      });
    }
    default: return orv::fail(orv::ErrorKind::Other, "no request {}", kind);
  }
}

// Writes a redacted copy and answers with the layer's report on it. The request text goes to the
// layer as it came, without being examined here.
orv::Result<Bytes> redact_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  std::string request = ORV_TRY(reader.get_text());
  std::string output = ORV_TRY(reader.get_text());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  request = ORV_TRY(to_c_text(std::move(request)));
  output = ORV_TRY(to_c_text(std::move(output)));
  Bytes report;
  ORV_TRY(write_output(output, true, [&](const char* scratch, const char* temporary) {
    unsigned char* data = nullptr;
    std::size_t length = 0;
    int r = orv_pdf_redact(context, record->document, request.c_str(), scratch, temporary, record->password.c_str(),
                           &data, &length);
    // The buffer is taken inside the callback, where success of the call is known. If write_output
    // fails afterwards, the report is discarded with the error.
    if (r == 0) report = take_layer_buffer(context, data, length);
    return r;
  }));
  orv::log_info("orv_pdf_worker", "pdf-worker: wrote a redacted copy of document {}", handle);
  return report;
}

// Kind 46 only reports and writes no output; the other kind writes the copy and returns its
// report. Their payloads differ: the first has a scratch path, the second the choices and then the
// output path.
orv::Result<Bytes> clean_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                 orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  unsigned char* data = nullptr;
  std::size_t length = 0;
  if (kind == 46) {
    std::string scratch = ORV_TRY(reader.get_text());
    OpenDocument* record = ORV_TRY(worker.document(handle));
    scratch = ORV_TRY(to_c_text(std::move(scratch)));
    int r = orv_pdf_clean_report(context, record->document, scratch.c_str(), record->password.c_str(), &data, &length);
    // The scratch path comes from the caller and not from write_output, so it has to be removed
    // here, and before the result is tested so that a failure leaves nothing behind.
    drop_scratch(scratch);
    if (r != 0) return orv::fail(last_shim_error());
    return take_layer_buffer(context, data, length);
  }
  // The choices are passed to the layer as one number and are not checked here.
  int choices = ORV_TRY(low_bits_arg(ORV_TRY(reader.get_u64())));
  std::string output = ORV_TRY(reader.get_text());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  output = ORV_TRY(to_c_text(std::move(output)));
  Bytes report;
  ORV_TRY(write_output(output, true, [&](const char* scratch, const char* temporary) {
    int r = orv_pdf_clean(context, record->document, choices, scratch, temporary, record->password.c_str(), &data,
                          &length);
    if (r == 0) report = take_layer_buffer(context, data, length);
    return r;
  }));
  orv::log_info("orv_pdf_worker", "pdf-worker: wrote a cleaned copy of document {}", handle);
  return report;
}

// Kind 49 tries an owner password on the open document. The other kind writes a copy with new
// protection or with none, and leaves the record's password and rights as they are.
orv::Result<Bytes> security_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                    orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  if (kind == 49) {
    std::string password = ORV_TRY(reader.get_text());
    OpenDocument* record = ORV_TRY(worker.document(handle));
    password = ORV_TRY(to_c_text(std::move(password)));
    int r = ORV_TRY(authenticate(context, record->document, password));
    // A password that merely opens the document gives 2, which lacks bit 4, so it is refused here
    // although the layer accepted it.
    bool accepted = (r & 4) != 0;
    if (accepted) {
      // Later copies and listings use the stored password, so it changes together with the owner
      // flag.
      record->password = std::move(password);
      record->owner = true;
    } else {
      // The attempt may have dropped the earlier authentication; take it up again.
      ORV_TRY(authenticate(context, record->document, record->password));
    }
    // Only the outcome is logged, never the password.
    orv::log_info(secure_target, "pdf-worker: owner password for document {}: {}", handle,
                  accepted ? "accepted" : "refused");
    orv_ipc::PayloadWriter w;
    return std::move(w.put_u64(accepted ? 1 : 0)).take();
  }
  std::string output = ORV_TRY(reader.get_text());
  // The passwords and the bits are in the payload even when protection is being removed, so they
  // are read in either case to keep the fields in step.
  bool protect = ORV_TRY(reader.get_u64()) != 0;
  std::string open_password = ORV_TRY(reader.get_text());
  std::string owner_password = ORV_TRY(reader.get_text());
  std::uint64_t bits_field = ORV_TRY(reader.get_u64());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  output = ORV_TRY(to_c_text(std::move(output)));
  int bits = 0;
  if (protect) {
    open_password = ORV_TRY(to_c_text(std::move(open_password)));
    owner_password = ORV_TRY(to_c_text(std::move(owner_password)));
    bits = ORV_TRY(low_bits_arg(bits_field));
  } else {
    // Without protection the received values are not even converted, so an unusable text there
    // cannot fail the request. The layer gets empty passwords and no bits.
    open_password.clear();
    owner_password.clear();
  }
  ORV_TRY(write_output(output, true, [&](const char* scratch, const char* temporary) {
    // Two sets of passwords meet here: the record's belongs to the present document, the other two
    // are for the copy.
    return orv_pdf_protect(context, record->document, scratch, temporary, record->password.c_str(), protect ? 1 : 0,
                           open_password.c_str(), owner_password.c_str(), bits);
  }));
  orv::log_info(secure_target, "pdf-worker: wrote a {} copy of document {}", protect ? "protected" : "unprotected",
                handle);
  return Bytes{};
}

// Kind 51 lists the signatures of a file given by its path, and the other kind writes a signed
// copy of the open document.
orv::Result<Bytes> signature_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  if (kind == 51) {
    std::string path = ORV_TRY(reader.get_text());
    // Copied out of the record, since the file is opened apart from the worker's documents and
    // gets no handle.
    std::string password = ORV_TRY(worker.document(handle))->password;
    path = ORV_TRY(to_c_text(std::move(path)));
    fz_document* file = nullptr;
    if (orv_pdf_open(context, path.c_str(), &file) != 0) return orv::fail(last_shim_error());
    // The lambda gathers every early return, so that the file is dropped exactly once below
    // whether the listing worked or not.
    auto listed = [&]() -> orv::Result<Bytes> {
      int locked = orv_pdf_needs_password(context, file);
      if (locked < 0) return orv::fail(last_shim_error());
      // The file is expected to share the document's password, as a copy written from it would. A
      // result of 0 is a refusal and must be turned into an error here.
      if (locked && ORV_TRY(authenticate(context, file, password)) == 0)
        return orv::fail(orv::ErrorKind::Other, "the file refused the document's password");
      return layer_bytes(context, [&](unsigned char** data, std::size_t* length) {
        return orv_pdf_signatures(context, file, data, length);
      });
    }();
    orv_pdf_drop_document(context, file);
    return listed;
  }
  std::string output = ORV_TRY(reader.get_text());
  std::uint64_t page_field = ORV_TRY(reader.get_u64());
  std::uint64_t field_value = ORV_TRY(reader.get_u64());
  std::array<float, 4> box{};
  // Four fields are read in any case, even when an existing field is signed, because the texts
  // after them would otherwise be read from the wrong place.
  for (float& v : box) v = f32_arg(ORV_TRY(reader.get_u64()));
  std::string name = ORV_TRY(reader.get_text());
  std::string certificate = ORV_TRY(reader.get_text());
  std::string certificate_password = ORV_TRY(reader.get_text());
  std::string reason = ORV_TRY(reader.get_text());
  std::string location = ORV_TRY(reader.get_text());
  // A value that fits in 32 bits names an existing field, and a larger one asks for a new field.
  // So 7 signs field 7, while 0xFFFFFFFFFFFFFFFF gives field -1 and leaves the place to the page
  // and box.
  bool existing = field_value <= 0xFFFFFFFFull;
  std::uint32_t granted = ORV_TRY(document_permissions(worker, handle));
  // Signing a field that is already there counts as filling in, but adding one changes the page
  // and is checked against the edit and annotate bits. This comes before the output is touched.
  ORV_TRY(check_permission(existing ? Fill : (Edit | Annotate), granted));
  OpenDocument* record = ORV_TRY(worker.document(handle));
  int field = existing ? ORV_TRY(low_bits_arg(field_value)) : -1;
  output = ORV_TRY(to_c_text(std::move(output)));
  certificate = ORV_TRY(to_c_text(std::move(certificate)));
  certificate_password = ORV_TRY(to_c_text(std::move(certificate_password)));
  name = ORV_TRY(to_c_text(std::move(name)));
  reason = ORV_TRY(to_c_text(std::move(reason)));
  location = ORV_TRY(to_c_text(std::move(location)));
  int page = ORV_TRY(page_number_arg(page_field));
  // The callback gets the record's password for the document and a separate one for the
  // certificate; the two must not be swapped, as both are plain strings and the compiler would not
  // notice.
  ORV_TRY(write_output(output, false, [&](const char*, const char* temporary) {
    return orv_pdf_sign_field(context, record->document, temporary, record->password.c_str(), certificate.c_str(),
                              certificate_password.c_str(), page, field, box.data(), name.c_str(), reason.c_str(),
                              location.c_str());
  }));
  orv::log_info("orv_pdf_worker::sign", "pdf-worker: wrote a signed copy of document {}", handle);
  return Bytes{};
}

}  // namespace orv_pdf_worker
