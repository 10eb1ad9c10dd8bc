/*
 * Both maps scan the ordered spans for one holding the position, otherwise shifting by the last
 * span that ended before it.
 */
#include <orv_tavu_component/documents/render/formula_spans.hpp>

namespace orv_tavu_component::documents::render {

size_t source_to_display(const std::vector<FormulaSpan>& spans, size_t source) {
  if (spans.empty() || source < spans.front().source_start) return source;
  const FormulaSpan* last = nullptr;
  for (const FormulaSpan& s : spans) {
    if (s.source_start <= source && source < s.source_end) return s.display_start;
    // An empty source range fails the test above but counts here: with source 4..4 and display
    // 4..10, source 4 maps to 10.
    if (s.source_end <= source) last = &s;
  }
  if (!last) return source;
  return source + last->display_end - last->source_end;
}

size_t display_to_source(const std::vector<FormulaSpan>& spans, size_t display) {
  if (spans.empty() || display < spans.front().display_start) return display;
  const FormulaSpan* last = nullptr;
  for (const FormulaSpan& s : spans) {
    if (s.display_start <= display && display < s.display_end) return s.source_start;
    if (s.display_end <= display) last = &s;
  }
  if (!last) return display;
  // With source 10..20 and display 10..13, display 18 gives 18 + 20 - 13 = 25.
  return display + last->source_end - last->display_end;
}

}  // namespace orv_tavu_component::documents::render
