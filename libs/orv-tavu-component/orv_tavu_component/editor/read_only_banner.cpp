/*
 * Builds the notice as one flex row whose fill, bottom border and lock icon all take their colour
 * from the theme's warning colour. The row gets its styles first, then the icon and the message,
 * and last a button if an action was set. Rendering consumes the banner, so the click handler is
 * moved into the button and a banner renders once.
 */
#include <orv_tavu_component/editor/read_only_banner.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_tavu_component::editor {

orv_gui::AnyElement ReadOnlyBanner::render(orv_gui::Window&, orv_gui::App& cx) && {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  const theme::Hsla w = p.warning;
  orv_gui::Div row = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.5f);
    s.padding = {orv_gui::rem(0.375f), orv_gui::rem(0.75f), orv_gui::rem(0.375f), orv_gui::rem(0.75f)};
    s.flex_shrink = 0.0f;
    // The warning colour's own alpha is scaled, not replaced: at alpha 1 the fill gets 0.1 and the
    // border below 0.3.
    s.background = theme::to_gui({w.h, w.s, w.l, w.a * 0.1f});
    s.border_widths.bottom = 1.0f;
    s.border_color = theme::to_gui({w.h, w.s, w.l, w.a * 0.3f});
    s.text.font_family = t.ui_font;
    s.text.font_size = orv_gui::rem(0.75f * t.text_scale);
    s.text.color = theme::to_gui(p.fg);
  });
  std::move(row)
      .child(primitives::icon::Icon(icons::IconName::Lock).color(w))
      .child(orv_gui::div()
                 .id("message")
                 .with_style([](orv_gui::StyleRefinement& s) {
                   // From a basis of 0 the message's width comes out of the free space, not out of
                   // the length of its sentence.
                   s.flex_grow = 1.0f;
                   s.flex_shrink = 1.0f;
                   s.flex_basis = orv_gui::px(0);
                 })
                 .child(orv_gui::text(*message_)));
  if (!action_) return row;
  // The button shares the banner's id: it is the banner's one control.
  return std::move(row).child(buttons::Button(id_, *action_->first)
                                  .variant(buttons::ButtonVariant::Ghost)
                                  .size(buttons::ButtonSize::Medium)
                                  .on_click(std::move(action_->second)));
}

}  // namespace orv_tavu_component::editor
