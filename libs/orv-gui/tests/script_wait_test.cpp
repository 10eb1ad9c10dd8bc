// The script's waits and its close request on a test window: a wait lasts across turns of the
// loop until the frame shows what it waits for, a close goes through the window's should-close
// hook, and what can never come true fails with the command's line.
#include "element_fixture.hpp"

#include <orv_gui/window/window_script.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

struct ScriptWaitTest : ElementFixture {
  bool late = false;
  int asked = 0;

  void SetUp() override {
    ElementFixture::SetUp();
    content = [this](Window&, App&) -> AnyElement {
      std::vector<AnyElement> children;
      if (late) children.push_back(div().id("late").child(text("ready  now")));
      else children.push_back(div().id("button").child(text("press")));
      if (asked > 0) children.push_back(div().id("asked"));
      return div().id("root").children(std::move(children));
    };
    window->set_should_close([this](Window&, App& app) {
      ++asked;
      root->update(app, [](testing::Scripted&, Context<testing::Scripted>& c) { c.notify(); });
      return asked > 1;  // the first request is answered no, as a question on screen would
    });
    draw();
  }

  // The element shows up only after several turns of the queue.
  void show_late_after(int hops) {
    if (hops == 0) {
      late = true;
      root->update(cx.app(), [](testing::Scripted&, Context<testing::Scripted>& c) { c.notify(); });
      return;
    }
    cx.app().state().scheduler->post([this, hops] { show_late_after(hops - 1); });
  }

  orv::Result<void> run(const char* text) {
    auto script = parse_script(text);
    EXPECT_TRUE(script) << script.error().text();
    std::optional<orv::Result<void>> end;
    run_window_script(*window, *script, [&](orv::Result<void> r, App&) { end = std::move(r); });
    cx.drain_until_idle();
    EXPECT_TRUE(end.has_value()) << "the script ended";
    return end.value_or(orv::fail(orv::ErrorKind::Other, "no end"));
  }
};

TEST_F(ScriptWaitTest, WaitsLastUntilTheFrameShowsTheElementAndCloseAsksTheWindow) {
  show_late_after(6);
  auto end = run(
      "wait-for late\n"
      "wait-gone button\n"
      "wait-text late ready  now\n"
      "close\n"
      "wait-for asked\n"
      "close\n");
  ASSERT_TRUE(end) << end.error().text();
  EXPECT_EQ(asked, 2) << "each close asked the hook";
  EXPECT_EQ(find_open_window(cx.app(), window->id()), nullptr) << "the second answer closed it";
}

TEST_F(ScriptWaitTest, WhatCannotComeTrueFailsWithItsLine) {
  // Once the window has gone there is nothing left to wait on.
  window->set_should_close({});
  auto gone = run("close\nwait-for button\n");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "script line 2: window not found");

  // A target off the loop looks once: the frame holds the element now or never.
  window = open(Size{400, 300});
  window->draw();
  WindowScriptTarget target(*window, &cx);
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"wait-for late", "script line 1: no element with id late"},
      {"wait-gone button", "script line 1: the element button stays"},
      {"wait-text button ready", "script line 1: no element with id button holds ready"},
  };
  for (const auto& c : cases) {
    auto script = parse_script(c.line);
    ASSERT_TRUE(script) << c.line;
    auto r = run_script(*script, target);
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(r.error().text(), c.error);
  }
  auto seen = parse_script("wait-for button\nwait-text button pre\nwait-gone late\n");
  ASSERT_TRUE(seen);
  EXPECT_TRUE(run_script(*seen, target));
}

}  // namespace
}  // namespace orv_gui
