// The script's waits and its close request on a test window: a wait lasts across turns of the
// loop until the frame shows what it waits for, a close goes through the window's should-close
// hook, and what can never come true fails with the command's line.
#include "script_fixture.hpp"

namespace orv_gui {
namespace {

using testing::ScriptFixture;

struct ScriptWaitTest : ScriptFixture {
  bool late = false;
  int asked = 0;

  void SetUp() override {
    ScriptFixture::SetUp();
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
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"wait-for late", "script line 1: no element with id late"},
      {"wait-gone button", "script line 1: the element button stays"},
      {"wait-text button ready", "script line 1: no element with id button holds ready"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_off_loop(c.line), c.error) << c.line;
  EXPECT_EQ(failure_off_loop("wait-for button\nwait-text button pre\nwait-gone late\n"), "");
}

}  // namespace
}  // namespace orv_gui
