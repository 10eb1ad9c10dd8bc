#include <orv_gui/elements/element_text.hpp>

#include <orv_gui/text/frame_boxes.hpp>
#include <orv_gui/text/text_measure.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_gui {

ElementText element_text(TextLayouts& layouts) {
  ElementText t;
  t.measurer = [&layouts](const std::string& text, const TextStyle& style) -> std::shared_ptr<Measurer> {
    return std::make_shared<TextMeasurer>(layouts, text, style);
  };
  t.paint = [&layouts](Frame& frame, const std::string& text, const TextStyle& style, Bounds bounds) {
    std::vector<std::string> lines;
    WrapOptions wrap = wrap_options_for(style);
    // The layout measured the text at this width; a hair more keeps float sums from re-wrapping it.
    if (style.white_space == WhiteSpace::Normal && !style.truncate) wrap.width = std::max(0.0f, bounds.size.width) + 0.01f;
    auto runs = runs_for(text, style);
    const ShapeOptions shape{style.font_size, std::nullopt};
    // A truncated leaf is one line: what does not fit its box ends in "…" instead of being clipped.
    std::string cut_text;
    std::string_view shown = text;
    if (style.truncate) {
      auto cut = layouts.truncate(text, runs, shape, std::max(0.0f, bounds.size.width));
      if (cut && (*cut)->text != text) {
        cut_text = (*cut)->text;
        shown = cut_text;
        runs = runs_for(shown, style);
      }
    }
    auto wrapped = layouts.wrap(shown, runs, shape, wrap);
    // A text the system cannot shape was already reported by its measurer; it paints nothing.
    if (!wrapped) return lines;
    paint_wrapped_text(frame.scene, *wrapped, font_for(style), style, bounds.origin);
    const std::string& shaped = (*wrapped)->shaped().text;
    for (const TextLine& l : (*wrapped)->lines()) {
      std::string_view line = std::string_view(shaped).substr(l.start, l.end - l.start);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.remove_suffix(1);
      lines.emplace_back(line);
    }
    return lines;
  };
  return t;
}

}  // namespace orv_gui
