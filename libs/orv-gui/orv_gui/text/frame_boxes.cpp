/*
 * Gives each visible line of a wrapped text a primitive that shares one shaped line and carries
 * only a byte range and a position, so no glyphs are copied here.
 */
#include <orv_gui/text/frame_boxes.hpp>

#include <tuple>

namespace orv_gui {

void paint_wrapped_text(Scene& scene, std::shared_ptr<const WrappedText> wrapped, const FontSpec& font,
                        const TextStyle& style, Point origin) {
  const WrappedText& text = *wrapped;
  // The scene keeps the wrapped text alive while its lines are painted.
  auto shaped = std::shared_ptr<const ShapedLine>(wrapped, &text.shaped());
  float lh = text.line_height();
  // Half of what the line height leaves over goes above the ascent: height 20, ascent 12 and
  // descent 4 put the baseline (20 - 16) / 2 + 12 = 14 below the line's top.
  float baseline = (lh - (text.shaped().ascent + text.shaped().descent)) / 2 + text.shaped().ascent;
  // Only the lines the clip shows: a long text has thousands of them.
  size_t first = 0, last = text.line_count();
  if (const std::optional<Bounds> clip = scene.current_clip())
    std::tie(first, last) = text.lines_between(clip->origin.y - origin.y, clip->bottom() - origin.y);
  for (size_t i = first; i < last; ++i) {
    const TextLine& l = text.lines()[i];
    scene.insert(TextLinePrim{.line = shaped,
                              .font = font,
                              .start = l.start,
                              .end = l.end,
                              .x0 = l.x0,
                              .origin = {origin.x + l.offset, origin.y + lh * static_cast<float>(i)},
                              .line_height = lh,
                              .baseline = baseline,
                              .color = style.color,
                              .underline = style.underline,
                              .strikethrough = style.strikethrough});
  }
}

}  // namespace orv_gui
