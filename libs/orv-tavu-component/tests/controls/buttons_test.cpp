// Buttons and icon buttons in a test window: sizes per density, joined rows, the link's hover
// underline, disabled and busy states, clicks and focus, accessible names and the tooltip.
#include "controls_window.hpp"

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>


namespace orv_tavu_component::buttons {
namespace {

using orv_gui::AnyElement;

// Holds the click counter and short forms for focus, density and tabbing. The handler from `count`
// captures the fixture, so one counter serves each button a test shows.
struct ButtonTest : testing::ControlsWindow {
  int clicks = 0;
  ClickFn count() {
    return [this](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) { ++clicks; };
  }
  bool focused(std::string_view own_id) { return a11y(own_id).focused; }
  // Changes the global theme in place; the tests call it before `show`, so the button is built
  // with the new density.
  void set_density(std::uint8_t d) { theme::Theme::global_mut(cx.app()).density = d; }
  void tab() {
    window->input().focus_next();
    // A running animation draws on its next frame tick, so the clock moves on by one.
    advance(std::chrono::milliseconds(17));
  }
};

TEST_F(ButtonTest, HeightsAndPaddingsFollowTheSizeAndTheDensity) {
  struct Case {
    ButtonSize size;
    std::uint8_t density;
    float height, padding;
  };
  // Medium at density 1 has padding 12, so the expected width is 2 x 12 + 2 = 26. Each size has
  // its own row of values; the steps between densities are not one fixed factor.
  const Case cases[] = {
      {ButtonSize::Small, 0, 20, 6},   {ButtonSize::Small, 1, 24, 8},   {ButtonSize::Medium, 1, 28, 12},
      {ButtonSize::Large, 1, 32, 16},  {ButtonSize::Large, 2, 36, 18},  {ButtonSize::Medium, 0, 24, 10},
  };
  for (const Case& c : cases) {
    set_density(c.density);
    // With neither label nor icon the width is the two paddings and the two borders.
    show([&] { return AnyElement(Button("b", "").size(c.size).variant(ButtonVariant::Secondary)); });
    // Density is a byte, which a stream would print as a character, so the failure text converts
    // it to int.
    EXPECT_FLOAT_EQ(record("b").bounds.size.height, c.height) << int(c.size) << "/" << int(c.density);
    EXPECT_FLOAT_EQ(record("b").bounds.size.width, 2 * c.padding + 2) << int(c.size) << "/" << int(c.density);
  }
}

TEST_F(ButtonTest, ALinkHasNoPaddingNoFillAndAnUnderlineOnlyWhileHovered) {
  show([&] { return AnyElement(Button("link", "").variant(ButtonVariant::Link)); });
  EXPECT_FLOAT_EQ(record("link").bounds.size.width, 2) << "only the two border pixels";
  // A missing background and a fully transparent one look the same, so both pass as alpha 0.
  EXPECT_EQ(record("link").background.value_or(orv_gui::Hsla::transparent()).a, 0);
  EXPECT_EQ(record("link").border_color.value_or(orv_gui::Hsla::transparent()).a, 0);

  // Looks for the painted line of text, because the underline belongs to the text and not to the
  // button's box. The missing label is reported with ADD_FAILURE since the fatal assertions cannot
  // be used in a function that returns a value.
  auto underlined = [&] {
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* t = std::get_if<orv_gui::TextLinePrim>(&item.prim); t && t->text() == "Docs") return t->underline.has_value();
    ADD_FAILURE() << "the label was not painted";
    return false;
  };
  show([&] { return AnyElement(Button("link", "Docs").variant(ButtonVariant::Link)); });
  EXPECT_FALSE(underlined());
  ASSERT_TRUE(input->hover("link"));
  settle();
  EXPECT_TRUE(underlined());
  ASSERT_TRUE(input->hover(orv_gui::Point{390, 290}));
  settle();
  EXPECT_FALSE(underlined());
}

// The middle and last buttons give up their left border, so that two neighbours do not draw two
// lines side by side. Only the corners at the ends of the row stay round.
TEST_F(ButtonTest, JoinedButtonsShareOneSeparatorAndRoundOnlyTheirOuterCorners) {
  show([&] {
    return AnyElement(orv_gui::div()
                          .child(Button("first", "A").position(GroupPosition::First))
                          .child(Button("middle", "B").position(GroupPosition::Middle))
                          .child(Button("last", "C").position(GroupPosition::Last)));
  });
  EXPECT_EQ(record("first").border_widths.left, 1);
  EXPECT_EQ(record("middle").border_widths.left, 0);
  EXPECT_EQ(record("last").border_widths.left, 0);
  EXPECT_EQ(record("first").corner_radii.top_right, 0);
  EXPECT_GT(record("first").corner_radii.bottom_left, 0);
  EXPECT_EQ(record("middle").corner_radii.top_left, 0);
  EXPECT_EQ(record("middle").corner_radii.bottom_right, 0);
  EXPECT_EQ(record("last").corner_radii.top_left, 0);
  EXPECT_GT(record("last").corner_radii.bottom_right, 0);
}

// The focus is put on another field first; without it the test could not tell a button that leaves
// the focus alone from one that merely has nothing to take it from.
TEST_F(ButtonTest, AnEnabledButtonClicksAndKeepsTheFocusWhereItWasOnPress) {
  orv_gui::FocusHandle other = testing::stop();
  show([&] {
    return AnyElement(orv_gui::div()
                          .child(testing::field("other", other))
                          .child(Button("save", "Save").variant(ButtonVariant::Primary).on_click(count())));
  });
  window->input().focus(other);
  settle();
  ASSERT_TRUE(input->click("save"));
  settle();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(window->input().is_focused(other)) << "the press is default-prevented";
  // The button follows the field in the row, so one step forward from the field, which still has
  // the focus, must reach it.
  tab();
  EXPECT_TRUE(focused("save")) << "the button is a tab stop";
}

TEST_F(ButtonTest, ADisabledButtonIsDimmedUnfocusableSilentAndSaysUnavailable) {
  show([&] { return AnyElement(Button("save", "Save").disabled(true).on_click(count())); });
  EXPECT_FLOAT_EQ(record("save").opacity, 0.45f);
  // The simulated click itself succeeds because the element is there; that the button ignores it
  // shows only in the counter.
  ASSERT_TRUE(input->click("save"));
  settle();
  // The button is the only element shown, so if it were a tab stop this step would focus it.
  tab();
  EXPECT_EQ(clicks, 0);
  const orv_gui::A11yNode n = a11y("save");
  EXPECT_FALSE(n.focused);
  EXPECT_EQ(n.info.role, orv_gui::A11yRole::Button);
  EXPECT_EQ(n.info.name, "Save");
  EXPECT_EQ(n.info.description, "Unavailable");
}

TEST_F(ButtonTest, ABusyButtonKeepsItsWidthShowsASpinnerIgnoresClicksAndStillShowsTheRing) {
  show([&] { return AnyElement(Button("save", "Save changes").icon(IconName::Save)); });
  // Measured with the same label and icon as the busy button below, so any difference in width
  // could come only from the spinner.
  const float idle_width = record("save").bounds.size.width;
  show([&] { return AnyElement(Button("save", "Save changes").icon(IconName::Save).busy(true).on_click(count())); });
  EXPECT_FLOAT_EQ(record("save").bounds.size.width, idle_width);
  const orv_gui::Hsla ring = theme::to_gui(theme::Theme::global(cx.app()).colors.palette.focus);
  // The ring is the button's own 1 px border taking the focus colour; no shadow is cast for it.
  auto paths = [&] {
    std::size_t n = 0, rings = 0;
    for (const orv_gui::PaintItem& item : frame().scene.items()) {
      if (std::holds_alternative<orv_gui::Path>(item.prim)) ++n;
      if (auto* s = std::get_if<orv_gui::Shadow>(&item.prim)) {
        EXPECT_NE(s->color, ring) << "a ring drawn as a shadow";
      }
      if (auto* q = std::get_if<orv_gui::Quad>(&item.prim); q && q->border_color == ring && q->border_widths.left == 1) ++rings;
    }
    return std::pair{n, rings};
  };
  EXPECT_GT(paths().first, 0u) << "the spinner's arcs";
  EXPECT_EQ(paths().second, 0u);
  ASSERT_TRUE(input->click("save"));
  settle();
  EXPECT_EQ(clicks, 0);
  // Busy differs from disabled here: the button ignores clicks but can still take the focus.
  tab();
  EXPECT_TRUE(focused("save"));
  EXPECT_EQ(paths().second, 1u) << "the focus ring";
  // Shown again under the same id without `busy`, the button must keep the focus it got while
  // busy, with no second tab.
  show([&] { return AnyElement(Button("save", "Save changes").icon(IconName::Save).on_click(count())); });
  EXPECT_TRUE(focused("save"));
  EXPECT_EQ(paths().second, 1u) << "the focus ring of an idle button";
}

TEST_F(ButtonTest, AShortcutIsShownAfterTheLabelInTheThemesKeyStyle) {
  show([&] { return AnyElement(Button("save", "Save").shortcut("secondary-s")); });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"Save", "Ctrl+S"}));
  // The same "secondary" modifier is written as "Ctrl" under the fixture's style and as "⌘" once
  // the style is 0, where the keys are also joined without "+".
  theme::Theme::global_mut(cx.app()).style = 0;
  show([&] { return AnyElement(Button("save", "Save").shortcut("secondary-shift-s")); });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"Save", "⇧⌘S"}));
}

// The first button has no label, so its accessible name is the icon's name, "x", and resting on it
// brings no tooltip. The label gives the second one both.
TEST_F(ButtonTest, AnIconButtonIsNamedByItsLabelWithATooltipOrElseByItsIcon) {
  show([&] {
    return AnyElement(orv_gui::div()
                          .child(IconButton("close", IconName::X).on_click(count()))
                          .child(IconButton("find", IconName::Search).label("Find in file")));
  });
  EXPECT_EQ(a11y("close").info.name, "x");
  EXPECT_EQ(a11y("find").info.name, "Find in file");
  // A square with the height that a medium button has at density 1 in the table above.
  EXPECT_FLOAT_EQ(record("close").bounds.size.width, 28);
  EXPECT_FLOAT_EQ(record("close").bounds.size.height, 28);

  ASSERT_TRUE(input->hover("close"));
  settle();
  EXPECT_EQ(frame().find("tooltip"), nullptr);
  ASSERT_TRUE(input->click("close"));
  settle();
  EXPECT_EQ(clicks, 1);

  ASSERT_TRUE(input->hover("find"));
  settle();
  EXPECT_EQ(frame().find("tooltip"), nullptr) << "the pointer has not rested yet";
  // The clock is virtual, so the tooltip's waiting time passes here without a real wait.
  advance(primitives::tooltip::tooltip_delay);
  const orv_gui::ElementRecord* tip = frame().find("tooltip");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text.value_or(""), "Find in file");
  // Half of the 28 px button is 14, so the tooltip must start lower than the button's middle.
  EXPECT_GT(tip->bounds.origin.y, record("find").bounds.origin.y + 14) << "it hangs below the pointer";
}

// A disabled button still has to explain itself, so hovering works while clicking does not.
TEST_F(ButtonTest, ADisabledIconButtonKeepsItsTooltipButNeverClicks) {
  show([&] { return AnyElement(IconButton("find", IconName::Search).label("Find").disabled(true).on_click(count())); });
  ASSERT_TRUE(input->click("find"));
  settle();
  EXPECT_EQ(clicks, 0);
  EXPECT_FLOAT_EQ(record("find").opacity, 0.45f);
  EXPECT_EQ(a11y("find").info.description, "Unavailable");
  ASSERT_TRUE(input->hover("find"));
  advance(primitives::tooltip::tooltip_delay);
  EXPECT_NE(frame().find("tooltip"), nullptr);
  ASSERT_TRUE(input->hover(orv_gui::Point{390, 290}));
  // Drawn again without moving the clock: the tooltip must go at once, with no delay like the one
  // before it appears.
  draw_now();
  EXPECT_EQ(frame().find("tooltip"), nullptr) << "it goes when the pointer leaves";
}

}  // namespace
}  // namespace orv_tavu_component::buttons
