// The title bar on a test window that records the window-manager calls: where its groups, title
// and controls sit in each style, the press-then-move that starts a window move and what disarms
// it, the double click, the three looks of the controls, and the desktop close routed to the
// bar's handler.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/shell/title_bar.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::shell::title_bar {
namespace {

using orv_gui::Point;

// Draws a title bar in each of its styles and checks its layout, the window-manager requests it
// makes and who decides on a close. The fixture's fields are the bar's inputs: the content closure
// reads them at each build, so a test sets a field and draws. Input is followed by settle(), after
// which the outcome is read from the recorded calls, from `closed` for the bar's handler, or from
// the log. Calls pile up over a test, so tests that run several cases clear them in between.
struct TitleBarTest : testing::ControlsWindow {
  // By default the bar takes its style from the theme; values 0 to 2 fix it for this bar.
  std::uint8_t style = follow_theme;
  std::optional<std::string> title = std::string("Notes");
  bool sides = true;
  // Null until a test sets it, which stands for a bar without a close handler.
  OnClose on_close;
  std::vector<std::string> closed;
  // An icon drawn beside the bar, to tell which picture a control shows.
  std::optional<icons::IconName> reference;

  // The name is copied into the callback and added to `closed` when it runs, so a test can tell
  // which of several handlers was called.
  OnClose handler(std::string name) {
    return std::make_shared<CloseFn>([this, name](orv_gui::Window&, orv_gui::App&) { closed.push_back(name); });
  }
  static orv_gui::AnyElement box(const char* id, float w) {
    return orv_gui::div().id(id).with_style([=](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(w);
      s.height = orv_gui::px(20);
    });
  }
  void SetUp() override {
    ControlsWindow::SetUp();
    window->simulate_active(true);
    content = [this] {
      TitleBar bar = TitleBar("titlebar").style(style).on_close(on_close);
      if (title) bar = TitleBar(std::move(bar).title(*title));
      if (sides) bar = TitleBar(std::move(bar).leading(box("lead", 30)).trailing(box("trail", 20)));
      orv_gui::Div page = orv_gui::div()
                              .with_style([](orv_gui::StyleRefinement& s) {
                                s.flex_direction = orv_gui::FlexDirection::Column;
                                s.width = orv_gui::full();
                                s.height = orv_gui::full();
                              })
                              .child(std::move(bar));
      if (reference) page = orv_gui::Div(std::move(page).child(orv_gui::div().id("reference").child(primitives::icon::Icon(*reference))));
      return orv_gui::AnyElement(std::move(page));
    };
    draw_now();
    // Drops whatever the set-up and the first draw recorded, so the counts cover only what the
    // test does.
    calls().clear();
  }
  std::vector<std::string>& calls() { return window->recorded_ops()->calls; }
  size_t count_calls(std::string_view c) { return static_cast<size_t>(std::count(calls().begin(), calls().end(), c)); }
  // Asks the application by id instead of using `window`, so the question can still be put after a
  // close. A test has to store window->id() in `id` before it relies on this.
  bool open() { return orv_gui::find_open_window(cx.app(), id) != nullptr; }
  orv_gui::WindowId id = 0;
  // The box of the painted line of `text`.
  std::optional<orv_gui::Bounds> line_of(std::string_view text) {
    // Returns the first line whose text matches exactly, and copies its box so that it outlives
    // the frame.
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* t = std::get_if<orv_gui::TextLinePrim>(&item.prim); t && t->text() == text) return t->bounds();
    return std::nullopt;
  }
  // The picture painted inside the element with this own id.
  const orv_gui::RgbaImage* picture_in(std::string_view own_id) {
    // The owner is matched by its ending, so "Close" would also match an owner ending in
    // "caption-Close"; pass the whole id of the style being drawn.
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* i = std::get_if<orv_gui::ImagePrim>(&item.prim); i && item.owner.ends_with(own_id)) return i->image.get();
    return nullptr;
  }
};

TEST_F(TitleBarTest, GroupsTitleAndControlsSitByStyle) {
  struct Case {
    std::uint8_t style;
    const char* first_control;
    // Style 0 ends its controls at 12 + 3 x 12 + 2 x 8 = 64. Style 1 starts them at 400 - 3 x 46 =
    // 262, and style 2 at 392 - 3 x 24 - 2 x 8 = 304.
    float first_control_left;
    const char* last_control;
    float last_control_right;
    // Both slots keep 8 px from the controls: 64 + 8 = 72 on the left in style 0, 262 - 8 = 254
    // and 304 - 8 = 296 on the right in the others.
    float lead_left, trail_right;
    // Each case sets one of the two. A centred title sits at 400 / 2 = 200 although the groups
    // beside it differ in width; the left one starts at 12 + 30 + 8 = 50.
    std::optional<float> title_centre, title_left;
  } cases[] = {
      // Lights on the left after the 12 px padding, the slot 8 px after them; the title centred.
      {0, "Close", 12, "Maximize", 64, 72, 392, 200, std::nullopt},
      // Edge buttons flush right without padding (3 x 46), the title right after the leading content.
      {1, "caption-Minimize", 262, "caption-Close", 400, 12, 254, std::nullopt, 50},
      // Round buttons (3 x 24 with 8 px gaps) before the 8 px right padding; the title centred.
      {2, "Minimize", 304, "Close", 392, 12, 296, 200, std::nullopt},
  };
  for (const Case& c : cases) {
    style = c.style;
    draw_now();
    SCOPED_TRACE(int(c.style));
    EXPECT_EQ(record("titlebar").bounds, (orv_gui::Bounds{{0, 0}, {400, 38}}));
    EXPECT_FLOAT_EQ(record(c.first_control).bounds.left(), c.first_control_left);
    EXPECT_FLOAT_EQ(record(c.last_control).bounds.right(), c.last_control_right);
    EXPECT_FLOAT_EQ(record("lead").bounds.left(), c.lead_left);
    EXPECT_FLOAT_EQ(record("trail").bounds.right(), c.trail_right);
    std::optional<orv_gui::Bounds> line = line_of("Notes");
    ASSERT_TRUE(line.has_value());
    if (c.title_centre) {
      EXPECT_NEAR(line->left() + line->size.width / 2, *c.title_centre, 0.5f);
    }
    if (c.title_left) {
      EXPECT_FLOAT_EQ(line->left(), *c.title_left);
    }
  }
}

TEST_F(TitleBarTest, TheThemesStyleIsFollowedUnlessTheBarHasItsOwn) {
  struct Case {
    std::uint8_t bar, theme;
    // Only style 1 uses ids starting with "caption-", so the id found tells whether that look was
    // drawn.
    const char* close_id;
  } cases[] = {{3, 2, "Close"}, {3, 1, "caption-Close"}, {3, 0, "Close"}, {1, 0, "caption-Close"}, {2, 1, "Close"}};
  for (const Case& c : cases) {
    style = c.bar;
    theme::Theme::global_mut(cx.app()).style = c.theme;
    draw_now();
    EXPECT_NE(frame().find(c.close_id), nullptr) << int(c.bar) << " " << int(c.theme);
    // Styles 0 and 2 share the id "Close", so the resolved number is compared too; a bar value
    // above 2 gives way to the theme's.
    EXPECT_EQ(resolved_style(c.bar, theme::Theme::global(cx.app())), c.bar <= 2 ? c.bar : c.theme);
  }
}

TEST_F(TitleBarTest, WithoutTitleOrContentTheRoundControlsStillEndTheBar) {
  // With title and side boxes gone nothing is left to push the controls over, yet they must still
  // end at 400 - 8 = 392.
  title.reset();
  sides = false;
  draw_now();
  EXPECT_FLOAT_EQ(record("Close").bounds.right(), 392.0f);
  EXPECT_EQ(record("Close").bounds.size, (orv_gui::Size{24, 24}));
  EXPECT_FALSE(line_of("Notes").has_value());
}

TEST_F(TitleBarTest, APressOnTheBarThenAMoveStartsTheWindowMove) {
  const Point on_bar{200, 19}, further{210, 20}, below{200, 200};
  const auto left = orv_gui::MouseButton::Left;
  struct Step {
    // Move has no button held and DragMove holds the left one, as a real pointer would report
    // before and after a release.
    enum Kind { Down, Up, Move, DragMove } kind;
    Point at;
    orv_gui::MouseButton button = orv_gui::MouseButton::Left;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // The first case drags twice but expects one request, so starting the move also disarms it. In
    // the third, the pointer leaves the bar before the release, and coming back must not start a
    // move.
    size_t moves;
  } cases[] = {
      {"press and move", {{Step::Down, on_bar}, {Step::DragMove, further}, {Step::DragMove, on_bar}}, 1},
      {"press, release, move", {{Step::Down, on_bar}, {Step::Up, on_bar}, {Step::Move, further}}, 0},
      {"released outside the bar",
       {{Step::Down, on_bar}, {Step::DragMove, below}, {Step::Up, below}, {Step::Move, on_bar}},
       0},
      {"a right press", {{Step::Down, on_bar, orv_gui::MouseButton::Right}, {Step::Move, further}}, 0},
  };
  for (const Case& c : cases) {
    calls().clear();
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::Down: ASSERT_TRUE(input->mouse_down(s.at, {s.button})); break;
        case Step::Up: ASSERT_TRUE(input->mouse_up(s.at, {s.button})); break;
        case Step::Move: ASSERT_TRUE(input->mouse_move(s.at)); break;
        case Step::DragMove: ASSERT_TRUE(input->mouse_move(s.at, {}, left)); break;
      }
      settle();
    }
    // A case that ends in a drag still holds the button; releasing it here keeps the press from
    // running into the next case.
    if (c.steps.back().kind == Step::DragMove) {
      ASSERT_TRUE(input->mouse_up(c.steps.back().at));
    }
    // The right-press case has no release among its steps, so it is given here for the same
    // reason.
    if (c.steps.front().button == orv_gui::MouseButton::Right) {
      ASSERT_TRUE(input->mouse_up(further, {orv_gui::MouseButton::Right}));
    }
    settle();
    EXPECT_EQ(count_calls("start_move"), c.moves) << c.what;
  }
}

TEST_F(TitleBarTest, APressOnAControlNeverArmsTheMove) {
  for (std::uint8_t s : {0, 1, 2}) {
    style = s;
    draw_now();
    for (const char* id : {"Minimize", "caption-Maximize", "Close"}) {
      // The list mixes ids of different styles: style 1 has only "caption-Maximize" of the three,
      // the other two have "Minimize" and "Close".
      if (!frame().find(id)) continue;
      calls().clear();
      ASSERT_TRUE(input->mouse_down(orv_gui::PointerAt(id)));
      // This point is on the bar but clear of the controls in each style, so a press that had
      // armed the bar would start a move here.
      ASSERT_TRUE(input->mouse_move(Point{150, 20}, {}, orv_gui::MouseButton::Left));
      ASSERT_TRUE(input->mouse_up(Point{150, 20}));
      settle();
      EXPECT_EQ(count_calls("start_move"), 0u) << int(s) << " " << id;
    }
  }
}

TEST_F(TitleBarTest, ADoubleClickTogglesMaximise) {
  id = window->id();
  ASSERT_TRUE(input->click(Point{200, 19}, 2));
  settle();
  EXPECT_TRUE(window->is_maximized());
  ASSERT_TRUE(input->click(Point{200, 19}, 2));
  settle();
  EXPECT_FALSE(window->is_maximized());
  ASSERT_TRUE(input->click(Point{200, 19}, 1));
  settle();
  // One zoom request for each of the two double clicks, the first to maximise and the second to
  // restore.
  EXPECT_EQ(count_calls("zoom"), 2u) << "a single click changes nothing";
  EXPECT_EQ(count_calls("start_move"), 0u);
}

TEST_F(TitleBarTest, EachLookOfTheControlsRoutesItsRequests) {
  // The handler keeps the window open. Style 0 has Close first, so without it the clicks on the
  // other two controls would have no window.
  on_close = handler("bar");
  struct Case {
    std::uint8_t style;
    std::vector<const char*> ids;  // left to right
    orv_gui::Size size;
  } cases[] = {
      {0, {"Close", "Minimize", "Maximize"}, {12, 12}},
      {1, {"caption-Minimize", "caption-Maximize", "caption-Close"}, {46, 37}},
      {2, {"Minimize", "Maximize", "Close"}, {24, 24}},
  };
  for (const Case& c : cases) {
    style = c.style;
    draw_now();
    SCOPED_TRACE(int(c.style));
    // Starts below any position in the window, so the first control passes and each later one must
    // lie further right.
    float x = -1;
    for (const char* id : c.ids) {
      EXPECT_EQ(record(id).bounds.size, c.size) << id;
      EXPECT_GT(record(id).bounds.left(), x) << id;
      x = record(id).bounds.left();
    }
    // Calls, closes and log lines are all reset for each style, so each count below is for one
    // click in one look.
    calls().clear();
    closed.clear();
    lines.clear();
    for (const char* id : c.ids) {
      ASSERT_TRUE(input->click(orv_gui::PointerAt(id)));
      settle();
    }
    EXPECT_EQ(count_calls("minimize"), 1u);
    EXPECT_EQ(count_calls("zoom"), 1u);
    EXPECT_EQ(closed, std::vector<std::string>{"bar"});
    for (const char* word : {"Minimize", "Maximize", "Close"})
      EXPECT_EQ(count_logged(std::string("window controls: ") + word), 1u) << word;
    // Undoes the maximise so the next style starts from a normal window; the extra zoom call goes
    // with the clear at the start of the next round.
    if (window->is_maximized()) window->zoom();
  }
}

TEST_F(TitleBarTest, RoundControlsShowOnlyWhatTheWindowSystemOffers) {
  style = 2;
  // Turning the first flag off removes Minimize; further down, turning the second off removes
  // Maximize and brings Minimize back.
  window->simulate_controls(orv_gui::WindowControls{false, true, true});
  draw_now();
  EXPECT_EQ(frame().find("Minimize"), nullptr);
  EXPECT_NE(frame().find("Maximize"), nullptr);
  window->simulate_controls(orv_gui::WindowControls{true, false, true});
  draw_now();
  EXPECT_NE(frame().find("Minimize"), nullptr);
  EXPECT_EQ(frame().find("Maximize"), nullptr);
  EXPECT_NE(frame().find("Close"), nullptr) << "close is always offered";
}

TEST_F(TitleBarTest, TheEdgeMaximiseShowsCopyWhileMaximised) {
  style = 1;
  // Compares contents because the two icons may be separate image objects; a picture that is not
  // found counts as different instead of being dereferenced.
  auto same = [](const orv_gui::RgbaImage* a, const orv_gui::RgbaImage* b) {
    return a && b && a->width == b->width && a->pixels == b->pixels;
  };
  for (auto [maximised, icon] : {std::pair{false, icons::IconName::Square}, std::pair{true, icons::IconName::Copy},
                                 std::pair{false, icons::IconName::Square}}) {
    // zoom() toggles, so it is called only when the state differs. The third step returns to
    // normal size and checks that the Square picture comes back.
    if (window->is_maximized() != maximised) window->zoom();
    reference = icon;
    draw_now();
    EXPECT_TRUE(same(picture_in("caption-Maximize"), picture_in("reference"))) << maximised;
  }
}

TEST_F(TitleBarTest, ADesktopCloseGoesToTheHandlerOfTheLatestFrame) {
  id = window->id();
  on_close = handler("first");
  draw_now();
  on_close = handler("second");
  draw_now();
  // False means the request was refused and the window stays. Two frames with different handlers
  // were drawn, and only the second handler may run.
  EXPECT_FALSE(window->simulate_close_request());
  EXPECT_TRUE(open());
  EXPECT_EQ(closed, std::vector<std::string>{"second"});
  EXPECT_EQ(count_logged("title bar: system close routed to on_close"), 1u);
  // A frame without a handler leaves the hook with nothing to call: the window closes.
  on_close = nullptr;
  draw_now();
  EXPECT_TRUE(window->simulate_close_request());
  EXPECT_FALSE(open());
  // Still the one entry from the earlier request: the close without a handler called neither of
  // the old ones.
  EXPECT_EQ(closed.size(), 1u);
}

struct CloseCase {
  std::uint8_t style;
  bool with_handler;
  bool stays_open;
};

// The fixture already is a test class, so the parameter is added through the interface instead of
// a second test base.
struct CloseRouting : TitleBarTest, ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRouting, OnlyABarFollowingTheThemeWithAHandlerKeepsTheWindowOpen) {
  const CloseCase& c = GetParam();
  id = window->id();
  style = c.style;
  on_close = c.with_handler ? handler("bar") : nullptr;
  draw_now();
  // The request returns true when the window closes, the opposite of `stays_open`.
  EXPECT_EQ(window->simulate_close_request(), !c.stays_open);
  EXPECT_EQ(open(), c.stays_open);
  EXPECT_EQ(closed.size(), c.stays_open ? 1u : 0u) << "an explicit style never routes the close";
}

// Only the first case has both the theme's style and a handler; removing either one lets the
// window close.
INSTANTIATE_TEST_SUITE_P(Styles, CloseRouting,
                         ::testing::Values(CloseCase{3, true, true}, CloseCase{3, false, false}, CloseCase{0, true, false},
                                           CloseCase{1, true, false}, CloseCase{2, true, false}));

TEST_F(TitleBarTest, TheHookIsPlacedOnceSoALaterHookOfTheOwnerStays) {
  on_close = handler("bar");
  draw_now();
  int asked = 0;
  // Takes the place of the bar's hook, counts the request and refuses it. If the bar set its hook
  // again at each build, the draw below would displace this one, and `asked` would stay 0 while
  // `closed` got an entry.
  window->set_should_close([&](orv_gui::Window&, orv_gui::App&) { return ++asked, false; });
  draw_now();
  EXPECT_FALSE(window->simulate_close_request());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(closed.empty());
}

}  // namespace
}  // namespace orv_tavu_component::shell::title_bar
