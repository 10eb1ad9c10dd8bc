// Bindings: each converts a request's values, calls one layer entry and turns its -1 into a
// failure carrying the layer's last-error text.
#pragma once

#include "worker.hpp"

#include <orv/result.hpp>

#include <string>

namespace orv_pdf_worker {

// The failure made from the layer's last-error text (kind other).
orv::Error last_shim_error();
// The layer's gathered warnings.
std::string shim_warnings();

// Lays folder/entry out as a PDF written at output. The file is written under a temporary name
// in the output's folder and renamed over the output only when it is whole, so a failure neither
// leaves a partial file nor removes an existing one.
orv::Result<> shim_html_to_pdf(Worker& worker, const std::string& folder, const std::string& entry,
                               const std::string& output);

// A failed system call in the worker's words: "{text} (os error {n})", with the call's kind.
orv::Error os_error(int err, std::string_view path = {});

}  // namespace orv_pdf_worker
