// The colour runs of one line of the code editor: syntax colours (a host's highlighter or the
// built-in lexer), bracket colours, occurrences of the word at the cursor, host backgrounds,
// diagnostics and the matched bracket pair, flattened so that later runs win.
#pragma once

#include <orv_tavu_component/editor/decorations.hpp>
#include <orv_tavu_component/editor/folding.hpp>
#include <orv_tavu_component/editor/highlight_span.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::editor {

struct RunUnderline {
  theme::Hsla color;
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const RunUnderline&, const RunUnderline&) = default;
};

// Every field optional: a run sets what it sets, and a later run replaces it there.
struct RunStyle {
  std::optional<theme::Hsla> color;
  std::optional<float> weight;
  std::optional<bool> italic;
  std::optional<theme::Hsla> background;
  std::optional<RunUnderline> underline;
  std::optional<theme::Hsla> strikethrough;  // its colour; 1 px
  friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// A byte range of a line's text (relative to its start) and a style.
struct ColorRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  RunStyle style;
  friend bool operator==(const ColorRun&, const ColorRun&) = default;
};

// Non-overlapping stretches between the runs' boundaries, each styled by every run covering it in
// list order: later fields replace earlier ones, a later text colour is composited over an earlier.
std::vector<ColorRun> flatten_runs(std::span<const ColorRun> runs);

// The built-in lexer's runs of a text, each token in its code colour.
std::vector<ColorRun> tokenize_line_default(std::string_view text, const theme::Syntax& syntax);

// A host highlighter's spans as runs.
std::vector<ColorRun> runs_from_spans(std::span<const HighlightSpan> spans);

// Everything a line's runs are built from besides its syntax runs.
struct LineRunSource {
  ByteRange shown;  // the line's shown bytes in the buffer
  // Only when they were built from the buffer's current version; empty otherwise.
  std::span<const BracketMark> brackets;
  std::span<const ByteRange> occurrences;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bracket_pair;
  bool caches_current = false;
  std::span<const Background> backgrounds;
  std::span<const Diagnostic> diagnostics;
  bool rainbow_brackets = false;
};

// The flattened runs of a line (step order: syntax, brackets, occurrences, backgrounds,
// diagnostics, the matched pair).
std::vector<ColorRun> line_runs(std::vector<ColorRun> syntax, const LineRunSource& source, const theme::ThemeColors& colors);

// Whether [start, end) overlaps the shown range [s, e) of a line (an empty line counts one byte),
// and the range clipped to it relative to s.
std::optional<std::pair<std::uint64_t, std::uint64_t>> clip_to_line(std::uint64_t start, std::uint64_t end, ByteRange shown);

// Indent guide columns of a line: 0, w, 2w, ... below the indentation of the first line from it
// downwards that is not blank.
std::vector<std::uint64_t> indent_guide_columns(const TextBuffer& buffer, std::uint64_t line, std::uint64_t indent_width);

// The column of the active guide: the indentation of the innermost region's start line whose body
// holds the cursor's line.
std::optional<std::uint64_t> active_guide_column(const TextBuffer& buffer, std::span<const FoldRegion> regions,
                                                 std::uint64_t cursor_line);

}  // namespace orv_tavu_component::editor
