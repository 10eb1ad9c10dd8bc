#include "script_font.hpp"

// The face is taken in whole by the assembler: a byte table in C++ source would be megabytes.
asm(".section .rodata,\"a\"\n"
    ".balign 16\n"
    ".globl orv_pdf_script_font_start\n"
    ".hidden orv_pdf_script_font_start\n"
    "orv_pdf_script_font_start:\n"
    ".incbin \"" ORV_PDF_SCRIPT_FONT "\"\n"
    ".globl orv_pdf_script_font_end\n"
    ".hidden orv_pdf_script_font_end\n"
    "orv_pdf_script_font_end:\n"
    ".previous\n");

extern "C" const unsigned char orv_pdf_script_font_start[];
extern "C" const unsigned char orv_pdf_script_font_end[];

namespace orv_pdf_worker {

std::span<const unsigned char> embedded_script_font() {
  return {orv_pdf_script_font_start, orv_pdf_script_font_end};
}

}  // namespace orv_pdf_worker
