// Banners, empty states, the update notice's buttons and the conflict choice buttons in a window.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/feedback/conflict_buttons.hpp>
#include <orv_tavu_component/feedback/messages.hpp>
#include <orv_tavu_component/feedback/states.hpp>
#include <orv_tavu_component/feedback/update_buttons.hpp>

#include <chrono>

namespace orv_tavu_component::feedback {
namespace {

using orv_gui::AnyElement;
using messages::Banner;

// Fixture for banners, empty states and button rows. A test draws with `show`, presses with
// `click`, then reads the frame's records and the `ran` log. Setting the theme before `show` makes
// the drawing use it.
struct FeedbackTest : testing::ControlsWindow {
  // What the handlers made by `note` logged, in the order they ran. It grows over a whole test, so
  // repeated presses stay visible as repeated entries.
  std::vector<std::string> ran;
  // The handler keeps its own copy of `what` but reaches the log through `this`, so it must not
  // outlive the fixture.
  std::shared_ptr<std::function<void(orv_gui::Window&, orv_gui::App&)>> note(std::string what) {
    return std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
        [this, what](orv_gui::Window&, orv_gui::App&) { ran.push_back(what); });
  }
  // Draws again after the press, so lookups that follow see what the handler changed. The
  // assertion leaves this helper, not the calling test: after a failed press the test still runs
  // on.
  void click(std::string_view id) {
    ASSERT_TRUE(input->click(std::string(id))) << id;
    draw_now();
  }
  // True when the frame holds a record under this id. It says nothing about position, size or
  // opacity.
  bool shown(std::string_view id) { return frame().find(id) != nullptr; }
  const theme::Palette& palette() { return theme::Theme::global(cx.app()).colors.palette; }
};

TEST_F(FeedbackTest, ABannerCarriesTheRoleAndColoursOfItsTone) {
  struct Case {
    Tone tone;
    orv_gui::A11yRole role;
    theme::Hsla background;
  };
  // A reference into the global theme, so the expected colours come from the same palette that is
  // in force while the banners are drawn.
  const theme::Palette& p = palette();
  const Case cases[] = {{Tone::Info, orv_gui::A11yRole::Status, p.info_subtle},
                        {Tone::Success, orv_gui::A11yRole::Status, p.success_subtle},
                        {Tone::Warning, orv_gui::A11yRole::Alert, p.warning_subtle},
                        {Tone::Danger, orv_gui::A11yRole::Alert, p.danger_subtle}};
  for (const Case& c : cases) {
    show([&] { return AnyElement(Banner("note", c.tone, "Saved elsewhere")); });
    EXPECT_EQ(a11y("note").info.role, c.role) << int(c.tone);
    // The theme and the GUI library have separate colour types, so the expected value is converted
    // before the comparison.
    EXPECT_EQ(record("note").background, theme::to_gui(c.background)) << int(c.tone);
  }
  // Looks at the last banner of the loop, the Danger one, which was built without `action` or
  // `dismiss`.
  EXPECT_FALSE(shown("note/action")) << "no action, no child ids";
  EXPECT_FALSE(shown("note/dismiss"));
}

TEST_F(FeedbackTest, TheBannersButtonsRunTheirHandlersAndTheBannerStaysUntilItsOwnerDropsIt) {
  show([&] {
    return AnyElement(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(380); })
                          .child(Banner("disk", Tone::Warning, "Changed on disk").action("Reload", note("reload")).dismiss(note("dismiss"))));
  });
  click("disk/action");
  click("disk/dismiss");
  EXPECT_EQ(ran, (std::vector<std::string>{"reload", "dismiss"}));
  // The dismiss handler merely logs and the builder still returns the banner, so it is there again
  // in the frame drawn after the click.
  EXPECT_TRUE(shown("disk"));
  // With a rem of 16 px, 0.25 rem is the 4 px expected between the two right edges.
  const orv_gui::Bounds strip = record("disk").bounds, x = record("disk/dismiss").bounds;
  EXPECT_NEAR(strip.right() - x.right(), 4, 0.5) << "0.25 rem from the right edge";
}

TEST_F(FeedbackTest, ALongMessageWrapsInsteadOfPushingTheActionOutOfTheStrip) {
  show([&] {
    // Without a family the message measures nothing and the test would hold whatever the banner did.
    return AnyElement(orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            // Narrow enough that the message and the button cannot share one line.
                            // The message has to wrap for the button to stay inside the strip.
                            s.width = orv_gui::px(300);
                            s.text.font_family = "DejaVu Sans";
                          })
                          .child(Banner("long", Tone::Info, "This document is very large, so some features are turned off")
                                     .action("Turn on anyway", note("on"))));
  });
  EXPECT_LE(record("long/action").bounds.right(), record("long").bounds.right());
  // The density test below finds one-line banners of 28, 32 and 36 px, so a height above 40 cannot
  // come from the minimum height alone.
  EXPECT_GT(record("long").bounds.size.height, 40) << "the message takes more than one line";
}

TEST_F(FeedbackTest, DensityChangesOnlyTheBannersMinimumHeight) {
  // The minimum grows by 4 px a step: 28 + 4 x 2 = 36 at density 2. "Hi" is short enough that the
  // minimum, not the text, decides the height.
  for (auto [density, height] : {std::pair<std::uint8_t, float>{0, 28}, {1, 32}, {2, 36}}) {
    theme::Theme::global_mut(cx.app()).density = density;
    show([&] { return AnyElement(Banner("b", Tone::Info, "Hi")); });
    EXPECT_FLOAT_EQ(record("b").bounds.size.height, height) << int(density);
  }
}

TEST_F(FeedbackTest, AnEmptyStateShowsOnlyWhatIsSetWithTheHintBeforeActionsInCallOrder) {
  show([&] { return AnyElement(states::EmptyState("empty", icons::IconName::Info, "Nothing here")); });
  // The parts of an empty state are found under bare ids, not under the state's own id as a
  // banner's are. Two states in one window would share them.
  EXPECT_TRUE(shown("title"));
  EXPECT_FALSE(shown("description"));
  EXPECT_FALSE(shown("hint"));
  EXPECT_FALSE(shown("actions"));
  show([&] {
    return AnyElement(states::EmptyState("empty2", icons::IconName::Info, "No files")
                          .description("Open a folder to begin")
                          .hint("orv-zivu .")
                          .action(buttons::Button("a1", "One"))
                          .action(buttons::Button("a2", "Two"))
                          .action(buttons::Button("a3", "Three")));
  });
  // Lets the entrance motion finish before positions are compared; the next test shows it at rest
  // after 400 ms.
  advance(std::chrono::milliseconds(400));
  EXPECT_LT(record("hint").bounds.bottom(), record("actions").bounds.top());
  EXPECT_LT(record("a1").bounds.left(), record("a2").bounds.left());
  EXPECT_LT(record("a2").bounds.left(), record("a3").bounds.left());
  EXPECT_EQ(record("hint").font_family, std::optional<std::string>("DejaVu Sans Mono"));
}

TEST_F(FeedbackTest, AnEmptyStateRisesIntoPlaceAndReducedMotionSettlesAtOnce) {
  auto draw = [] { return AnyElement(states::EmptyState("rise", icons::IconName::Info, "Nothing")); };
  show(draw);
  // Taken from the first frame, before the clock moves, while the badge is still at its lowest
  // point.
  const float start = record("badge").bounds.top();
  EXPECT_LT(record("rise").opacity, 0.1f);
  advance(std::chrono::milliseconds(400));
  EXPECT_FLOAT_EQ(record("rise").opacity, 1.0f);
  // Window y grows downwards, so start minus end is positive for a rise: the badge ends 8 px
  // higher than it began.
  EXPECT_NEAR(start - record("badge").bounds.top(), 8, 0.01);

  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  // A new id keeps this check apart from the state that already came to rest as "rise". After 2 ms
  // an animated one would still be nearly transparent.
  show([] { return AnyElement(states::EmptyState("still", icons::IconName::Info, "Nothing")); });
  advance(std::chrono::milliseconds(2));
  EXPECT_FLOAT_EQ(record("still").opacity, 1.0f);
}

TEST_F(FeedbackTest, UpdateButtonsFollowTheStateAndTheHandlersGivenLaterFirst) {
  using update::UpdateState;
  struct Case {
    UpdateState state;
    bool later, download, restart;
    std::vector<std::string> ids;
  };
  // A button needs both a fitting state and its handler. Offered with all three handlers gives no
  // restart button, and Ready without `on_later` gives restart alone. The ids stand in their
  // expected order from left to right.
  const Case cases[] = {
      {UpdateState::Offered, true, true, true, {"update-later", "update-download"}},
      {UpdateState::Downloading, true, true, true, {"update-later"}},
      {UpdateState::Ready, true, true, true, {"update-later", "update-restart"}},
      {UpdateState::Ready, false, true, true, {"update-restart"}},
      {UpdateState::Offered, false, false, false, {}},
  };
  for (const Case& c : cases) {
    update::UpdateHandlers h;
    if (c.later) h.on_later = note("later");
    if (c.download) h.on_download = note("download");
    if (c.restart) h.on_restart = note("restart");
    std::size_t made = 0;
    show([&] {
      std::vector<AnyElement> children;
      update::update_banner_buttons(cx.app(), children, c.state, h, buttons::ButtonSize::Small);
      // Counted before the children are moved into the row. The count catches a surplus button,
      // which the loop over the expected ids would miss.
      made = children.size();
      return AnyElement(orv_gui::div()
                            .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Row; })
                            .children(std::move(children)));
    });
    EXPECT_EQ(made, c.ids.size());
    // Starts below zero so that a first button at x = 0 still passes the strict comparison.
    float left = -1;
    for (const std::string& id : c.ids) {
      ASSERT_TRUE(shown(id)) << id;
      EXPECT_GT(record(id).bounds.left(), left) << id;
      left = record(id).bounds.left();
    }
  }
  show([&] {
    std::vector<AnyElement> children;
    // The handlers are given by position, the download handler first. With the other two null, the
    // download button is the one left to press.
    update::update_banner_buttons(cx.app(), children, UpdateState::Offered, {note("download"), nullptr, nullptr},
                                  buttons::ButtonSize::Medium);
    return AnyElement(orv_gui::div().children(std::move(children)));
  });
  ran.clear();
  click("update-download");
  EXPECT_EQ(ran, (std::vector<std::string>{"download"}));
}

TEST_F(FeedbackTest, ConflictButtonsNameTheirConflictAndSideAndReportTheChoice) {
  using conflict::ConflictSide;
  // Collects the number and side passed to the handler, so the test can tell which button of which
  // conflict reported.
  std::vector<std::pair<std::uint64_t, ConflictSide>> chosen;
  conflict::ChoiceFn on = std::make_shared<std::function<void(std::uint64_t, ConflictSide, orv_gui::Window&, orv_gui::App&)>>(
      [&](std::uint64_t n, ConflictSide s, orv_gui::Window&, orv_gui::App&) { chosen.emplace_back(n, s); });
  // Both blocks use the id "merge"; the conflict number within the button ids, as in
  // "merge/take-3-Theirs", keeps their buttons apart.
  auto block = [&](std::uint64_t n, const conflict::ChoiceFn& f) {
    return AnyElement(orv_gui::div()
                          .id("merge")
                          .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Row; })
                          .child(conflict::conflict_choice_button("merge", n, ConflictSide::Ours, "Ours", f))
                          .child(conflict::conflict_choice_button("merge", n, ConflictSide::Theirs, "Theirs", f))
                          .child(conflict::conflict_choice_button("merge", n, ConflictSide::Both, "Both", f)));
  };
  show([&] { return AnyElement(orv_gui::div().child(block(0, on)).child(block(3, on))); });
  click("merge/take-0-Both");
  click("merge/take-3-Theirs");
  EXPECT_EQ(chosen, (std::vector<std::pair<std::uint64_t, ConflictSide>>{{0, ConflictSide::Both}, {3, ConflictSide::Theirs}}));
  // A null handler still gives a button that can be found and pressed. The two earlier choices
  // stay the whole list.
  show([&] { return block(1, nullptr); });
  click("merge/take-1-Ours");
  EXPECT_EQ(chosen.size(), 2u) << "without a handler a click does nothing";
}

}  // namespace
}  // namespace orv_tavu_component::feedback
