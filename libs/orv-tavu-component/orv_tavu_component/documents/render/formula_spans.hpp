// Where the inline formulas of a text went in its drawn form: one span per formula, the TeX
// source's bytes in the text and the bytes of what stands for it in the display text, and the maps
// between positions of the two texts.
#pragma once

#include <cstddef>
#include <vector>

namespace orv_tavu_component::documents::render {

// Ordered by source start, never overlapping. A formula that failed has an empty source range at
// its end, where its failure text was inserted.
struct FormulaSpan {
  size_t source_start = 0;
  size_t source_end = 0;
  size_t display_start = 0;
  size_t display_end = 0;
  bool operator==(const FormulaSpan&) const = default;
};

// A byte of the text to the display text: inside a formula's source it becomes the start of what
// stands for it; after a span it moves by that span's change of length.
size_t source_to_display(const std::vector<FormulaSpan>& spans, size_t source);

// A byte of the display text back to the text: inside a formula's stand-in it becomes the start of
// its source; after a span it moves back by that span's change of length.
size_t display_to_source(const std::vector<FormulaSpan>& spans, size_t display);

}  // namespace orv_tavu_component::documents::render
