/*
 * Builds the page as nested flex boxes: a full-size column holds the top bar, a row with the side
 * element and the main column, and the bottom bar. Rendering uses the shell up, since its elements
 * are moved into the tree.
 */
#include <orv_tavu_component/layout/page.hpp>

#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_tavu_component::layout::page {

orv_gui::AnyElement AppShell::render(orv_gui::Window&, orv_gui::App& cx) && {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  orv_gui::Div main = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // The zero minimum lets the column shrink below its content's width, so a wide child doesn't
    // squeeze the side element.
    s.min_width = orv_gui::px(0);
  });
  // The setter returns the element it was called on, so a new Div is built to avoid moving main
  // onto itself.
  main = orv_gui::Div(std::move(main).children(std::move(children_)));
  return orv_gui::div()
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.background = theme::to_gui(p.bg);
        s.text.color = theme::to_gui(p.fg);
      })
      .child(std::move(top_))
      .child(orv_gui::div()
                 .with_style([](orv_gui::StyleRefinement& s) {
                   s.flex_direction = orv_gui::FlexDirection::Row;
                   s.flex_grow = 1.0f;
                   s.flex_shrink = 1.0f;
                   s.min_height = orv_gui::px(0);
                 })
                 .child(std::move(side_))
                 .child(std::move(main)))
      .child(std::move(bottom_));
}

}  // namespace orv_tavu_component::layout::page
