#include "dispatch.hpp"

#include "bindings.hpp"
#include "protocol.hpp"

#include <orv_ipc/payload.hpp>
#include <orv_pdf_fingerprint.hpp>

#include <limits>

namespace orv_pdf_worker {

namespace {

using orv::ErrorKind;

constexpr std::array<std::string_view, 7> permission_words = {"print", "copy", "edit", "annotate",
                                                              "fill", "assemble", "owner"};

orv::Unexpected not_built(std::uint8_t number) {
  return orv::fail(ErrorKind::Other, "request kind {} ({}) is not built in this worker", number,
                   request_kind_name(*request_kind(number)));
}

// The granted set of a document. It needs the layer's permission query, which this worker does
// not carry yet; no document can be open without the open request either.
orv::Result<std::uint32_t> document_permissions(Worker& worker, DocumentHandle handle, std::uint8_t number) {
  if (!worker.documents.contains(handle)) return orv::fail(no_document_error(handle));
  return not_built(number);
}

orv::Result<Bytes> html_to_pdf(Worker& worker, std::span<const std::uint8_t> payload) {
  orv_ipc::PayloadReader reader(payload);
  std::string folder = ORV_TRY(reader.get_text());
  std::string entry = ORV_TRY(reader.get_text());
  std::string output = ORV_TRY(reader.get_text());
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

}  // namespace

std::string_view build_fingerprint() { return ORV_PDF_FINGERPRINT; }

orv::Error no_document_error(DocumentHandle handle) {
  return orv::Error(ErrorKind::Other, fmt::format("no document {}", handle));
}

orv::Result<> check_permission(std::uint32_t needed, std::uint32_t granted) {
  std::uint32_t missing = needed & ~granted;
  if (missing == 0) return {};
  for (std::size_t bit = 0; bit < permission_words.size(); ++bit) {
    if (missing & (1u << bit)) return orv::fail(ErrorKind::Other, "restricted:{}", permission_words[bit]);
  }
  return {};
}

orv::Result<std::string> to_c_text(std::string text) {
  if (text.find('\0') != std::string::npos) return orv::fail(ErrorKind::Other, "text with a NUL byte");
  return text;
}

orv::Result<Bytes> dispatcher(Worker& worker, std::uint8_t kind, std::span<const std::uint8_t> payload) {
  if (kind_has_prefix(kind)) {
    orv_ipc::PayloadReader prefix(payload);
    DocumentHandle handle = ORV_TRY(prefix.get_u64());
    std::uint64_t expected = ORV_TRY(prefix.get_u64());
    auto found = worker.documents.find(handle);
    if (found == worker.documents.end()) return orv::fail(no_document_error(handle));
    if (expected != std::numeric_limits<std::uint64_t>::max() && found->second.revision != expected) {
      return orv::fail(ErrorKind::Other, "stale: document {} is at {}, not {}", handle,
                       found->second.revision_text(), expected);
    }
    if (std::uint32_t needed = fixed_permission(kind); needed != 0) {
      std::uint32_t granted = ORV_TRY(document_permissions(worker, handle, kind));
      ORV_TRY(check_permission(needed, granted));
    }
  }
  if (!request_kind(kind)) return orv::fail(ErrorKind::Other, "no request {}", kind);
  switch (*request_kind(kind)) {
    case RequestKind::Hello: return hello();
    case RequestKind::HtmlToPdf: return html_to_pdf(worker, payload);
    default: return not_built(kind);
  }
}

}  // namespace orv_pdf_worker
