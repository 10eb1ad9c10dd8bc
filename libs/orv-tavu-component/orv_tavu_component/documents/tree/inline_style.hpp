// The inline styles of display text.
#pragma once

#include <cstdint>

namespace orv_tavu_component::documents::tree {

enum class InlineStyle : uint8_t {
  Strong = 0,
  Emphasis = 1,
  Strike = 2,
  Code = 3,
  Link = 4,
  Math = 5,
  FootnoteRef = 6,
  Underline = 7,
  Mark = 8,
};

}  // namespace orv_tavu_component::documents::tree
