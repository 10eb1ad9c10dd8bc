// What one Line row paints, worked out from the editor's state before any element exists: the
// row tint, selection spans, indent guides, rulers, the shaped text with its runs, whitespace
// markers, the fold chip's place and the cursors. X positions are from the code area's left edge.
#pragma once

#include <orv_tavu_component/editor/display_line.hpp>

#include <orv_gui/style/style.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv_tavu_component::editor {

struct PaintRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  orv_gui::Hsla color;
  friend bool operator==(const PaintRect&, const PaintRect&) = default;
};

struct LinePaint {
  std::uint64_t line = 0;
  std::optional<orv_gui::Hsla> background;  // the current line, or a hunk's replacement
  std::vector<PaintRect> selections;
  std::vector<PaintRect> guides;            // indent guides, then rulers
  std::size_t indent_guides = 0;            // how many of the guides are indent guides
  float text_x = 0;                         // the inset before column 0
  DisplayLine display;
  ShapedDisplayLine shaped;
  orv_gui::Hsla ink;                        // the default text colour
  // The whitespace markers: a second text over the first in which only "·" and "→" show.
  std::optional<ShapedDisplayLine> markers;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> marker_spans;  // bytes of the markers
  orv_gui::Hsla marker_color;
  std::optional<float> fold_chip_x;
  std::vector<PaintRect> cursors;
  // Carets that stand where the line wraps and belong to the end of the row before (upstream).
  std::vector<PaintRect> upstream_cursors;
  std::vector<PaintRect> underlines;        // diagnostics and strikethroughs
  // A row of a wrapped line draws the display bytes [slice_start, slice_end) of the shaped line,
  // whose x positions [slice_x, slice_x + slice_width) it moves to the row's start; the markers
  // text draws its own bytes of the same characters.
  std::uint32_t slice_start = 0;
  std::optional<std::uint32_t> slice_end;
  float slice_x = 0;
  float slice_width = std::numeric_limits<float>::infinity();
  std::uint32_t marker_slice_start = 0;
  std::optional<std::uint32_t> marker_slice_end;
};

}  // namespace orv_tavu_component::editor
