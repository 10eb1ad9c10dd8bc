// Highlight spans over a text as stretches that cover it without overlapping, each with the styles
// of every span over it, a later span winning. A span that splits a character takes all of it, so
// that a highlighter cannot split a character for the shaper. Spans and styles are any types with
// the fields `start`, `end`, `style` and the optional `color`, `background`, `font_weight`,
// `italic`, `underline` and `strikethrough`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv_tavu_component::primitives {

template <typename Style>
struct HighlightStretch {
  std::uint64_t start = 0, end = 0;
  Style style;
};

template <typename Span>
std::vector<HighlightStretch<decltype(Span::style)>> highlight_stretches(std::string_view text, const std::vector<Span>& spans) {
  auto inside = [&](std::uint64_t p) { return p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80; };
  auto start_of = [&](const Span& h) {
    std::uint64_t p = std::min<std::uint64_t>(h.start, text.size());
    while (p > 0 && inside(p)) --p;
    return p;
  };
  auto end_of = [&](const Span& h) {
    std::uint64_t p = std::min<std::uint64_t>(h.end, text.size());
    while (inside(p)) ++p;
    return p;
  };
  std::vector<std::uint64_t> cuts{0, text.size()};
  for (const Span& h : spans) {
    cuts.push_back(start_of(h));
    cuts.push_back(end_of(h));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<HighlightStretch<decltype(Span::style)>> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    HighlightStretch<decltype(Span::style)> st{cuts[i], cuts[i + 1], {}};
    for (const Span& h : spans) {
      if (start_of(h) > st.start || end_of(h) < st.end) continue;
      const auto& o = h.style;
      if (o.color) st.style.color = o.color;
      if (o.background) st.style.background = o.background;
      if (o.font_weight) st.style.font_weight = o.font_weight;
      if (o.italic) st.style.italic = o.italic;
      if (o.underline) st.style.underline = o.underline;
      if (o.strikethrough) st.style.strikethrough = o.strikethrough;
    }
    out.push_back(std::move(st));
  }
  return out;
}

}  // namespace orv_tavu_component::primitives
