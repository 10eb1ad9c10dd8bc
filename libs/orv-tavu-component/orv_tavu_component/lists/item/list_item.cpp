/*
 * Builds one list row from the options set on a `ListItem`: the leading element, a growing column
 * of label and description, the hint and the trailing element. Colours, corner radius and text
 * sizes come from the global theme each time the row is composed. `compose` moves the child
 * elements and the click handler out of the item, so an item is good for a single composition.
 */
#include <orv_tavu_component/lists/item/list_item.hpp>

#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_tavu_component::lists::item {

namespace {

// The palette's colours in their order from `fg`; a tone past the last stays on the last.
theme::Hsla tone_color(const theme::Palette& p, std::uint8_t tone) {
  // The index is the place of `fg` plus the tone, capped at the final entry: with `fg` at 2 among
  // 10 names, tone 1 reads entry 3 and tone 20 reads entry 9. Should `fg` be absent, the search
  // ends past the list and the cap again picks the final entry.
  const auto names = theme::palette_color_names();
  const auto fg = std::find(names.begin(), names.end(), "fg");
  const auto at = std::min<std::ptrdiff_t>(fg - names.begin() + tone, static_cast<std::ptrdiff_t>(names.size()) - 1);
  return p.color(names[static_cast<std::size_t>(at)]);
}

}  // namespace

orv_gui::AnyElement ListItem::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  orv_gui::Div row = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.5f);
    s.padding.left = orv_gui::rem(0.75f);
    s.padding.right = orv_gui::rem(0.75f);
    s.padding.top = orv_gui::rem(0.375f);
    s.padding.bottom = orv_gui::rem(0.375f);
    s.corner_radii = theme::corners(6.0f * t.radius_scale);
    s.border_widths = theme::borders(1);
    // The border keeps its width and is merely transparent without focus, so gaining focus does
    // not shift the row's content.
    s.border_color = focused_ ? theme::to_gui(p.focus) : orv_gui::Hsla{0, 0, 0, 0};
    if (selected_) s.background = theme::to_gui(p.active);
    if (disabled_) s.opacity = 0.5f;
    if (on_click_ && !disabled_) s.cursor = orv_gui::CursorStyle::PointingHand;
  });
  if (leading_) std::move(row).child(std::move(*leading_));
  orv_gui::Div texts = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.flex_basis = orv_gui::px(0);
    // Lets the column become narrower than its text, which the label needs in order to truncate.
    s.min_width = orv_gui::px(0);
  });
  std::move(texts).child(orv_gui::div()
                             .id("label")
                             .with_style([&](orv_gui::StyleRefinement& s) {
                               s.text.font_size = orv_gui::rem(13.0f / 16 * t.text_scale);
                               s.text.color = theme::to_gui(tone_color(p, tone_));
                               if (emphasised_) s.text.font_weight = 600;
                             })
                             .child(orv_gui::text(label_).no_wrap().truncate()));
  if (description_)
    std::move(texts).child(orv_gui::div()
                               .with_style([&](orv_gui::StyleRefinement& s) {
                                 s.text.font_size = orv_gui::rem(12.0f / 16 * t.text_scale);
                                 s.text.color = theme::to_gui(p.fg_muted);
                               })
                               .child(orv_gui::text(*description_)));
  std::move(row).child(std::move(texts));
  if (hint_)
    std::move(row).child(orv_gui::div()
                             .with_style([&](orv_gui::StyleRefinement& s) {
                               s.flex_shrink = 0;
                               s.text.font_size = orv_gui::rem(12.0f / 16 * t.text_scale);
                               s.text.color = theme::to_gui(p.fg_subtle);
                             })
                             .child(orv_gui::text(*hint_).no_wrap()));
  if (trailing_) std::move(row).child(std::move(*trailing_));
  // A disabled row gets no handler at all. The move leaves `on_click_` unusable, so the cursor
  // test above has to come first.
  if (on_click_ && !disabled_)
    std::move(row).on_click([f = std::move(on_click_)](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
      if (ecx.window) f(e, *ecx.window, *ecx.app);
    });
  return row;
}

}  // namespace orv_tavu_component::lists::item
