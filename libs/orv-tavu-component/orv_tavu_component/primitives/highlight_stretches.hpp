// Highlight spans over a text as stretches that cover it without overlapping, each with the styles
// of every span over it, a later span winning. A span that splits a character takes all of it, so
// that a highlighter cannot split a character for the shaper. Spans and styles are any types with
// the fields `start`, `end`, `style` and the optional `color`, `background`, `font_weight`,
// `italic`, `underline` and `strikethrough`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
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
  // Each span's ends, moved off split characters once.
  struct Ends {
    std::uint64_t start, end;
  };
  std::vector<Ends> ends;
  ends.reserve(spans.size());
  std::vector<std::uint64_t> cuts{0, text.size()};
  for (const Span& h : spans) {
    ends.push_back({start_of(h), end_of(h)});
    cuts.push_back(ends.back().start);
    cuts.push_back(ends.back().end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // A sweep over the cuts with the spans open at each, in their order: every cut is some span's
  // end, so a span open at a stretch's start covers the whole stretch. Asking every span at
  // every stretch would cost a long paragraph the square of its marks.
  std::vector<std::size_t> by_start(spans.size()), by_end(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) by_start[i] = by_end[i] = i;
  std::stable_sort(by_start.begin(), by_start.end(), [&](std::size_t a, std::size_t b) { return ends[a].start < ends[b].start; });
  std::stable_sort(by_end.begin(), by_end.end(), [&](std::size_t a, std::size_t b) { return ends[a].end < ends[b].end; });
  std::set<std::size_t> open;
  std::size_t next_start = 0, next_end = 0;
  std::vector<HighlightStretch<decltype(Span::style)>> out;
  out.reserve(cuts.size() - 1);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    HighlightStretch<decltype(Span::style)> st{cuts[i], cuts[i + 1], {}};
    for (; next_start < by_start.size() && ends[by_start[next_start]].start <= st.start; ++next_start) {
      const std::size_t k = by_start[next_start];
      if (ends[k].end > ends[k].start) open.insert(k);
    }
    for (; next_end < by_end.size() && ends[by_end[next_end]].end <= st.start; ++next_end) open.erase(by_end[next_end]);
    for (std::size_t k : open) {
      const auto& o = spans[k].style;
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
