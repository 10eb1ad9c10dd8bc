// Focus: tab order by tab index then tree order, traps, focus events and their order, the
// focus-lost notification in registration order, and handles that outlive their element.
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

// The handles belong to the fixture and not to a tree. Each build() makes a new tree from the same
// handles, so focus can carry over from one frame to the next.
struct TraversalFixture {
  TestAppContext t;
  WindowInput w;
  FocusHandle a = FocusHandle().tab_stop(true);
  // Index 1 puts b after a and c, although b stands between them in the tree.
  FocusHandle b = FocusHandle().tab_stop(true).tab_index(1);
  FocusHandle c = FocusHandle().tab_stop(true);
  FocusHandle plain;   // focusable, not a tab stop
  FocusHandle trap;    // a scope holding d1, d2, d3
  FocusHandle d1 = FocusHandle().tab_stop(true), d2 = FocusHandle().tab_stop(true), d3 = FocusHandle().tab_stop(true);

  // Leaving c out models an element that is no longer drawn while its handle is still alive, which
  // is different from a handle that has died.
  void build(bool with_trap = true, bool with_c = true) {
    DispatchTree d;
    d.push("root");
    d.push("a"); d.track_focus(a); d.pop();
    d.push("b"); d.track_focus(b); d.pop();
    if (with_c) { d.push("c"); d.track_focus(c); d.pop(); }
    d.push("plain"); d.track_focus(plain); d.pop();
    if (with_trap) {
      // d1, d2 and d3 are pushed before the trap is popped, so they are its descendants. Passing
      // trap as a scope limits traversal to them.
      d.push("trap"); d.track_focus(trap);
      d.push("d1"); d.track_focus(d1); d.pop();
      d.push("d2"); d.track_focus(d2); d.pop();
      d.push("d3"); d.track_focus(d3); d.pop();
      d.pop();
    }
    d.pop();
    w.set_tree(std::move(d));
  }
};

TEST(Focus, TabOrderWrapsBothWays) {
  TraversalFixture f;
  // The trap is left out because d1, d2 and d3 are tab stops too and would join the cycle.
  f.build(false);
  // Tab index 0 first in tree order (a, c), then b.
  std::vector<uint64_t> seen;
  // Four steps over three stops: with nothing focused the first step lands on a, then come c and
  // b, and the fourth wraps to a.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(f.w.focus_next());
    seen.push_back(f.w.focused()->id());
  }
  EXPECT_EQ(seen, (std::vector<uint64_t>{f.a.id(), f.c.id(), f.b.id(), f.a.id()}));
  // Going back from a, the first stop, wraps to b, the last.
  ASSERT_TRUE(f.w.focus_prev());
  EXPECT_TRUE(f.w.is_focused(f.b));
}

TEST(Focus, TrappedCycleStaysInside) {
  TraversalFixture f;
  f.build();
  f.w.focus(f.d1);
  f.w.focus_next(f.trap);
  EXPECT_TRUE(f.w.is_focused(f.d2));
  f.w.focus_next(f.trap);
  // The focus was on d2, so two steps go to d3 and then wrap to d1 without reaching a, b or c.
  f.w.focus_next(f.trap);
  EXPECT_TRUE(f.w.is_focused(f.d1)) << "1 → 2 → 3 → 1";
  f.w.focus_prev(f.trap);
  EXPECT_TRUE(f.w.is_focused(f.d3));
  EXPECT_TRUE(f.w.contains_focused(f.trap));
  EXPECT_FALSE(f.w.is_focused(f.trap));
  // plain has no children and is no tab stop itself, so the scope offers nothing to move to.
  EXPECT_FALSE(f.w.focus_next(f.plain)) << "an empty scope has no stop; the focus stays";
  EXPECT_TRUE(f.w.is_focused(f.d3));
}

TEST(Focus, EventsComeAtDeliveryInOrder) {
  TraversalFixture f;
  f.build();
  std::vector<std::string> log;
  // The returned values must be kept for as long as the listeners are wanted. Resetting t2 further
  // down is what ends the blur listener.
  auto t1 = f.w.on_focus(f.d1, [&](App&) { log.push_back("focus d1"); });
  auto t2 = f.w.on_blur(f.d1, [&](App&) { log.push_back("blur d1"); });
  auto t3 = f.w.on_focus_in(f.trap, [&](App&) { log.push_back("in trap"); });
  auto t4 = f.w.on_focus_out(f.trap, [&](std::optional<FocusHandle> to, App&) {
    log.push_back(to && *to == f.a ? "out trap to a" : "out trap");
  });
  auto t5 = f.w.on_focus(f.trap, [&](App&) { log.push_back("focus trap"); });
  f.w.focus(f.d1);
  EXPECT_TRUE(f.w.is_focused(f.d1)) << "queries see the change at once";
  EXPECT_TRUE(log.empty()) << "events wait for the flush";
  f.w.deliver(f.t.app());
  // Listeners for focus on trap and for focus entering it are separate: focusing d1 calls the
  // second kind only, so "focus trap" is missing.
  EXPECT_EQ(log, (std::vector<std::string>{"focus d1", "in trap"})) << "a descendant's focus is no focus of the scope";
  log.clear();
  // Two changes are queued before one deliver, d1 to d2 and d2 to a. The first gives the blur of
  // d1, the second the exit from the trap with a as the new focus.
  f.w.focus(f.d2);  // inside the scope: no in or out
  f.w.focus(f.a);
  f.w.deliver(f.t.app());
  EXPECT_EQ(log, (std::vector<std::string>{"blur d1", "out trap to a"}));
  log.clear();
  t2.reset();  // a dropped listener hears nothing
  // The focus starts and ends on a, yet the visit to d1 is still reported. Queued changes are
  // delivered one by one, not reduced to their net effect.
  f.w.focus(f.d1);
  f.w.focus(f.a);
  f.w.deliver(f.t.app());
  EXPECT_EQ(log, (std::vector<std::string>{"focus d1", "in trap", "out trap to a"}));
}

TEST(Focus, LostListenersRunInRegistrationOrderAndTheLastWins) {
  TraversalFixture f;
  f.build(true, true);
  f.w.focus(f.c);
  std::vector<std::string> log;
  // Each listener moves the focus itself. Both run, so the later call, to d1, is the one that
  // stands.
  auto root = f.w.on_focus_lost([&](App&) {
    log.push_back("root");
    f.w.focus(f.a);
  });
  auto overlay = f.w.on_focus_lost([&](App&) {
    log.push_back("overlay");
    f.w.focus(f.d1);
  });
  // This deliver takes place while c is still in the tree, so it reports no loss. The log checked
  // below comes from the next one.
  f.w.deliver(f.t.app());
  f.build(true, false);  // c is no longer drawn
  f.w.deliver(f.t.app());
  EXPECT_EQ(log, (std::vector<std::string>{"root", "overlay"}));
  EXPECT_TRUE(f.w.is_focused(f.d1));
  log.clear();
  // The focus is now on d1, which this tree draws, so leaving c out again loses nothing.
  f.build(true, false);
  f.w.deliver(f.t.app());
  EXPECT_TRUE(log.empty()) << "the focused element is in the tree again";
}

TEST(Focus, AWeakHandleOfAVanishedElementReadsAsNone) {
  WeakFocusHandle weak;
  {
    // This is the one strong handle. When the block ends the weak one can no longer be upgraded.
    FocusHandle h;
    weak = h.downgrade();
    EXPECT_TRUE(weak.upgrade().has_value());
  }
  EXPECT_FALSE(weak.upgrade().has_value());
  WindowInput w;
  {
    FocusHandle h;
    w.focus(h);
    EXPECT_TRUE(w.focused().has_value());
  }
  EXPECT_FALSE(w.focused().has_value()) << "the window holds its focus weakly";
}

TEST(Focus, KeyContextFollowsAFocusChangeInTheSameFrame) {
  TestAppContext t;
  WindowInput w;
  FocusHandle menu, filter;
  DispatchTree d;
  d.push("root");
  d.set_key_context("office");
  d.push("menu");
  d.set_key_context("OrvMenu");
  d.track_focus(menu);
  d.push("filter");
  d.set_key_context("OrvInput");
  d.track_focus(filter);
  d.pop();
  d.pop();
  d.pop();
  w.set_tree(std::move(d));
  // The stack follows the path from the root to the focused element: office and OrvMenu here, with
  // OrvInput as a third entry once filter has the focus. No new tree is set between the two
  // queries.
  w.focus(menu);
  EXPECT_EQ(w.key_context().size(), 2u);
  w.focus(filter);
  auto stack = w.key_context();
  ASSERT_EQ(stack.size(), 3u);
  // Index 2 is the innermost element, as the outermost comes first. menu still contains the focus
  // because filter is nested in it.
  EXPECT_TRUE(stack[2].contains("OrvInput"));
  EXPECT_TRUE(w.contains_focused(menu));
}

}  // namespace
}  // namespace orv_gui
