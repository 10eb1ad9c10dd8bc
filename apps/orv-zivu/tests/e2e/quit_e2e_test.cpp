// Quitting the editor and closing its window with unsaved text: the question names the document
// and each of its answers does what it says (Save writes the text and ends the program, Don't
// Save ends it and leaves the file, Cancel keeps the window and the text); a desktop close takes
// the same road, from the script's close request and from the window manager of an X server.
#include "editor_run.hpp"
#include <orv/testing/x_display.hpp>

namespace orv_zivu::e2e {
namespace {

constexpr std::string_view kQuitNotes = "# Notes\n\nSome text.\n";
constexpr std::string_view kTyped = "Unsaved words.";

struct Answer {
  const char* button;
  bool saved;
  bool stays;  // the window stays open after the answer
};

constexpr Answer kAnswers[] = {
    {"office-unsaved-save", true, false},
    {"office-unsaved-discard", false, false},
    {"office-dialog-cancel", false, true},
};

// After the answer: a window that stays still shows the typed text as unsaved, and the script
// ends it; otherwise the program ends by itself when its window goes.
std::string after_answer(const Answer& a) {
  if (!a.stays) return "";
  return "wait-gone office-unsaved\n"
         "wait-text zivu-state Edited\n"
         "quit\n";
}

class QuitE2e : public EditorRun {
 protected:
  void answer_each(const std::string& ask) {
    const fs::path file = work() / "notes.md";
    for (const Answer& a : kAnswers) {
      SCOPED_TRACE(std::string(ask) + " then " + a.button);
      fs::remove_all(app_folder());
      write_text(file, kQuitNotes);
      Ran r = run(type_at_end(kTyped) + ask +
                      "wait-text office-unsaved notes.md\n"
                      "click " + a.button + "\n" + after_answer(a),
                  {"notes.md"});
      ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
      EXPECT_EQ(file_text(file), a.saved ? std::string(kQuitNotes) + std::string(kTyped) : std::string(kQuitNotes));
    }
  }
};

TEST_F(QuitE2e, TheQuitCommandAsksAndEachAnswerHolds) { answer_each("key secondary-q\n"); }

TEST_F(QuitE2e, ADesktopCloseRequestAsksTheSame) { answer_each("close\n"); }

// The window manager's own close: openbox on a private X server closes the focused window on
// alt-F4 by asking it to close, as every desktop does.
TEST_F(QuitE2e, TheWindowManagersCloseAsksTheSame) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  const orv::testing::XDisplay xvfb("1600x1000x24");
  ASSERT_TRUE(xvfb.error().empty()) << xvfb.error();
  const std::string display = xvfb.name();
  HeldChildren held;
  auto x_tool = [&](std::vector<std::string> args) { return xvfb.tool(std::move(args)); };

  write_text(root() / "openbox.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
</openbox_config>
)");
  ASSERT_TRUE(start_window_manager(display, held, root() / "openbox.xml"));

  const fs::path file = work() / "notes.md";
  write_text(file, kQuitNotes);
  const fs::path cue = root() / "typed.json";
  auto editor = program(type_at_end(kTyped) + "dump " + cue.string() + "\n" +
                            "wait-text office-unsaved notes.md\n"
                            "click office-unsaved-save\n",
                        {"notes.md"}, display)
                    .stdout_to(orv::Stdio::Null)
                    .stderr_to(orv::Stdio::Null)
                    .spawn();
  ASSERT_TRUE(editor.has_value()) << editor.error().text();
  held.push_back(std::move(*editor));
  orv::Child& app = held.back();
  // The text is typed and the window manager has given the window the focus: its key reaches it.
  std::string id;
  ASSERT_TRUE(wait_until([&] {
    if (!fs::exists(cue)) return false;
    id = x_tool({"xdotool", "search", "--onlyvisible", "--name", "^OrvZivu$"});
    return !id.empty() && x_tool({"xdotool", "getactivewindow"}) == id;
  })) << log();
  auto pressed = orv::Command("xdotool").args({"key", "alt+F4"}).env("DISPLAY", display).status();
  ASSERT_TRUE(pressed && pressed->success());
  auto status = finish(app);
  ASSERT_TRUE(status.has_value()) << status.error().text() << "\n" << log();
  EXPECT_TRUE(status->status.success()) << status->status.text() << "\n" << log();
  EXPECT_EQ(file_text(file), std::string(kQuitNotes) + std::string(kTyped));
}

}  // namespace
}  // namespace orv_zivu::e2e
