// The dispatcher: prefix, document lookup, stale check, permission check, then the kind's handler.
#pragma once

#include "worker.hpp"

#include <orv/result.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv_pdf_worker {

using Bytes = std::vector<std::uint8_t>;

orv::Result<Bytes> dispatcher(Worker& worker, std::uint8_t kind, std::span<const std::uint8_t> payload);

orv::Result<> check_permission(std::uint32_t needed, std::uint32_t granted);
orv::Error no_document_error(DocumentHandle handle);

// A text for the layer: refused when it holds a NUL byte.
orv::Result<std::string> to_c_text(std::string text);

// The build fingerprint this worker greets with.
std::string_view build_fingerprint();

}  // namespace orv_pdf_worker
