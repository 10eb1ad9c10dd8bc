#include <orv_gui/text/frame_boxes.hpp>

namespace orv_gui {

void paint_wrapped_text(Scene& scene, std::shared_ptr<const WrappedText> wrapped, const FontSpec& font,
                        const TextStyle& style, Point origin) {
  const WrappedText& text = *wrapped;
  // The scene keeps the wrapped text alive while its lines are painted.
  auto shaped = std::shared_ptr<const ShapedLine>(wrapped, &text.shaped());
  float lh = text.line_height();
  float baseline = (lh - (text.shaped().ascent + text.shaped().descent)) / 2 + text.shaped().ascent;
  for (size_t i = 0; i < text.line_count(); ++i) {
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
