// Conversions of payload values into the PDF layer's arguments, with the protocol's messages.
#pragma once

#include <orv_ipc/payload.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orv_pdf_worker {

// "out of range integral type conversion attempted"
orv::Error conversion_error();

orv::Result<int> page_number_arg(std::uint64_t value);    // below 2^31, "a page number too large"
orv::Result<int> object_number_arg(std::uint64_t value);  // below 2^31, "an object number too large"
orv::Result<int> int_arg(std::uint64_t value);            // below 2^31, "a number too large"
orv::Result<int> signed_arg(std::uint64_t value);         // the u64 as a signed 32-bit number
orv::Result<int> low_bits_arg(std::uint64_t value);       // the low 32 bits, bit 31 clear
float f32_arg(std::uint64_t value);                       // the low 32 bits as a float
// A count from the layer; negative ones are refused.
orv::Result<std::uint64_t> layer_count(int value);

// A page list as sent: the count, then that many numbers, read whole before any conversion.
orv::Result<std::vector<std::uint64_t>> read_page_list(orv_ipc::PayloadReader& reader);
// The list as layer pages: "a page number too large", "too many pages".
orv::Result<std::vector<int>> page_list_arg(const std::vector<std::uint64_t>& list);

// A text for the layer: refused when it holds a NUL byte.
orv::Result<std::string> to_c_text(std::string text);

}  // namespace orv_pdf_worker
