// Painting styled boxes: the translation of a laid-out box's style into scene primitives (its
// shadows, background, borders and radii) and of wrapped text into text lines, and a plain tree of
// styled boxes and texts drawn through the flexbox layout into a frame. Tools and benchmarks that
// draw without views use the tree; element painting uses the two translations.
#pragma once

#include <orv_gui/frame.hpp>
#include <orv_gui/style.hpp>
#include <orv_gui/text_layout.hpp>

#include <orv/result.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_gui {

// Shadows (outside the box, in declaration order under it), then the background and borders.
void paint_box(Scene& scene, const Style& style, const Bounds& bounds, float rem_px);

// Every visual line of `text` as a text primitive, its first line box at `origin`.
void paint_wrapped_text(Scene& scene, std::shared_ptr<const WrappedText> text, const FontSpec& font,
                        const TextStyle& style, Point origin);

struct BoxNode {
  std::string id;  // own id; empty: not recorded
  StyleRefinement style;
  std::optional<std::string> text;  // a text leaf
  std::vector<BoxNode> children;
};

// Lays out `root` in the frame's viewport, paints it into frame.scene and records every box with
// an id. Text inherits the text style down the tree from `base_text`.
orv::Result<void> paint_box_tree(const BoxNode& root, TextLayouts& layouts, const TextStyle& base_text, Frame& frame);

}  // namespace orv_gui
