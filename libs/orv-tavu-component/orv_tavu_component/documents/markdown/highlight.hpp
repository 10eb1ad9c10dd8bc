// Colouring of Markdown source: styles, headings, links, quotes and their syntax markers, as
// styled byte ranges in the current theme's colours.
#pragma once

#include <orv_tavu_component/editor/highlight_span.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv_gui {
class App;
}

namespace orv_tavu_component::documents::markdown {

enum class HighlightKind : uint8_t { Strong, Emphasis, Strike, Code, Link, Heading, Quote, Marker };

struct HighlightSpan {
  size_t start = 0;
  size_t end = 0;
  HighlightKind kind = HighlightKind::Marker;
  uint8_t depth = 0;  // headings: 1 to 6
  bool operator==(const HighlightSpan&) const = default;
};

// One coloured stretch of source text, in the record the code editor draws.
using StyledSpan = editor::StyledSpan;

std::vector<HighlightSpan> highlight_spans(std::string_view text);
size_t marker_width(std::string_view span_text, HighlightKind kind);
// The spans in the palette's colours.
std::vector<StyledSpan> styled_source_spans(std::string_view text, const theme::Palette& palette);
// The highlighter of the document's source editor and of the open block's input.
std::vector<StyledSpan> markdown_source_highlights(std::string_view text, orv_gui::App& cx);

}  // namespace orv_tavu_component::documents::markdown
