/*
 * Builds the row of key caps from the installed theme each time it is composed. The combination is
 * split into keystrokes, each keystroke is parsed for the platform and turned into labels, and
 * each label becomes one cap. The caps of a keystroke form an inner row, and the inner rows form
 * the outer one; an empty combination gives an empty row.
 */
#include <orv_tavu_component/typography/inline.hpp>

#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>
#include <orv_tavu_component/typography/keys.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_tavu_component::typography::inline_text {

orv_gui::AnyElement KbdCombo::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  const keys::KeyStyle style = t.style;
  // 11 px at text scale 1. The styles below divide it by 16 to get rem, here 0.6875, so the caps
  // also follow the window's root font size.
  const float cap_px = 11.0f * t.text_scale;

  // Captures the locals of this call by reference, so it must not be kept beyond it.
  auto cap = [&](std::string label) {
    return orv_gui::AnyElement(orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     s.text.font_family = t.ui_font;
                                     s.text.font_size = orv_gui::rem(cap_px / 16);
                                     s.text.font_weight = 500;
                                     s.text.color = theme::to_gui(p.fg_muted);
                                     // 1.8 times the text size, 19.8 px at scale 1 with a 16 px
                                     // rem, so that narrow labels such as a single letter get caps
                                     // of equal width while longer words widen theirs.
                                     s.min_width = orv_gui::rem(1.8f * cap_px / 16);
                                     s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{std::nullopt, orv_gui::rem(0.25f),
                                                                                                std::nullopt, orv_gui::rem(0.25f)};
                                     s.justify_content = orv_gui::JustifyContent::Center;
                                     s.align_items = orv_gui::AlignItems::Center;
                                     s.corner_radii = theme::corners(4.0f * t.radius_scale);
                                     s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 2.0f, 1.0f};
                                     s.border_color = theme::to_gui(p.border_strong);
                                     s.background = theme::to_gui(p.surface);
                                   })
                                   .child(orv_gui::text(std::move(label)).no_wrap()));
  };
  std::vector<orv_gui::AnyElement> groups;
  for (std::string_view stroke : keys::combination_keystrokes(combination_)) {
    std::vector<orv_gui::AnyElement> items;
    // The word styles read "secondary" as ctrl, the symbol style as cmd. A keystroke that does not
    // parse stops the program here, so a combination has to be known to be valid before it reaches
    // this element.
    const std::vector<std::string> parts = keys::keystroke_parts(keys::platform_keystroke(stroke, style != 0), style);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Placed before each cap but the first, so three caps take two signs.
      if (i > 0 && style != 0)
        items.push_back(orv_gui::text("+").no_wrap().with_text_style([&](orv_gui::TextStyleRefinement& r) {
          r.color = theme::to_gui(p.fg_subtle);
          r.font_size = orv_gui::rem(cap_px / 16);
        }));
      items.push_back(cap(parts[i]));
    }
    groups.push_back(orv_gui::div()
                         .with_style([](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Row;
                           s.align_items = orv_gui::AlignItems::Center;
                           // 2 px at a 16 px rem, against 8 px between the groups below; the wider
                           // gap shows where one keystroke of a chord ends.
                           s.column_gap = orv_gui::rem(0.125f);
                         })
                         .children(std::move(items)));
  }
  tree = orv_gui::div()
               .with_style([&](orv_gui::StyleRefinement& s) {
                 s.text.font_family = t.ui_font;
                 s.flex_direction = orv_gui::FlexDirection::Row;
                 s.align_items = orv_gui::AlignItems::Center;
                 s.column_gap = orv_gui::rem(0.5f);
               })
               .children(std::move(groups));
  return tree;
}

}  // namespace orv_tavu_component::typography::inline_text
