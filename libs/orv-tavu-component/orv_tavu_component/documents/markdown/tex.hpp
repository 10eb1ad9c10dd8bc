// The reversible swap of "\(" "\)" and "\[" "\]" formula delimiters into the parser's dollar
// formulas, keeping every byte offset.
#pragma once

#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::documents::markdown::tex {

struct TexSwap {
  // Per formula: opener start, opener end, closer start, closer end.
  std::vector<std::array<size_t, 4>> pairs;
  // Offsets where the swap put a space outside a formula.
  std::vector<size_t> outer_spaces;
  // The text to parse: the caller's text, or `changed` when something was swapped.
  std::string_view text;
  std::string changed;
  // The byte standing for a literal "$" in the changed text, 1 to 8; 0 when nothing was swapped.
  uint8_t substitute = 0;

  TexSwap() = default;
  TexSwap(const TexSwap&) = delete;
  TexSwap& operator=(const TexSwap&) = delete;
  TexSwap(TexSwap&& o) noexcept { *this = std::move(o); }
  TexSwap& operator=(TexSwap&& o) noexcept;
};

TexSwap swap_tex_delimiters(std::string_view text, const orv_markdown::ParseOptions& options);
void restore_tex_delimiters(orv_markdown::Node& root, const TexSwap& swap);

}  // namespace orv_tavu_component::documents::markdown::tex
