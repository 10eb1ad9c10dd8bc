// Bindings: each converts a request's values, calls one layer entry and turns its -1 into a
// failure carrying the layer's last-error text. Written files go through temporaries.
#pragma once

#include "worker.hpp"

#include <orv/result.hpp>

#include <functional>
#include <string>

namespace orv_pdf_worker {

// The failure made from the layer's last-error text (kind other).
orv::Error last_shim_error();
// The layer's gathered warnings.
std::string shim_warnings();

// A failed system call in the worker's words: "{text} (os error {n})", with the call's kind.
orv::Error os_error(int err, std::string_view path = {});

// Removes a scratch or temporary file; one already gone is fine, any other failure is logged.
void drop_scratch(const std::string& path);

// Writes an output through a fresh temporary in its folder, renamed over the output only when
// whole, so a failure neither leaves a partial file nor touches an existing one. With
// `with_scratch`, the layer also gets a scratch file of its own beside the output (mode 0600),
// removed afterwards. `call` gets the scratch path (empty without one) and the temporary's path
// and returns the layer's 0 or -1.
orv::Result<> write_output(const std::string& output, bool with_scratch,
                           const std::function<int(const char* scratch, const char* temporary)>& call);

// The bytes of a layer buffer, which is freed.
Bytes take_layer_buffer(fz_context* context, unsigned char* data, std::size_t length);

// Lays folder/entry out as a PDF written at output.
orv::Result<> shim_html_to_pdf(Worker& worker, const std::string& folder, const std::string& entry,
                               const std::string& output);

}  // namespace orv_pdf_worker
