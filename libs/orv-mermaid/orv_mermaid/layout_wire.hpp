// The bytes a graph layout and its result travel in between the renderer and the layout
// helper program: plain numbers and counted texts, read back with every count checked.
#pragma once

#include <orv_mermaid/graph_layout.hpp>

#include <orv/result.hpp>

#include <string>
#include <string_view>

namespace orv_mermaid::wire {

std::string encode_input(const LayoutInput& in);
orv::Result<LayoutInput> decode_input(std::string_view bytes);

// A failed layout travels as its error text.
std::string encode_output(const orv::Result<LayoutOutput>& out);
orv::Result<LayoutOutput> decode_output(std::string_view bytes);

}  // namespace orv_mermaid::wire
