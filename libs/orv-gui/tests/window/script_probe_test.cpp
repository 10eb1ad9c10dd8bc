// The script probe's reader and runner, and the window-operation rules that have no window.
#include <orv_gui/window/script.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_ops.hpp>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace orv_gui {
namespace {

// Checks script parsing and running without opening a window. `parse_script` turns a text into
// commands, `run_script` plays them on a target, and the target here writes each call down as one
// line of text, so a test compares a whole run with a list of strings. The calls pass through one
// helper that can also be told to fail, which shows how the runner reports an error and where it
// stops. A last test checks the decoration rules and the recording window operations by the same
// method, comparing logged strings.
struct Recorder : ScriptTarget {
  std::vector<std::string> calls;
  // A prefix of the recorded form, not of the script line: "click missing" matches the call "click
  // missing 1". Empty means that no call fails.
  std::string fail_on;
  orv::Result<void> rec(std::string s) {
    // The emptiness check is needed because every string starts with the empty one, so without it
    // each call would fail. A failing call returns before the push and leaves no entry in `calls`.
    if (!fail_on.empty() && s.starts_with(fail_on)) return orv::fail(orv::ErrorKind::NotFound, "no element {}", s);
    calls.push_back(std::move(s));
    return {};
  }
  orv::Result<void> key(std::string_view k) override { return rec("key " + std::string(k)); }
  orv::Result<void> key_down(std::string_view k) override { return rec("key-down " + std::string(k)); }
  orv::Result<void> key_up(std::string_view k) override { return rec("key-up " + std::string(k)); }
  orv::Result<void> hover(std::string_view id) override { return rec("hover " + std::string(id)); }
  orv::Result<void> drop_files(std::string_view id, const std::vector<std::string>& paths) override {
    // Paths are joined with commas, so the expected text shows where one path ends: `/a.md /b.png`
    // is recorded as `/a.md,/b.png`.
    return rec(fmt::format("drop-files {} {}", id, fmt::join(paths, ",")));
  }
  orv::Result<void> drop_files_at(std::string_view id, float dx, float dy, const std::vector<std::string>& paths) override {
    return rec(fmt::format("drop-files-at {} {} {} {}", id, dx, dy, fmt::join(paths, ",")));
  }
  orv::Result<void> paste(std::string_view t) override { return rec("paste " + std::string(t)); }
  orv::Result<void> type_text(std::string_view t) override { return rec("type " + std::string(t)); }
  // The count is always written, even when the script leaves it out, so `click a` is recorded as
  // `click a 1`.
  orv::Result<void> click(std::string_view id, uint32_t n) override { return rec(fmt::format("click {} {}", id, n)); }
  orv::Result<void> right_click(std::string_view id) override { return rec("right-click " + std::string(id)); }
  orv::Result<void> scroll_to(std::string_view id, std::string_view target) override {
    return rec(fmt::format("scroll-to {} {}", id, target));
  }
  orv::Result<void> drag(std::string_view a, std::string_view b, uint32_t n) override {
    return rec(fmt::format("drag {} {} {}", a, b, n));
  }
  orv::Result<void> scroll(std::string_view id, float dx, float dy, bool lines) override {
    return rec(fmt::format("scroll {} {} {} {}", id, dx, dy, lines ? "lines" : "pixels"));
  }
  orv::Result<void> ime_mark(std::string_view t) override { return rec("ime-mark " + std::string(t)); }
  orv::Result<void> ime_commit(std::string_view t) override { return rec("ime-commit " + std::string(t)); }
  orv::Result<void> ime_cancel() override { return rec("ime-cancel"); }
  orv::Result<void> action(std::string_view n) override { return rec("action " + std::string(n)); }
  orv::Result<void> focus(std::string_view id) override { return rec("focus " + std::string(id)); }
  orv::Result<void> advance(uint32_t ms) override { return rec(fmt::format("advance {}", ms)); }
  orv::Result<void> wait_parked() override { return rec("wait-parked"); }
  orv::Result<void> dump(std::string_view p) override { return rec("dump " + std::string(p)); }
  orv::Result<void> shot(std::string_view p) override { return rec("shot " + std::string(p)); }
  orv::Result<void> quit() override { return rec("quit"); }
  // Serves wait-for, wait-text and wait-gone alike. The look is recorded first, with " for " and
  // the text only when there is one, so the log shows how often the runner asked.
  orv::Result<bool> has_element(std::string_view id, std::string_view text) override {
    ORV_TRY(rec(fmt::format("look {}{}{}", id, text.empty() ? "" : " for ", text)));
    // Only the id "absent" is reported as not there, and the text plays no part in the answer.
    // Each wait in the script below is therefore met at its first look and leaves a single entry.
    return std::string_view(id) != "absent";
  }
  orv::Result<void> close() override { return rec("close"); }
  orv::Result<void> wait_shown() override { return rec("wait-shown"); }
};

TEST(Script, ReadsEveryCommandAndRunsInOrder) {
  // The odd spacing is deliberate: double spaces inside a pasted, typed or awaited text must
  // survive, while those before the id and before the text of wait-text are dropped. The comment
  // and the blank line yield no call, and the "\r" after the click count must not spoil the
  // number.
  auto cmds = parse_script(
      "# a comment\n"
      "key secondary-k secondary-s\n"
      "key-down shift-a\n"
      "key-up shift-a\n"
      "hover chip-1\n"
      "drop-files editor /a.md /b.png\n"
      "drop-files-at view>block:1 4 -2.5 /c.png\n"
      "paste two  words\n"
      "type hello  world\n"
      "\n"
      "click zivu-export-go 2\r\n"
      "right-click view>block:0\n"
      "drag tab-1 tab-3\n"
      "scroll editor-rows 0 -3\n"
      "scroll editor-rows 0 120 pixels\n"
      "scroll-to menu-bar/panel-0 menu-bar/panel-0>row:30\n"
      "ime-mark ni\n"
      "ime-commit 你\n"
      "ime-cancel\n"
      "action office::Save\n"
      "focus search\n"
      "advance 530\n"
      "wait-parked\n"
      "dump /tmp/d.json\n"
      "shot /tmp/s.png\n"
      "wait-parked 60\n"
      "wait-for office-unsaved\n"
      "wait-text  tab-0   notes  draft.md\n"
      "wait-gone absent\n"
      "wait-shown\n"
      "close\n"
      "quit");
  ASSERT_TRUE(cmds) << cmds.error().text();
  Recorder r;
  ASSERT_TRUE(run_script(*cmds, r));
  // The list differs from the script where the reader fills in or splits: one key line with two
  // keystrokes becomes two calls, a drag without a count gets 8, and a scroll without a unit
  // counts in lines. Both wait-parked lines look the same here because the target's method takes
  // no limit.
  EXPECT_EQ(r.calls, (std::vector<std::string>{
                         "key secondary-k", "key secondary-s", "key-down shift-a", "key-up shift-a", "hover chip-1",
                         "drop-files editor /a.md,/b.png", "drop-files-at view>block:1 4 -2.5 /c.png", "paste two  words", "type hello  world", "click zivu-export-go 2", "right-click view>block:0",
                         "drag tab-1 tab-3 8", "scroll editor-rows 0 -3 lines", "scroll editor-rows 0 120 pixels",
                         "scroll-to menu-bar/panel-0 menu-bar/panel-0>row:30",
                         "ime-mark ni", "ime-commit 你", "ime-cancel", "action office::Save", "focus search",
                         "advance 530", "wait-parked", "dump /tmp/d.json", "shot /tmp/s.png", "wait-parked", "look office-unsaved",
                         "look tab-0 for notes  draft.md", "look absent", "wait-shown", "close", "quit"}));
  // A long wait names its own limit; without one it keeps the default.
  EXPECT_EQ(parse_script("wait-parked 60")->front().ms, 60000u);
  EXPECT_EQ(parse_script("wait-parked")->front().ms, 0u);
}

TEST(Script, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"quit\njump 3", "script line 2: unknown command jump"},
      {"key secondary-shoft", "script line 1: bad keystroke secondary-shoft: unknown key shoft"},
      {"advance soon", "script line 1: bad milliseconds soon"},
      {"click", "script line 1: click takes 1 to 2 words"},
      {"right-click a 2", "script line 1: right-click takes 1 to 1 words"},
      {"scroll-to a", "script line 1: scroll-to takes 2 to 2 words"},
      {"scroll a 0 1 inches", "script line 1: bad scroll unit inches"},
      {"key-up ctrl-a ctrl-b", "script line 1: key-up takes 1 to 1 words"},
      {"key-down hyper-a", "script line 1: bad keystroke hyper-a: unknown modifier hyper"},
      {"drop-files editor", "script line 1: drop-files takes an id and at least one path"},
      {"drop-files-at editor 4 2", "script line 1: drop-files-at takes an id, a place and at least one path"},
      {"drop-files-at editor left 2 /a.png", "script line 1: bad drop place left 2"},
      {"wait-for", "script line 1: wait-for takes 1 to 1 words"},
      {"wait-gone a b", "script line 1: wait-gone takes 1 to 1 words"},
      {"wait-text tab-0", "script line 1: wait-text takes an id and a text"},
      {"close now", "script line 1: close takes 0 to 0 words"},
      {"wait-shown 3", "script line 1: wait-shown takes 0 to 0 words"},
      {"wait-parked 0", "script line 1: bad seconds 0"},
      {"wait-parked soon", "script line 1: bad seconds soon"},
  };
  for (const auto& c : cases) {
    auto r = parse_script(c.text);
    // Stops the test at a text that parses by mistake, since the next line reads an error that
    // only a failed result holds.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error);
  }
  // From here on the failure comes from the target while running: all three lines parse, and the
  // runner puts the line number before the target's own message.
  auto cmds = parse_script("click a\nclick missing\nquit");
  ASSERT_TRUE(cmds);
  Recorder rec;
  rec.fail_on = "click missing";
  auto run = run_script(*cmds, rec);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().text(), "script line 2: no element click missing 1");
  // The failed click is not recorded, and neither is the quit after it, which was never reached.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"click a 1"})) << "the run ends at the failure";
}

TEST(WindowOps, TilingAndControlsFollowTheRule) {
  EXPECT_EQ(decorations_for(false, WindowMode::Maximized), Decorations{}) << "server decorations: no tiling, no inset";
  EXPECT_EQ(decorations_for(true, WindowMode::Windowed).tiling, Tiling{});
  // Maximized and fullscreen windows count as tiled on all four sides, whereas a windowed one has
  // the default tiling.
  EXPECT_EQ(decorations_for(true, WindowMode::Maximized).tiling, (Tiling{true, true, true, true}));
  EXPECT_EQ(decorations_for(true, WindowMode::Fullscreen).tiling, (Tiling{true, true, true, true}));
  RecordingWindowOps ops;
  EXPECT_EQ(ops.controls(), (WindowControls{true, true, true}));
  ops.start_resize(ResizeEdge::TopLeft);
  ops.set_client_inset(12.5f);
  ops.zoom();
  // The query through `controls()` leaves no entry; the three operations are logged in call order,
  // with their arguments as text.
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"start_resize TopLeft", "inset 12.5", "zoom"}));
}

}  // namespace
}  // namespace orv_gui
