// The script face the worker hands to the PDF layer at start, embedded in the program.
#pragma once

#include <span>

namespace orv_pdf_worker {

std::span<const unsigned char> embedded_script_font();

}  // namespace orv_pdf_worker
