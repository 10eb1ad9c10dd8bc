// Reading Mermaid text into a Diagram. The errors name the line of a syntax fault, or the kind
// of a diagram that is not drawn; no input makes the parser crash or loop.
#pragma once

#include <orv_mermaid/model.hpp>

#include <orv/result.hpp>

#include <cstddef>
#include <string_view>

namespace orv_mermaid {

// A label, title or other text longer than this is refused.
inline constexpr std::size_t kMaxTextLength = 10000;

orv::Result<Diagram> parse_diagram(std::string_view source);

}  // namespace orv_mermaid
