// The toast viewport in a window: where the stack sits, the roles by tone, the countdown bar
// frozen by hovering and restarted after, the buttons' calls into the toaster, cards that grow
// with a detail line, and the entrance and exit.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/feedback/toast_viewport.hpp>

#include <chrono>

namespace orv_tavu_component::feedback::toast {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

// Drives a ToastViewport drawn over a live Toaster entity and checks what reaches the frame:
// bounds, layer, opacity, roles, icon tints and ids. SetUp installs a debug log sink, makes the
// toaster and then shows the viewport that draws it. A test pushes, dismisses or clicks, moves the
// clock with advance, and reads the records back by ids that card builds from the toast's id.
// Positions are measured only once the 320 ms entrance is over, and a dismissed card stays in the
// frame for its 200 ms exit.
struct ViewportTest : testing::ControlsWindow {
  orv_gui::Entity<Toaster> toaster;
  // What the handlers made by note appended, in the order they ran.
  std::vector<std::string> ran;

  void SetUp() override {
    ControlsWindow::SetUp();
    // The toaster's no-ops are logged at debug level.
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("debug"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
    toaster = cx.app().new_entity<Toaster>([](orv_gui::Context<Toaster>&) { return Toaster(); });
    // The builder reads the toaster member when it runs, so the entity has to exist before this
    // call.
    show([this] { return AnyElement(ToastViewport("toast-viewport", toaster)); });
  }
  // The name is captured by value because the handler is kept in the toast and runs long after
  // this call has returned.
  Handler note(std::string what) {
    return std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
        [this, what](orv_gui::Window&, orv_gui::App&) { ran.push_back(what); });
  }
  // Draws a frame before returning, so the new card can be looked up at once; its entrance has
  // only just begun by then.
  std::uint64_t push(Toast t) {
    const std::uint64_t id = toaster.update(cx.app(), [&](Toaster& tr, Toaster::Cx& c) { return tr.push(std::move(t), c); });
    draw_now();
    return id;
  }
  static std::string card(std::uint64_t id) { return "toast-viewport/toast-" + std::to_string(id); }
  bool shown(std::string_view id) { return frame().find(id) != nullptr; }
  // The bar's width over its track's is the share of time left: 5 s gone of 10 s gives 0.5. Both
  // elements are there only for a toast with an undo and a duration.
  float bar_share(std::uint64_t id) {
    return record(card(id) + "/bar").bounds.size.width / record(card(id) + "/track").bounds.size.width;
  }
  // Icons load in the background before they paint.
  void loaded() {
    // The round limit makes an icon that never finishes loading end in a failed check instead of a
    // hang.
    for (int i = 0; i < 50 && cx.background_in_flight() > 0; ++i) cx.drain_until_idle();
    draw_now();
  }
  // Also false for a toast that is already removed, so a false result alone doesn't show that the
  // toast is still visible.
  bool leaving(std::uint64_t id) {
    for (const ToastEntry& e : toaster.read(cx.app()).entries())
      if (e.id == id) return e.leaving;
    return false;
  }
};

TEST_F(ViewportTest, WithoutToastsThereIsOnlyTheBareElementAndNothingRaised) {
  EXPECT_TRUE(shown("toast-viewport"));
  EXPECT_FALSE(record("toast-viewport").layer.has_value()) << "nothing is drawn above the page";
  const std::uint64_t id = push(Toast("Saved"));
  EXPECT_TRUE(record("toast-viewport").layer.has_value());
  toaster.update(cx.app(), [id](Toaster& t, Toaster::Cx& c) { t.dismiss(id, c); });
  // This is the whole exit time, after which the entry is removed and the viewport gives up its
  // layer.
  advance(200ms);
  EXPECT_FALSE(shown(card(id)));
  EXPECT_FALSE(record("toast-viewport").layer.has_value());
}

// A window that draws its own frame keeps a shadow band outside its content on untiled edges: the
// corner is the content's, so a notice never lands on what the content shows along its edges.
TEST_F(ViewportTest, TheCornerIsTheContentsNotTheShadowBands) {
  // The corner is the stack's expected right and bottom edge in a 400 by 300 window: a 24 px
  // margin, plus the 10 px inset on each untiled edge of an own frame. With only the bottom tiled
  // that is 366 and 276.
  struct Case {
    const char* what;
    orv_gui::Decorations decorations;
    orv_gui::Point corner;
  } cases[] = {
      {"decorated by the window system", {false, {}}, {400 - 24, 300 - 24}},
      {"own frame, untiled", {true, {}}, {400 - 10 - 24, 300 - 10 - 24}},
      {"own frame, bottom tiled", {true, {false, false, false, true}}, {400 - 10 - 24, 300 - 24}},
      {"own frame, tiled all round", {true, {true, true, true, true}}, {400 - 24, 300 - 24}},
  };
  // One toast serves all the cases: four steps of 400 ms make 1.6 s, well inside the default 5 s
  // after which it would leave.
  push(Toast("Saved"));
  for (const Case& c : cases) {
    window->simulate_decorations(c.decorations);
    // Set in the system-decorated case too, where the inset must have no effect on the corner.
    window->set_client_inset(10);
    advance(400ms);
    draw_now();
    const orv_gui::Bounds stack = record("toast-viewport").bounds;
    EXPECT_FLOAT_EQ(stack.right(), c.corner.x) << c.what;
    EXPECT_FLOAT_EQ(stack.bottom(), c.corner.y) << c.what;
  }
}

TEST_F(ViewportTest, TheStackHangsFromTheBottomRightCornerWithTheNewestCardLowest) {
  const std::uint64_t a = push(Toast("First")), b = push(Toast("Second")), c = push(Toast("Third"));
  // Past the 320 ms entrance, so the cards are measured at rest.
  advance(400ms);
  draw_now();
  const orv_gui::Bounds stack = record("toast-viewport").bounds;
  EXPECT_FLOAT_EQ(stack.size.width, 360) << "22.5 rem";
  EXPECT_FLOAT_EQ(stack.right(), 400 - 24);
  EXPECT_FLOAT_EQ(stack.bottom(), 300 - 24);
  const orv_gui::Bounds ca = record(card(a)).bounds, cb = record(card(b)).bounds, cc = record(card(c)).bounds;
  EXPECT_LT(ca.top(), cb.top());
  EXPECT_LT(cb.top(), cc.top());
  EXPECT_FLOAT_EQ(cb.top() - ca.bottom(), 8) << "0.5 rem between stacked cards";
  // The gap is between cards only; nothing is left below the newest one.
  EXPECT_FLOAT_EQ(cc.bottom(), stack.bottom());
}

TEST_F(ViewportTest, WarningsAndDangersAreAlertsAndEverythingElseIsAStatus) {
  struct Case {
    std::optional<Tone> tone;
    orv_gui::A11yRole role;
    bool icon;
  };
  const Case cases[] = {{std::nullopt, orv_gui::A11yRole::Status, false},
                        {Tone::Info, orv_gui::A11yRole::Status, true},
                        {Tone::Success, orv_gui::A11yRole::Status, true},
                        {Tone::Warning, orv_gui::A11yRole::Alert, true},
                        {Tone::Danger, orv_gui::A11yRole::Alert, true}};
  for (const Case& c : cases) {
    const std::uint64_t id = push(Toast("Notice", c.tone));
    const orv_gui::A11yNode node = a11y(card(id));
    EXPECT_EQ(node.info.role, c.role) << id;
    EXPECT_EQ(node.info.name, "Notice");
    // Without this wait the images would be missing from the painted primitives and the count
    // below would come out short.
    loaded();
    std::vector<std::optional<orv_gui::Hsla>> tints;
    for (const orv_gui::ImagePrim* i : painted<orv_gui::ImagePrim>()) tints.push_back(i->tint);
    // The close button's icon is always there; a tone adds its own before the text.
    ASSERT_EQ(tints.size(), c.icon ? 2u : 1u) << id;
    if (c.tone) {
      // The tone's icon is painted before the close button's, so its tint is the first one.
      EXPECT_EQ(tints.front(), theme::to_gui(tone_color(theme::Theme::global(cx.app()).colors.palette, *c.tone)));
    }
    // Each case has to clear its card away, or the next one would count this card's images as
    // well.
    toaster.update(cx.app(), [id](Toaster& t, Toaster::Cx& cx2) { t.dismiss(id, cx2); });
    advance(200ms);
  }
}

TEST_F(ViewportTest, HoveringFreezesTheCountdownAndLeavingRestartsItFromWhereItStood) {
  Toast t("Moved to the bin");
  // The bar needs both a duration and an undo. Ten seconds keep the shares easy to read: each
  // second is a tenth of the track.
  t.duration = 10s;
  t.undo = note("undo");
  const std::uint64_t id = push(std::move(t));
  EXPECT_NEAR(bar_share(id), 1.0f, 0.01f);
  advance(5s);
  EXPECT_NEAR(bar_share(id), 0.5f, 0.01f);
  ASSERT_TRUE(input->hover(std::string(card(id) + "/title")));
  draw_now();
  ASSERT_TRUE(toaster.read(cx.app()).held());
  advance(3s);
  EXPECT_NEAR(bar_share(id), 0.5f, 0.01f) << "held, the bar stands still";
  EXPECT_FALSE(leaving(id));
  // The stack is 360 px wide and ends at x 376, so it starts at x 16 and this point lies outside
  // it.
  ASSERT_TRUE(input->mouse_move(orv_gui::Point{5, 5}));
  draw_now();
  EXPECT_FALSE(toaster.read(cx.app()).held());
  // The push armed the countdown once and the release armed it again for the 5 s left.
  EXPECT_EQ(toaster.read(cx.app()).entries().front().arm_count, 2u);
  advance(2500ms);
  // The share is still taken of the full 10 s, not of the time left at the release: 2.5 s of 10 s
  // is 0.25.
  EXPECT_NEAR(bar_share(id), 0.25f, 0.01f) << "half of the 5 s left has run";
  advance(2500ms);
  EXPECT_TRUE(leaving(id));
}

TEST_F(ViewportTest, AnUndoWithoutDurationShowsItsButtonButNoCountdown) {
  Toast t("Deleted");
  // Toasts have a duration unless it is reset, so this one stays until something dismisses it.
  t.duration.reset();
  t.undo = note("undo");
  const std::uint64_t id = push(std::move(t));
  EXPECT_TRUE(shown(card(id) + "/undo"));
  EXPECT_FALSE(shown(card(id) + "/track"));
  const std::uint64_t plain = push(Toast("Saved"));
  EXPECT_FALSE(shown(card(plain) + "/undo"));
  EXPECT_FALSE(shown(card(plain) + "/track")) << "a duration alone shows no bar";
}

TEST_F(ViewportTest, TheButtonsRunTheirHandlerThenDismissAndALeavingCardIgnoresPresses) {
  Toast t("Exported");
  t.undo = note("undo");
  t.action = std::make_pair(std::string("Open"), note("open"));
  const std::uint64_t a = push(std::move(t));
  advance(400ms);
  ASSERT_TRUE(input->click(card(a) + "/action"));
  draw_now();
  EXPECT_EQ(ran, std::vector<std::string>{"open"});
  EXPECT_TRUE(leaving(a));
  // No time passes between the two clicks, so the leaving card is still drawn and the press does
  // land on its button.
  ASSERT_TRUE(input->click(card(a) + "/undo"));
  draw_now();
  EXPECT_EQ(ran, std::vector<std::string>{"open"}) << "a press on a leaving toast does nothing";
  EXPECT_EQ(count_logged(fmt::format("toast {}: pressed while leaving", a)), 1u);
  // Lets the first card finish its exit before the next part begins.
  advance(200ms);

  Toast u("Moved");
  u.undo = note("undo");
  const std::uint64_t b = push(std::move(u));
  advance(400ms);
  ASSERT_TRUE(input->click(card(b) + "/undo"));
  draw_now();
  EXPECT_TRUE(leaving(b));
  const std::uint64_t c = push(Toast("Copied"));
  advance(400ms);
  ASSERT_TRUE(input->click(card(c) + "/close"));
  draw_now();
  // The close button dismisses without running any handler, so the list ends with the undo.
  EXPECT_EQ(ran, (std::vector<std::string>{"open", "undo"}));
  EXPECT_TRUE(leaving(c));
}

TEST_F(ViewportTest, ACardWithADetailLineIsTallerAndTheStackMakesRoomForIt) {
  const std::uint64_t plain = push(Toast("Saved"));
  Toast d("Export failed", Tone::Danger);
  d.detail = "The folder is read-only";
  // Pushed between two plain cards so that the gaps above and below the tall one are both checked.
  const std::uint64_t detailed = push(std::move(d));
  const std::uint64_t last = push(Toast("Copied"));
  advance(400ms);
  draw_now();
  const orv_gui::Bounds p = record(card(plain)).bounds, q = record(card(detailed)).bounds, r = record(card(last)).bounds;
  EXPECT_GT(q.size.height, p.size.height);
  EXPECT_FLOAT_EQ(q.top() - p.bottom(), 8);
  EXPECT_FLOAT_EQ(r.top() - q.bottom(), 8) << "the slot took the measured height";
  EXPECT_EQ(record(card(detailed) + "/detail").text_color, theme::to_gui(theme::Theme::global(cx.app()).colors.palette.fg_muted));
}

TEST_F(ViewportTest, CardsFadeInAndOutAndWithReducedMotionWithinAMillisecond) {
  const std::uint64_t id = push(Toast("Saved"));
  EXPECT_LT(record(card(id) + "/slot").opacity, 0.05f);
  // Half of the 320 ms entrance.
  advance(160ms);
  const float mid = record(card(id) + "/slot").opacity;
  EXPECT_GT(mid, 0.5f) << "ease-out is past half at half time";
  EXPECT_LT(mid, 1.0f);
  advance(160ms);
  EXPECT_FLOAT_EQ(record(card(id) + "/slot").opacity, 1.0f);
  toaster.update(cx.app(), [id](Toaster& t, Toaster::Cx& c) { t.dismiss(id, c); });
  draw_now();
  // Half of the 200 ms exit, which runs shorter than the entrance.
  advance(100ms);
  EXPECT_NEAR(record(card(id) + "/slot").opacity, 0.5f, 0.01f) << "ease-in-out is at half at half time";
  advance(100ms);
  EXPECT_FALSE(shown(card(id)));

  // Switched on before the push, so it covers this toast's entrance as well as its exit; each then
  // takes 1 ms.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  const std::uint64_t quick = push(Toast("Saved"));
  advance(1ms);
  EXPECT_FLOAT_EQ(record(card(quick) + "/slot").opacity, 1.0f);
  toaster.update(cx.app(), [quick](Toaster& t, Toaster::Cx& c) { t.dismiss(quick, c); });
  advance(1ms);
  EXPECT_FALSE(shown(card(quick)));
}

}  // namespace
}  // namespace orv_tavu_component::feedback::toast
