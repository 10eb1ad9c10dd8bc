// The status bar on a test window: its strip at each density, the two groups with a long left one
// clipped short of the right one, and entries whose click handler makes them accessible buttons
// named by their label, tooltip or icon.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/shell/status_bar.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::shell::status_bar {
namespace {

// Draws a status bar at the bottom of a 400 by 300 window and checks its geometry, colours,
// clipping, clicks and tooltip. The window's content calls `build` at each draw, so a test assigns
// a new `build`, draws, and then reads records or painted primitives of that frame. Pointer tests
// go through hover or click followed by a draw, because hover looks show only in the next frame.
// The last two tests need no window: they call the naming function and the entry container
// directly.
struct StatusBarTest : testing::ControlsWindow {
  // The default gives a bar without entries, which is what a test gets if it sets nothing.
  std::function<StatusBar()> build = [] { return StatusBar(); };
  void SetUp() override {
    ControlsWindow::SetUp();
    // Reaches `build` through the fixture instead of copying it, so a later assignment takes
    // effect at the next draw.
    content = [this] {
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       // Pushes the bar to the bottom of the full-height column;
                                       // the expected top of 300 minus the bar's height depends on
                                       // it.
                                       s.justify_content = orv_gui::JustifyContent::End;
                                       s.width = orv_gui::full();
                                       s.height = orv_gui::full();
                                     })
                                     .child(build()));
    };
  }
  const theme::Palette& p() { return theme::Theme::global(cx.app()).colors.palette; }
  // The strip: the painted box with a top border along the window's bottom.
  std::optional<orv_gui::Quad> strip() {
    // Recognised by its 1 px top border and the full 400 px width, so a test that resizes the
    // window could not use this. The quad is returned by value and stays valid after another draw.
    for (const orv_gui::Quad* q : painted<orv_gui::Quad>())
      if (q->border_widths.top == 1.0f && q->bounds.size.width == 400.0f) return *q;
    return std::nullopt;
  }
};

TEST_F(StatusBarTest, AnEmptyBarStillDrawsItsStripAtTheDensitysHeight) {
  for (auto [density, height] : {std::pair{0, 20.0f}, std::pair{1, 24.0f}, std::pair{2, 28.0f}}) {
    // The density is read at build time, so each change needs the draw that follows.
    theme::Theme::global_mut(cx.app()).density = static_cast<std::uint8_t>(density);
    draw_now();
    std::optional<orv_gui::Quad> q = strip();
    ASSERT_TRUE(q.has_value()) << density;
    // At density 1, for instance, the strip runs from y = 300 - 24 = 276 down to 300, over the
    // full width.
    EXPECT_EQ(q->bounds, (orv_gui::Bounds{{0, 300 - height}, {400, height}})) << density;
    EXPECT_EQ(q->background, theme::to_gui(p().bg));
    EXPECT_EQ(q->border_color, theme::to_gui(p().border));
    EXPECT_FLOAT_EQ(q->border_widths.bottom, 0.0f);
  }
}

TEST_F(StatusBarTest, GroupsSitAtEitherEndAndALongLeftGroupIsClipped) {
  build = [] {
    return StatusBar()
        .left(StatusBarItem("mode").label("Source"))
        .left(StatusBarItem("words").label("1,204 words"))
        .right(StatusBarItem("caret").label("Ln 3, Col 9"))
        .right(StatusBarItem("encoding").label("UTF-8"));
  };
  draw_now();
  // 4 px padding, 6 px inside each entry, 2 px between entries.
  EXPECT_FLOAT_EQ(record("mode").bounds.left(), 4.0f);
  EXPECT_FLOAT_EQ(record("words").bounds.left(), record("mode").bounds.right() + 2.0f);
  // The right group ends 4 px before the window's edge: 400 - 4 = 396.
  EXPECT_FLOAT_EQ(record("encoding").bounds.right(), 396.0f);
  EXPECT_FLOAT_EQ(record("caret").bounds.right() + 2.0f, record("encoding").bounds.left());
  // 23 px plus the 1 px top border make the 24 px of density 1.
  EXPECT_FLOAT_EQ(record("mode").bounds.size.height, 23.0f) << "the bar's height less its border";
  EXPECT_EQ(record("mode").text_color, theme::to_gui(p().fg_muted));
  EXPECT_FLOAT_EQ(*record("mode").font_size, 11.0f);
  EXPECT_FLOAT_EQ(record("mode").corner_radii.top_left, 4.0f);

  build = [] {
    StatusBar bar;
    // Nine entries want more width than 400 px offers. Each gets an indexed id, so the last one is
    // found below as "long:8".
    for (int i = 0; i < 9; ++i) bar = StatusBar(std::move(bar).left(StatusBarItem(orv_gui::ElementId("long", i)).label("a long entry")));
    return std::move(bar).right(StatusBarItem("caret").label("Ln 3, Col 9")).right(StatusBarItem("encoding").label("UTF-8"));
  };
  draw_now();
  EXPECT_FLOAT_EQ(record("encoding").bounds.right(), 396.0f) << "the right group stays in the bar";
  const orv_gui::ElementRecord* last = frame().find("long:8");
  ASSERT_NE(last, nullptr);
  // Touching is allowed; what must not happen is the last left entry reaching into the first right
  // one.
  EXPECT_LE(last->bounds.right(), record("caret").bounds.left()) << "the groups shrink rather than overlap";
  // A shrunk entry's label is cut at its own box, never drawn over its neighbour.
  for (const orv_gui::PaintItem& item : frame().scene.items()) {
    auto* t = std::get_if<orv_gui::TextLinePrim>(&item.prim);
    if (!t || t->text() != "a long entry") continue;
    ASSERT_TRUE(item.clip.has_value());
    // A clip narrower than the full line shows that the label is really cut, and it is asked of
    // each long label painted, not just the last.
    EXPECT_LT(item.clip->size.width, t->bounds().size.width);
  }
}

TEST_F(StatusBarTest, EntriesAreDrawnInOrderAndOnlyWithTheirParts) {
  build = [] {
    return StatusBar().left(StatusBarItem("git")
                                .prefix(orv_gui::div().id("dot").with_style([](orv_gui::StyleRefinement& s) {
                                  s.width = orv_gui::px(6);
                                  s.height = orv_gui::px(6);
                                }))
                                .icon(icons::IconName::GitBranch)
                                .label("main"));
  };
  draw_now();
  const orv_gui::Bounds dot = record("dot").bounds;
  // 4 px of bar padding and 6 px inside the entry put the dot at 10. It is 6 px wide, so it ends
  // at 16 and the icon follows at 20 after a 4 px gap.
  EXPECT_FLOAT_EQ(dot.left(), 4.0f + 6.0f);
  std::vector<const orv_gui::ImagePrim*> icons = painted<orv_gui::ImagePrim>();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_FLOAT_EQ(icons[0]->bounds.left(), dot.right() + 4.0f) << "the icon after the prefix";
  EXPECT_EQ(icons[0]->tint, theme::to_gui(p().fg_muted));
  EXPECT_EQ(painted_texts(), std::vector<std::string>{"main"});
}

TEST_F(StatusBarTest, AClickableEntryIsAnAccessibleButton) {
  std::vector<std::string> clicked;
  // The name is copied into the handler because the handler runs long after this call has
  // returned; `clicked` is shared by reference so that all entries write to one list.
  auto on = [&](std::string name) {
    return [&clicked, name](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) { clicked.push_back(name); };
  };
  build = [&] {
    // Each entry has one naming source fewer than the one before it: label, then tooltip, then
    // icon, then none.
    return StatusBar()
        .left(StatusBarItem("labelled").label("Ln 1").tooltip("Go to line").icon(icons::IconName::Hash).on_click(on("labelled")))
        .left(StatusBarItem("tipped").tooltip("Go to line").icon(icons::IconName::Hash).on_click(on("tipped")))
        .left(StatusBarItem("iconic").icon(icons::IconName::Minus).on_click(on("iconic")))
        .left(StatusBarItem("bare").on_click(on("bare")))
        .right(StatusBarItem("plain").label("UTF-8"));
  };
  draw_now();
  struct Case {
    const char* id;
    const char* name;
  } cases[] = {{"labelled", "Ln 1"}, {"tipped", "Go to line"}, {"iconic", "minus"}, {"bare", ""}};
  for (const Case& c : cases) {
    const orv_gui::A11yNode n = a11y(c.id);
    EXPECT_EQ(n.info.role, orv_gui::A11yRole::Button) << c.id;
    EXPECT_EQ(n.info.name, c.name) << c.id;
    // Hover and draw come before the checks, since the background is read from the frame and the
    // earlier one was built without the pointer there.
    ASSERT_TRUE(input->hover(c.id));
    draw_now();
    EXPECT_EQ(window->input().cursor(), orv_gui::CursorStyle::PointingHand) << c.id;
    EXPECT_EQ(record(c.id).background, theme::to_gui(p().hover)) << c.id;
    ASSERT_TRUE(input->click(c.id));
    draw_now();
  }
  EXPECT_EQ(clicked, (std::vector<std::string>{"labelled", "tipped", "iconic", "bare"}));
  // This entry has a label but no handler, so the pointer over it must leave both background and
  // cursor as they are.
  ASSERT_TRUE(input->hover("plain"));
  draw_now();
  EXPECT_FALSE(record("plain").background.has_value()) << "an entry without a handler takes no hover";
  EXPECT_EQ(window->input().cursor(), orv_gui::CursorStyle::Arrow);
}

TEST_F(StatusBarTest, TheTooltipShowsAfterTheRest) {
  build = [] { return StatusBar().right(StatusBarItem("caret").label("Ln 3").tooltip("Go to line")); };
  draw_now();
  ASSERT_TRUE(input->hover("caret"));
  draw_now();
  // The pointer has only just arrived, so nothing may show until the delay has passed.
  EXPECT_EQ(frame().find("tooltip"), nullptr);
  // Moves time on by the component's own delay constant, so the test follows if that value
  // changes.
  advance(primitives::tooltip::tooltip_delay);
  const orv_gui::ElementRecord* tip = frame().find("tooltip");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text.value_or(""), "Go to line");
}

TEST(StatusBarItemName, LabelThenTooltipThenIcon) {
  // Wraps the literal in a shared string, the form in which accessible_name() takes labels and
  // tooltips.
  auto text = [](const char* s) { return std::optional<SharedText>(std::make_shared<const std::string>(s)); };
  struct Case {
    std::optional<SharedText> label, tooltip;
    std::optional<IconName> icon;
    // An entry with no label, tooltip or icon yields no value at all.
    std::optional<std::string> name;
  } cases[] = {
      {text("Ln 1"), text("Go to line"), IconName::Hash, "Ln 1"},
      {std::nullopt, text("Go to line"), IconName::Hash, "Go to line"},
      {std::nullopt, std::nullopt, IconName::ZoomOut, "zoom-out"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(accessible_name(c.label, c.tooltip, c.icon), c.name);
}

TEST(StatusBarGroup, KeepsOrderPastItsInlineRoom) {
  // Sizes on both sides of four, plus an empty and a larger group, so a change of storage as the
  // group grows would show up as a lost or reordered entry.
  for (int n : {0, 3, 4, 5, 11}) {
    Group g;
    for (int i = 0; i < n; ++i) g.push(orv_gui::div().id(orv_gui::ElementId("e", i)));
    EXPECT_EQ(g.size(), static_cast<size_t>(n));
    // take() hands over the elements and leaves the group empty, which the size check at the end
    // of the loop confirms.
    std::vector<orv_gui::AnyElement> out = g.take();
    ASSERT_EQ(out.size(), static_cast<size_t>(n));
    // The cast down to Div holds because the loop above pushed nothing but Divs; each index must
    // still carry the id it was pushed with.
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(*static_cast<orv_gui::Div*>(out[i].get())->element_id(), orv_gui::ElementId("e", i)) << n << " " << i;
    EXPECT_EQ(g.size(), 0u);
  }
}

}  // namespace
}  // namespace orv_tavu_component::shell::status_bar
