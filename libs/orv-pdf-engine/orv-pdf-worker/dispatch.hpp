// The dispatcher: prefix, document lookup, stale check, permission check, then the kind's handler.
#pragma once

#include "worker.hpp"

#include <orv/result.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace orv_pdf_worker {

orv::Result<Bytes> dispatcher(Worker& worker, std::uint8_t kind, std::span<const std::uint8_t> payload);

orv::Result<> check_permission(std::uint32_t needed, std::uint32_t granted);
orv::Error no_document_error(DocumentHandle handle);

// The build fingerprint this worker greets with.
std::string_view build_fingerprint();

}  // namespace orv_pdf_worker
