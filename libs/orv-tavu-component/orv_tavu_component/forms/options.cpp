/*
 * Builds the floating list of choices for one frame. `options_list` picks the side of the anchor
 * to open on, limits the rows' height to the room there, builds each row with `option_row` and
 * wraps the panel in a fade, a window-wide positioning row and a raised layer. What lasts between
 * frames is the scroll position and the last highlight, kept as element state under the list's id;
 * the highlight, marks and options come from the caller each time. A press on a row reports its
 * index through `choose`.
 */
#include <orv_tavu_component/forms/options.hpp>

#include <orv_tavu_component/data_display/avatar.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/overlay_element.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_tavu_component::forms::options {

namespace {

using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;

// Kept between frames. `shown_highlight` is the highlight of the last build, so the list scrolls
// to a row when the highlight changes and not on each frame, which would undo the user's own
// scrolling.
struct ListState {
  orv_gui::ScrollHandle scroll;
  std::optional<std::size_t> shown_highlight;
};

// Takes hue, saturation and lightness from the palette's shadow colour and replaces its alpha, so
// each layer of the shadow sets its own strength.
orv_gui::BoxShadow drop(const theme::Palette& p, float y, float blur, float alpha) {
  return orv_gui::BoxShadow{orv_gui::px(0), orv_gui::px(y), orv_gui::px(blur), orv_gui::px(0),
                            theme::to_gui(theme::Hsla{p.shadow.h, p.shadow.s, p.shadow.l, alpha})};
}

// A row runs from left to right: check column, indent, icon, avatar, label, detail. Parts that are
// not set take no room, apart from the check column, which depends on `marked` and not on the
// option.
orv_gui::AnyElement option_row(const theme::Theme& t, const Option& o, std::size_t i, bool highlighted,
                               const std::optional<std::set<std::string>>& marked, const ChooseFn& choose) {
  const theme::Palette& p = t.colors.palette;
  const theme::Hsla ink = o.disabled ? p.fg_disabled : p.fg;
  const bool enabled = !o.disabled;
  orv_gui::Div row = orv_gui::div()
                         .id(orv_gui::ElementId("option", static_cast<std::int64_t>(i)))
                         .with_style([&](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Row;
                           s.align_items = orv_gui::AlignItems::Center;
                           s.flex_shrink = 0.0f;
                           s.column_gap = orv_gui::px(8);
                           s.padding = OptEdges{orv_gui::px(4), orv_gui::px(8), orv_gui::px(4), orv_gui::px(8)};
                           s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6 * t.radius_scale));
                           s.text.color = theme::to_gui(ink);
                           // A disabled row shows no highlight even when the caller's index points
                           // at it.
                           if (highlighted && enabled) s.background = theme::to_gui(p.hover);
                           if (enabled) s.cursor = orv_gui::CursorStyle::PointingHand;
                         });
  if (enabled) {
    const orv_gui::Hsla hover = theme::to_gui(p.hover);
    row = orv_gui::Div(std::move(row).hover([hover](orv_gui::StyleRefinement& s) { s.background = hover; }));
  }
  // The box is added to unmarked rows too, so the labels line up. A set that is present but empty
  // still reserves the column; an unset one drops it.
  if (marked) {
    const float side = 14 * t.text_scale;
    orv_gui::Div check = orv_gui::div().with_style([side](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(side);
      s.height = orv_gui::px(side);
      s.flex_shrink = 0.0f;
      s.align_items = orv_gui::AlignItems::Center;
      s.justify_content = orv_gui::JustifyContent::Center;
    });
    if (marked->contains(o.value))
      check = orv_gui::Div(std::move(check).child(primitives::icon::Icon(icons::IconName::Check).size(primitives::icon::IconSize::XSmall).color(ink)));
    row = orv_gui::Div(std::move(row).child(std::move(check)));
  }
  // The indent comes after the check column, so nested labels shift while the checks stay in one
  // line.
  if (o.indent > 0) {
    const float indent = static_cast<float>(o.indent);
    row = orv_gui::Div(std::move(row).child(orv_gui::div().with_style([indent](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::rem(indent);
      s.flex_shrink = 0.0f;
    })));
  }
  if (o.icon) row = orv_gui::Div(std::move(row).child(primitives::icon::Icon(*o.icon).size(primitives::icon::IconSize::Small).color(p.fg_muted)));
  if (o.avatar) row = orv_gui::Div(std::move(row).child(orv_gui::div().id("avatar").child(data_display::avatar::Avatar(*o.avatar))));
  row = orv_gui::Div(std::move(row).child(orv_gui::div()
                                              .with_style([](orv_gui::StyleRefinement& s) {
                                                s.flex_grow = 1.0f;
                                                s.flex_shrink = 1.0f;
                                                // The label takes the width left over, which pushes
                                                // the detail to the right end, and may shrink below
                                                // its text's width.
                                                s.flex_basis = orv_gui::px(0);
                                                s.min_width = orv_gui::px(0);
                                              })
                                              .child(orv_gui::text(o.label))));
  if (o.detail) {
    const orv_gui::Hsla subtle = theme::to_gui(p.fg_subtle);
    row = orv_gui::Div(std::move(row).child(
        orv_gui::div().with_style([subtle](orv_gui::StyleRefinement& s) { s.text.color = subtle; }).child(orv_gui::text(*o.detail))));
  }
  // The picker decides what a disabled row's press means (nothing); the list only reports it.
  row = orv_gui::Div(std::move(row).on_mouse_down([choose, i](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
    // Other buttons pass through untouched. A left press is consumed even when `choose` is empty,
    // so elements behind the list do not react to it.
    if (e.button != orv_gui::MouseButton::Left) return;
    ecx.prevent_default();
    ecx.stop_propagation();
    if (choose && ecx.window && ecx.app) choose(i, *ecx.window, *ecx.app);
  }));
  return row;
}

}  // namespace

// Density 0 gives 24, 1 gives 28, and 2 or more gives 32.
float row_height(std::uint8_t density) { return 24.0f + 4.0f * static_cast<float>(std::min<std::uint8_t>(density, 2)); }

// With a window 600 high, a maximum of 280 and an anchor from 470 to 500, the 100 below is short
// of 280 and less than the 470 above, so the panel opens above. In a window 300 high with an
// anchor from 100 to 130, the 170 below is also short but beats the 100 above, so it opens below.
bool opens_above(const orv_gui::Bounds& anchor, float window_height, float max_height) {
  const float below = window_height - anchor.bottom();
  return below < max_height && below < anchor.top();
}

orv_gui::AnyElement options_list(orv_gui::ElementContext& cx, OptionsList list) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  const std::vector<Option> none;
  const std::vector<Option>& opts = list.options ? *list.options : none;

  ListState& state = cx.with_id(list.id, [&]() -> ListState& {
    return cx.element_state<ListState>("scroll", orv_gui::StateLifetime::Frame, [] { return ListState{}; });
  });
  // A cleared highlight is recorded as well, so setting the same index again later scrolls to it
  // once more. An index past the options is recorded without scrolling.
  if (list.highlighted != state.shown_highlight) {
    if (list.highlighted && *list.highlighted < opts.size()) state.scroll.scroll_to_child(*list.highlighted);
    state.shown_highlight = list.highlighted;
  }

  const bool dark = t.mode == theme::Mode::Dark;
  const float window_w = cx.window().viewport_size().width;
  // The panel is at least as wide as its anchor; an anchor with no width falls back to
  // `panel_min_width`.
  const float min_w = list.anchor.size.width > 0 ? list.anchor.size.width : panel_min_width;
  const float max_w = std::max(0.0f, window_w - window_margin);
  const float max_h = list.max_height.value_or(panel_max_height);
  const float window_h = cx.window().viewport_size().height;
  const bool up = list.upwards || opens_above(list.anchor, window_h, max_h);
  // On the side it opens to, the rows scroll within the room there, less the widest gap to the
  // anchor and the panel's padding and border, so the list does not cover its trigger.
  const float room = up ? list.anchor.top() : window_h - list.anchor.bottom();
  // With 200 px of room the rows get 200 - 8 - 8 - 2 = 182; with 400 they get the full maximum of
  // 280. Room under 18 px gives 0, not a negative height.
  const float rows_h = std::max(0.0f, std::min(max_h, room - 8 - 2 * 4 - 2));

  orv_gui::ScrollArea rows = orv_gui::scroll_area(list.id.child("rows")).track_scroll(state.scroll).with_style(
      [rows_h](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.max_height = orv_gui::px(rows_h);
      });
  for (std::size_t i = 0; i < opts.size(); ++i)
    rows = orv_gui::ScrollArea(std::move(rows).child(option_row(t, opts[i], i, list.highlighted == i, list.marked, list.choose)));

  orv_gui::Div panel_box = orv_gui::div().id(list.id).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(8 * t.radius_scale));
    s.background = theme::to_gui(p.overlay);
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    s.border_color = theme::to_gui(p.border);
    s.box_shadows = dark ? std::vector{drop(p, 2, 4, 0.3f), drop(p, 8, 24, 0.45f)}
                         : std::vector{drop(p, 1, 2, 0.04f), drop(p, 6, 16, 0.08f)};
    s.text.font_size = orv_gui::px(12 * t.text_scale);
    s.padding = OptEdges::all(orv_gui::px(4));
    // The minimum is held to the maximum for narrow windows: at a window width of 300 the maximum
    // is 252, so an anchor 280 wide asks for 252.
    s.min_width = orv_gui::px(std::min(min_w, max_w));
    s.max_width = orv_gui::px(max_w);
  });
  panel_box = orv_gui::Div(std::move(panel_box).child(std::move(rows)).child(std::move(list.footer)));

  // Fades in while the gap to the anchor closes from 8 px to 4 px.
  auto shared_panel = std::make_shared<orv_gui::AnyElement>(std::move(panel_box));
  // The callback moves the panel out of its shared holder, so it can deliver the panel once for
  // each call of `options_list`; the next frame builds a new one.
  orv_gui::AnyElement shown = orv_gui::animated(
      list.id.child("popup-in"), motion::transition(t, motion::popup_in, motion::ease_out_cubic), [shared_panel, up](float f) {
        const float gap_px = (2 - f) * 4;
        return orv_gui::AnyElement(orv_gui::div()
                                       .id("in")
                                       .with_style([=](orv_gui::StyleRefinement& s) {
                                         s.opacity = f;
                                         // The gap goes on the side facing the anchor, so the
                                         // panel moves towards it from either direction.
                                         if (up)
                                           s.margin.bottom = orv_gui::px(gap_px);
                                         else
                                           s.margin.top = orv_gui::px(gap_px);
                                       })
                                       .child(std::move(*shared_panel)));
      });
  // The panel hangs in a row as wide as the window, after a gap as wide as the anchor's left: a
  // panel that would pass the right edge shrinks the gap instead, so it keeps its own width and
  // ends at the edge. The row has no hitbox; the page beside the panel stays under the pointer.
  orv_gui::AnyElement across = orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     s.width = orv_gui::px(window_w);
                                     s.align_items = orv_gui::AlignItems::Start;
                                   })
                                   .child(orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
                                     // In a window 800 wide with the anchor's left at 700, a panel
                                     // 256 wide shrinks this gap from 700 to 544. A negative left
                                     // counts as 0.
                                     s.flex_basis = orv_gui::px(std::max(0.0f, list.anchor.left()));
                                     s.flex_shrink = 1;
                                     s.min_width = orv_gui::px(0);
                                   }))
                                   .child(orv_gui::div()
                                              .with_style([](orv_gui::StyleRefinement& s) { s.flex_shrink = 0; })
                                              .child(std::move(shown)));
  // The x is 0 because the gap inside the row already sets the horizontal place. Opening upwards
  // pins the row's bottom to the anchor's top, so a shorter list still sits next to its anchor.
  const orv_gui::Point at{0, up ? list.anchor.top() : list.anchor.bottom()};
  return primitives::Raised(list.id.child("raised"),
                            orv_gui::anchored(list.id.child("at"), at,
                                              up ? orv_gui::AnchorCorner::BottomLeft : orv_gui::AnchorCorner::TopLeft,
                                              std::move(across))
                                .fit(orv_gui::AnchorFit::SnapToWindow))
      .priority(2);
}

}  // namespace orv_tavu_component::forms::options
