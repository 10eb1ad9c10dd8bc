// A tinted icon of the library's set in a square of `size` px times `scale`, neither growing nor
// shrinking: the glyphs of the form controls, whose animations scale them about their centre
// (their boxes centre them).
#pragma once

#include <orv_tavu_component/theme/gui_color.hpp>

#include <orv_gui/elements/image_element.hpp>

#include <string>

namespace orv_tavu_component::forms {

inline orv_gui::AnyElement glyph_icon(orv_gui::ElementId id, std::string path, float size, float scale,
                                      const theme::Hsla& color) {
  const float side = size * scale;
  return orv_gui::svg_icon(std::move(path), theme::gui(color)).id(std::move(id)).with_style([=](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::px(side);
    s.height = orv_gui::px(side);
    s.flex_grow = 0.0f;
    s.flex_shrink = 0.0f;
  });
}

}  // namespace orv_tavu_component::forms
