// Colouring of Markdown source: styles, headings, links, quotes and their syntax markers, as
// styled byte ranges in the current theme's colours.
#pragma once

#include <orv_tavu_component/editor/highlight_span.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The spans of `text` made from `spans`, those of `before`, when the two differ only inside one
// word of ASCII letters and digits between blanks, and `text` has no "<" and no "]:" (no HTML
// and no link definitions, whose names and labels a letter can change). Then the parse is the
// same but for the word's length: spans up to the word stay and those after it move. Nullopt
// for any other edit.
std::optional<std::vector<HighlightSpan>> shifted_highlight_spans(std::string_view before, const std::vector<HighlightSpan>& spans,
                                                                  std::string_view text);

// The spans of the texts one highlighter is given in turn: moved where the edit since the last
// text allows it, else parsed.
class KeptHighlightSpans {
 public:
  const std::vector<HighlightSpan>& of(std::string_view text);
  // Whether the last call parsed its text (for tests).
  bool parsed() const { return parsed_; }

 private:
  std::optional<std::string> text_;
  std::vector<HighlightSpan> spans_;
  bool parsed_ = false;
};

// The spans in the palette's colours.
std::vector<StyledSpan> styled_source_spans(std::string_view text, const theme::Palette& palette);
std::vector<StyledSpan> styled_spans(std::string_view text, const std::vector<HighlightSpan>& spans, const theme::Palette& palette);
// The highlighter of the document's source editor and of the open block's input.
std::vector<StyledSpan> markdown_source_highlights(std::string_view text, orv_gui::App& cx);

}  // namespace orv_tavu_component::documents::markdown
