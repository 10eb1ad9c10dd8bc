// Style refinements, state styles and the inherited text style.
#include <orv_gui/style/style.hpp>

#include <gtest/gtest.h>

#include <type_traits>

namespace orv_gui {
namespace {

// Builds styles from partial refinements and checks the values that come out, from merging through
// state conditions and text inheritance to lengths and device pixels. A refinement holds only what
// was set; refining lays it over a full style, and computing an element's style does so for the
// base and then for the states whose conditions hold. Text refinements work against a parent's
// finished style instead, so their tests chain one result into the next. The two empty structs
// serve only as distinct payload types for the drag cases.
struct Dragged {};
struct Other {};

StyleRefinement background(Hsla c) {
  StyleRefinement r;
  r.background = c;
  return r;
}

TEST(Style, RefinementsMergeSideBySide) {
  StyleRefinement base;
  // Each refinement sets a different side and corner, so replacing the whole group instead of
  // merging by field would lose the left padding of 4 or the top left radius. Edges are listed
  // top, right, bottom, left, and corners clockwise from the top left.
  base.padding.left = px(4);
  base.corner_radii.top_left = rem(0.5f);
  StyleRefinement later;
  later.padding.top = px(2);
  later.corner_radii.bottom_right = px(9999);
  base.refine(later);
  Style s;
  s.refine(base);
  EXPECT_EQ(s.padding, (Edges<Length>{px(2), px(0), px(0), px(4)}));
  EXPECT_EQ(s.corner_radii, (Corners<Length>{rem(0.5f), px(0), px(9999), px(0)}));
  EXPECT_EQ(s.flex_shrink, 1.0f) << "CSS defaults stay where nothing is said";
  EXPECT_EQ(s.align_items, AlignItems::Stretch);
}

TEST(Style, StateStylesApplyInDeclarationOrder) {
  // The colours differ only in hue, so a wrong result shows which state supplied it.
  const Hsla base{0.1f, 0.5f, 0.5f, 1}, hover{0.2f, 0.5f, 0.5f, 1}, active{0.3f, 0.5f, 0.5f, 1},
             focus{0.4f, 0.5f, 0.5f, 1}, group{0.5f, 0.5f, 0.5f, 1}, drag{0.6f, 0.5f, 0.5f, 1};
  ElementStyle es;
  es.base = background(base);
  // Set in the base alone, so it survives only if a state style is laid over the base and does not
  // replace it.
  es.base.border_widths.bottom = 2;
  es.states.push_back({StyleState::Hover, {}, {}, background(hover)});
  es.states.push_back({StyleState::Active, {}, {}, background(active)});
  StyleRefinement focus_ring = background(focus);
  focus_ring.border_color = Hsla::white();
  es.states.push_back({StyleState::Focus, {}, {}, focus_ring});
  // The second field names the group and the third the payload type. They narrow the match:
  // hovering "resize" alone, or dragging Other, leaves the base colour.
  es.states.push_back({StyleState::GroupHover, "tab", {}, background(group)});
  es.states.push_back({StyleState::DragOver, {}, std::type_index(typeid(Dragged)), background(drag)});

  struct Case {
    const char* name;
    StyleConditions when;
    Hsla want;
  };
  const Case cases[] = {
      {"none", {}, base},
      {"hovered", {.hovered = true}, hover},
      {"pressed while hovered: the later declaration wins", {.hovered = true, .active = true}, active},
      {"focused", {.focused = true}, focus},
      {"another group", {.hovered_groups = {"resize"}}, base},
      {"its group", {.hovered_groups = {"resize", "tab"}}, group},
      {"a drag of another payload", {.drag_payload = std::type_index(typeid(Other))}, base},
      {"a drag of its payload", {.drag_payload = std::type_index(typeid(Dragged))}, drag},
  };
  for (const Case& c : cases) {
    // With hovered and active both true, both styles apply in the order they were pushed, so
    // active overwrites hover. Pushing them the other way round would change the result.
    Style s = es.computed(c.when);
    EXPECT_EQ(s.background, c.want) << c.name;
    EXPECT_EQ(s.border_widths.bottom, 2) << c.name << ": the base stays under a state style";
  }
  Style focused = es.computed({.focused = true});
  EXPECT_EQ(focused.border_color, Hsla::white());
}

TEST(Style, TextStyleInherits) {
  TextStyle root;
  root.font_family = "Inter";
  root.font_size = 16;
  root.line_height = LineHeight::times(1.5f);

  TextStyleRefinement heading;
  // 1.625 times the root size of 16 gives 26, and the inherited factor of 1.5 then gives a line
  // height of 39, not the root's 24.
  heading.font_size = rem(1.625f);
  heading.font_weight = 700;
  TextStyle h = heading.inherit(root, 16);
  EXPECT_FLOAT_EQ(h.font_size, 26);
  EXPECT_EQ(h.font_family, "Inter");
  EXPECT_FLOAT_EQ(h.line_height_px(), 39) << "a multiple follows the child's own size";

  TextStyleRefinement small;
  // The percentage is taken of the parent's font size, 26, which gives 13, while the rem line
  // height uses the root size of 16. The weight of 700 comes down from the heading.
  small.font_size = percent(50);
  small.line_height = LineHeight::of(rem(1));
  TextStyle s = small.inherit(h, 16);
  EXPECT_FLOAT_EQ(s.font_size, 13);
  EXPECT_FLOAT_EQ(s.line_height_px(), 16);
  EXPECT_EQ(s.font_weight, 700);

  TextStyleRefinement grand;
  grand.font_size = px(40);
  EXPECT_FLOAT_EQ(grand.inherit(s, 16).line_height_px(), 16) << "an absolute line height stays put";

  TextStyleRefinement plain;
  // The field is an optional inside an optional: an outer value holding an empty one means "no
  // underline", while an unset outer one would inherit the parent's.
  plain.underline = std::optional<Underline>();
  TextStyle u = root;
  u.underline = Underline{};
  EXPECT_FALSE(plain.inherit(u, 16).underline.has_value()) << "a child can turn an inherited underline off";
}

TEST(Style, LengthsResolve) {
  EXPECT_EQ(px(3).resolve(16, std::nullopt), 3.0f);
  // The first argument is the root font size and the second the length that percentages refer to.
  // Without that length a percentage has no result, and auto has none even with it.
  EXPECT_EQ(rem(2).resolve(20, std::nullopt), 40.0f);
  EXPECT_EQ(percent(30).resolve(16, 200.0f), 60.0f);
  EXPECT_EQ(percent(30).resolve(16, std::nullopt), std::nullopt);
  EXPECT_EQ(auto_length().resolve(16, 100.0f), std::nullopt);
  EXPECT_EQ(full().resolve(16, 80.0f), 80.0f);
  EXPECT_EQ(Hsla::white().opacity(0.5f).a, 0.5f);
}

// The layout has no automatic margins, so a margin cannot be given as auto: not a side, not a
// refinement, and a length that may be auto does not convert to one.
static_assert(!std::is_assignable_v<decltype(Style::margin.left)&, Length>);
static_assert(!std::is_assignable_v<decltype(StyleRefinement::margin.left)&, Length>);
// The conversion goes one way only: a margin can still be read into a Length, as the margin test
// below does.
static_assert(!std::is_constructible_v<LengthPercent, Length>);

TEST(Style, MarginsTakeDefiniteLengths) {
  StyleRefinement r;
  r.margin.left = rem(0.5f);
  r.margin.top = percent(10);
  Style s;
  s.refine(r);
  // Half a rem at 16 is 8, and 10 percent of 300 is 30.
  EXPECT_EQ(s.margin.left.resolve_or_zero(16, std::nullopt), 8.0f);
  EXPECT_EQ(s.margin.top.resolve_or_zero(16, 300.0f), 30.0f);
  EXPECT_EQ(s.margin.top.resolve_or_zero(16, std::nullopt), 0.0f) << "a percentage of an unknown width";
  EXPECT_EQ(s.margin.right, px(0));
  Length as_length = s.margin.left;
  EXPECT_EQ(as_length, rem(0.5f));
}

TEST(Style, DeviceSnapping) {
  // 10.3 at scale 2 is 20.6 device pixels, rounded to 21 and divided back to 10.5.
  EXPECT_FLOAT_EQ(snap_to_device(10.3f, 2), 10.5f);
  EXPECT_FLOAT_EQ(snap_to_device(10.2f, 1), 10.0f);
  // 0.1 at scale 2 is 0.2 device pixels, which plain rounding would turn into 0 and make the line
  // vanish; the minimum of one pixel gives 0.5.
  EXPECT_FLOAT_EQ(snap_thickness(0.1f, 2), 0.5f) << "never thinner than one device pixel";
  EXPECT_FLOAT_EQ(snap_thickness(1.0f, 2), 1.0f);
}

}  // namespace
}  // namespace orv_gui
