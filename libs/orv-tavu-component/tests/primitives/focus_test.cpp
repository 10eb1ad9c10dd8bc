// Focus scopes, takeovers and the focus root, driven by synthetic keys in a test window.
#include "kit_window.hpp"

#include <orv_tavu_component/primitives/built.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

namespace orv_tavu_component::primitives {
namespace {

using orv_gui::AnyElement;
using orv_gui::FocusHandle;
using testing::field;
using testing::stop;

// Sends keys and clicks to a test window and checks which handle has the focus afterwards.
// `content` builds the page: a root scope with the stop "outside" and, next to it, a scope or an
// overlay under test. Tests change flags or replace `content`, call settle() to draw, then compare
// names from focused() and count log lines. TakeoverTest builds on this with two overlays, one
// inside the other, that take the focus on opening and return it on leaving.
struct FocusTest : testing::KitWindow {
  FocusHandle root_handle;
  FocusHandle outside = stop(), a = stop(), b = stop(), c = stop();
  FocusHandle scope_handle;
  bool trap = true;
  bool with_fields = true;

  AnyElement scope() {
    FocusScope s(scope_handle);
    std::move(s).id("scope");
    // Without the trap this is a plain scope, and Tab may go on to stops outside it.
    if (trap) std::move(s).trap();
    if (with_fields) std::move(s).child(field("a", a)).child(field("b", b)).child(field("c", c));
    return AnyElement(std::move(s));
  }
  AnyElement page(AnyElement inner) {
    // "outside" comes before the inner element, so it is the first stop in the page's order.
    return FocusScope(root_handle).root().id("root").child(field("outside", outside)).child(std::move(inner));
  }
  void SetUp() override {
    KitWindow::SetUp();
    // The lambda reads the flags when it is called, so a test can change `trap` or `with_fields`
    // and draw again.
    content = [this] { return page(scope()); };
    settle();
  }
  std::string focused() {
    auto f = window->input().focused();
    if (!f) return "none";
    // Handles are compared with those of the fixture; one that is not listed, such as an
    // overlay's, gives "other".
    for (auto [name, h] : {std::pair<const char*, FocusHandle*>{"outside", &outside}, {"a", &a}, {"b", &b},
                           {"c", &c}, {"scope", &scope_handle}, {"root", &root_handle}})
      if (*f == *h) return name;
    return "other";
  }
};

TEST_F(FocusTest, ATrapCyclesItsStopsBothWaysWithTabAndF6) {
  window->input().focus(a);
  settle();
  std::vector<std::string> seen;
  // From a, three Tabs give b, c and, wrapping, a; two Shift-Tabs wrap back to c and then b; F6
  // goes on to c and two Shift-F6 return to b and a.
  for (const char* k : {"tab", "tab", "tab", "shift-tab", "shift-tab", "f6", "shift-f6", "shift-f6"}) {
    key(k);
    seen.push_back(focused());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "a", "c", "b", "c", "b", "a"}));
}

TEST_F(FocusTest, WithoutATrapTabLeavesTheScope) {
  trap = false;
  window->input().focus(c);
  settle();
  key("tab");
  // c is the last stop of the page, so Tab wraps round to the first one.
  EXPECT_EQ(focused(), "outside");
}

TEST_F(FocusTest, AnEmptyTrapWarnsOnceAndKeepsTheFocus) {
  with_fields = false;
  settle();
  // With no fields left the scope's own handle is the only thing inside to focus.
  window->input().focus(scope_handle);
  settle();
  key("tab");
  EXPECT_EQ(focused(), "scope");
  EXPECT_EQ(count_logged("focus scope: trap holds no tab stop; focus stays"), 1u);
}

TEST_F(FocusTest, OutsideEveryScopeTheFocusKeysDoNothing) {
  // This page has no FocusScope at all, so nothing handles the Tab although a second stop is
  // there.
  content = [this] { return AnyElement(orv_gui::div().child(field("outside", outside)).child(field("a", a))); };
  settle();
  window->input().focus(outside);
  settle();
  key("tab");
  EXPECT_EQ(focused(), "outside");
}

// An overlay drawn while `open` says so: its takeover moves the focus in, its trapped scope holds
// two fields, and the first frame after opening moves on to the first field.
struct Overlay {
  std::string id;
  bool open = false;
  // Cleared by a test that has already called leave itself, so that close() does not leave twice.
  bool leave_on_close = true;
  // Clearing it removes the first field from an overlay that stays open.
  bool show_first = true;
  FocusHandle first = stop(), second = stop();
  // Filled while the overlay is drawn and empty again after close().
  std::optional<orv_gui::Entity<Takeover>> takeover;
  std::function<AnyElement()> inner;  // another overlay opened from inside this one
};

// Draws overlay `two` inside overlay `one` and checks how takeovers pass the focus on. overlay()
// enters the takeover as it builds and stores it in the Overlay; close() leaves it, lets go of it
// and draws the page without it.
struct TakeoverTest : FocusTest {
  Overlay one{"one"}, two{"two"};

  AnyElement overlay(Overlay& o) {
    if (!o.open) return AnyElement();
    // The body needs an element context to enter the takeover, so it is built later; `o` is
    // captured by reference and must still exist then.
    return built([&o](orv_gui::ElementContext& ecx) -> AnyElement {
      // This runs again for each frame drawn, yet an open overlay must keep a single record.
      o.takeover = Takeover::enter(ecx, o.id);
      const FocusHandle own = o.takeover->read(ecx.app()).handle;
      // Only a takeover that holds the focus itself passes it on, so later frames do not pull the
      // focus back from the second field.
      if (o.show_first && ecx.window().input().is_focused(own)) ecx.window().input().focus(o.first);
      return FocusScope(own)
          .trap()
          .id(o.id)
          .child(o.show_first ? field(o.id + "-1", o.first) : AnyElement())
          .child(field(o.id + "-2", o.second))
          .child(o.inner ? o.inner() : AnyElement());
    });
  }
  void close(Overlay& o) {
    // Leaving comes before the reset, because it needs the takeover that the reset lets go of.
    if (o.leave_on_close && o.takeover) Takeover::leave(*o.takeover, *window, cx.app());
    o.takeover.reset();  // the overlay's element state is what holds it
    o.open = false;
    settle();
  }
  void SetUp() override {
    FocusTest::SetUp();
    // `two` is drawn only as part of `one`, so it cannot show while `one` is closed.
    one.inner = [this] { return overlay(two); };
    content = [this] { return page(overlay(one)); };
    window->input().focus(outside);
    settle();
  }
  std::string focused_name() {
    std::string f = focused();
    if (f != "other") return f;
    auto h = window->input().focused();
    for (Overlay* o : {&one, &two}) {
      if (*h == o->first) return o->id + "-1";
      if (*h == o->second) return o->id + "-2";
      // A closed overlay has no takeover, so that is checked before its handle is read.
      if (o->takeover && *h == o->takeover->read(cx.app()).handle) return o->id + "-takeover";
    }
    return "other";
  }
};

TEST_F(TakeoverTest, OpeningMovesTheFocusInAndClosingHandsItBack) {
  one.open = true;
  settle();
  EXPECT_EQ(focused_name(), "one-1");
  EXPECT_TRUE(overlay_holds_focus(*window, cx.app()) == false) << "the field holds it, not the takeover";
  key("tab");
  key("tab");
  // Two stops and two Tabs: one-1, one-2, and round to one-1 again.
  EXPECT_EQ(focused_name(), "one-1") << "the overlay's trap keeps the focus inside";
  for (int i = 0; i < 5; ++i) settle();  // more frames record nothing more
  EXPECT_EQ(cx.app().global<TakeoverList>().records.size(), 1u);
  close(one);
  // The frame inside close() has dropped the overlay by now, so the focus rests on a stop that is
  // still drawn.
  EXPECT_EQ(focused_name(), "outside");
  EXPECT_EQ(count_logged("focus: handed back after an overlay"), 1u);
  EXPECT_TRUE(cx.app().global<TakeoverList>().records.empty());
}

TEST_F(TakeoverTest, AnOverlayOpenedWithNothingFocusedLeavesTheFocusWhereItIs) {
  // SetUp focused "outside"; the blur makes sure that there is nothing for the takeover to
  // remember.
  window->input().blur();
  settle();
  one.open = true;
  settle();
  EXPECT_EQ(focused_name(), "one-1");
  // Leaving hands nothing back: the focus stays in the overlay until the overlay is gone.
  Takeover::leave(*one.takeover, *window, cx.app());
  EXPECT_EQ(focused_name(), "one-1");
  EXPECT_EQ(count_logged("focus: overlay closed, nothing was focused before"), 1u);
  // The takeover was left above, so close() only has to let go of it and stop drawing.
  one.leave_on_close = false;
  close(one);
  // Then it is lost with the overlay and the root takes it, as it takes any lost focus; what
  // had the focus before the blur gets nothing back.
  EXPECT_EQ(focused_name(), "root");
  EXPECT_EQ(count_logged("focus: handed back after an overlay"), 0u);
}

TEST_F(TakeoverTest, NestedTakeoversHandBackOneStepEach) {
  one.open = true;
  settle();
  two.open = true;
  settle();
  EXPECT_EQ(focused_name(), "two-1");
  close(two);
  // The inner takeover returns the focus to the field of `one` that had it, not straight to the
  // page.
  EXPECT_EQ(focused_name(), "one-1");
  close(one);
  EXPECT_EQ(focused_name(), "outside");
}

TEST_F(TakeoverTest, OverlaysThatVanishUnclosedGiveTheFocusBackThroughTheRoot) {
  one.open = true;
  settle();
  two.open = true;
  settle();
  // Both stop drawing at once, neither leaving.
  one.takeover.reset();
  two.takeover.reset();
  // Both flags fall before the next frame, so neither overlay gets a chance to return the focus to
  // the other.
  one.open = two.open = false;
  settle();
  settle();
  EXPECT_EQ(focused_name(), "outside");
  // Two overlays vanished but one line is logged: the focus goes back once, past the fields of
  // `one`, which are gone as well.
  EXPECT_EQ(count_logged("focus: an overlay left unclosed; focus goes back"), 1u);
  EXPECT_TRUE(cx.app().global<TakeoverList>().records.empty());
}

TEST_F(TakeoverTest, AFieldThatLeavesAnOpenOverlayGivesTheFocusToTheOverlay) {
  one.open = true;
  settle();
  // The focused field goes; the overlay stays.
  one.show_first = false;
  settle();
  settle();
  // The overlay's own handle takes the focus, as there is no first field to pass it to.
  EXPECT_EQ(focused_name(), "one-takeover");
  EXPECT_EQ(count_logged("focus: its element left the tree; the overlay takes it back"), 1u);
}

TEST_F(TakeoverTest, WithoutOverlaysTheRootTakesALostFocus) {
  FocusHandle gone = stop();
  bool show = true;
  // The page refers to `gone` and `show` by reference, so it must be drawn only while this test
  // runs.
  content = [&] { return page(show ? field("gone", gone) : AnyElement()); };
  settle();
  window->input().focus(gone);
  settle();
  show = false;
  settle();
  settle();
  // No takeover is recorded here, so there is no earlier place to return to and the focus falls to
  // the root.
  EXPECT_EQ(focused(), "root");
  EXPECT_EQ(count_logged("focus: its element left the tree; the root takes it"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::primitives

#include <orv_tavu_component/primitives/overlay_frame.hpp>

#include <orv_gui/elements/layer_element.hpp>

namespace orv_tavu_component::primitives {
namespace {

TEST_F(FocusTest, TheOverlayFrameTakesTheFocusToItsFieldAndTheScrimHandsItBack) {
  bool open = true;
  std::vector<std::string> steps;
  FocusHandle query = stop(), row = stop();
  content = [&] {
    AnyElement overlay;
    if (open) {
      overlay = overlay_frame("palette", query,
                              orv_gui::div().child(field("query", query, 200)).child(field("row", row, 200)),
                              [&](orv_gui::Window& w, orv_gui::App&) {
                                // Notes whether "outside" already has the focus when the callback
                                // runs, which shows that the hand-back comes before the owner
                                // hears of the close.
                                steps.push_back(w.input().is_focused(outside) ? "close after hand-back" : "close");
                                open = false;
                              });
    }
    return AnyElement(orv_gui::layered_root(page(std::move(overlay))));
  };
  window->input().focus(outside);
  settle();
  settle();
  EXPECT_TRUE(window->input().is_focused(query));
  // Query to row and back to query, without reaching "outside".
  key("tab");
  key("tab");
  EXPECT_TRUE(window->input().is_focused(query)) << "trapped between the overlay's two stops";
  // The point is close to the far corner, clear of the overlay's fields, so the press lands on the
  // scrim.
  ASSERT_TRUE(input->click(orv_gui::Point{395, 295}));
  settle();
  // A single entry also shows that one press runs the callback once.
  EXPECT_EQ(steps, (std::vector<std::string>{"close after hand-back"}));
  EXPECT_EQ(focused(), "outside");
  EXPECT_EQ(count_logged("focus: handed back after an overlay"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::primitives
