// Copy and paste through the real X clipboard: the editor program copies on an Xvfb display of
// the test's own and another program reads what it put there, or puts text there for the editor
// to paste. The editor is driven by its script probe and works in a HOME of its own.
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv/testing/x_display.hpp>

#include <orv/file_io.hpp>
#include <orv/process.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 60s;  // of hang time: a loaded 2-core machine starts Qt slowly

// The other program: orv-ui's clipboard probe, built with the project.
fs::path clipboard_probe() {
#ifdef ORV_UI_CLIPBOARD_PROBE
  return ORV_UI_CLIPBOARD_PROBE;
#else
  // The build tree mirrors the sources: the probe lies under libs/orv-ui beside apps/orv-zivu.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "libs" / "orv-ui" /
         "orv-ui-clipboard-probe";
#endif
}

class XClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.emplace();
    if (display_->missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display_->error().empty()) << display_->error();
    ASSERT_TRUE(fs::exists(clipboard_probe())) << "build orv-ui-clipboard-probe first: " << clipboard_probe();
    char tmpl[] = "/tmp/orv-zivu-xclip-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    end_editor();
    for (auto& c : others_) {
      (void)c.kill();
      (void)c.wait();
    }
    others_.clear();
    display_.reset();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  fs::path app_folder(const std::string& run) const { return root_ / run / "data" / "OrvOffice" / "orv-zivu"; }
  std::string log(const std::string& run) const { return orv::read_file(app_folder(run) / "orv.log").value_or(""); }

  // Starts the editor on `document` with a script of its own; each run has its own HOME, so no
  // run hands its files over to an earlier one.
  void start_editor(const std::string& run, const std::string& document, const std::vector<std::string>& script) {
    fs::path home = root_ / run;
    for (const char* d : {"home", "data", "run", "work"}) fs::create_directories(home / d);
    fs::permissions(home / "run", fs::perms::owner_all);
    std::ofstream(home / "work" / "doc.md", std::ios::binary) << document;
    std::string lines;
    for (const auto& l : script) lines += l + "\n";
    std::ofstream(home / "script.txt") << lines;
    auto c = orv::Command(ORV_ZIVU_EXE)
                 .args({"doc.md"})
                 .env("HOME", (home / "home").string())
                 .env("XDG_DATA_HOME", (home / "data").string())
                 .env("XDG_RUNTIME_DIR", (home / "run").string())
                 .env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "run" / "no-bus").string())
                 .env("DISPLAY", display_->name())
                 .env("QT_QPA_PLATFORM", "xcb")
                 .env_remove("WAYLAND_DISPLAY")
                 .env("ORV_NO_DIALOG", "1")
                 .env("ORV_GUI_SCRIPT", (home / "script.txt").string())
                 .env_remove("ORV_LOG")
                 .env_remove("ORV_SMOKE")
                 .env_remove("ORV_GUI_DUMP")
                 .env_remove("ORV_GUI_SHOT")
                 .current_dir(home / "work")
                 .stdout_to(orv::Stdio::Null)
                 .stderr_to(orv::Stdio::Null)
                 .spawn();
    ASSERT_TRUE(c.has_value()) << c.error().text();
    editor_.emplace(std::move(*c));
  }
  void end_editor() {
    if (!editor_) return;
    (void)editor_->kill();
    (void)editor_->wait();
    editor_.reset();
  }

  bool wait_for_log(const std::string& run, const std::string& text) const {
    const orv_gui::HangClock hang;
    while (!hang.past(kBound)) {
      if (log(run).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  orv::Command probe(std::vector<std::string> args) const {
    orv::Command c(clipboard_probe().string());
    c.args(std::move(args)).env("DISPLAY", display_->name()).env("QT_QPA_PLATFORM", "xcb").env_remove("WAYLAND_DISPLAY");
    return c;
  }

  // Reads with the other program until it prints `expected`; the editor may still be taking the
  // selection when the first read runs.
  std::string read_until(const std::string& what, const std::string& expected) const {
    orv_gui::HangClock hang;
    std::string last;
    while (!hang.past(kBound)) {
      auto out = probe({"read", what}).output();
      if (!out) return "the reader did not run: " + out.error().text();
      last = out->out;
      if (last.ends_with('\n')) last.pop_back();
      if (last == expected) return last;
    }
    return last;
  }

  // The other program puts `text` on the clipboard and keeps serving it.
  void copy_elsewhere(const std::string& text) {
    auto writer = probe({"copy", "text", text}).stdin_from(orv::Stdio::Pipe).stdout_to(orv::Stdio::Pipe).spawn();
    ASSERT_TRUE(writer) << writer.error().text();
    int out = writer->take_stdout();
    std::string line;
    for (char c; ::read(out, &c, 1) == 1 && c != '\n';) line += c;
    ::close(out);
    others_.push_back(std::move(*writer));
    ASSERT_EQ(line, "copied");
  }

  fs::path root_;
  std::optional<orv::testing::XDisplay> display_;
  std::optional<orv::Child> editor_;
  std::vector<orv::Child> others_;
};

const std::string kDocument = "# Notes\n\nSome **bold** 中文 and a [link](https://example.com/).\n";

TEST_F(XClipboard, EachCopyIsReadByAnotherProgram) {
  struct Case {
    const char* action;
    const char* line;  // the editor's log line once it wrote the clipboard
    std::vector<std::pair<std::string, std::string>> reads;  // what to read, what the reader prints
  };
  const std::string body =
      "<h1 id=\"h-0\">Notes</h1><p>Some <strong>bold</strong> 中文 and a <a href=\"https://example.com/\">link</a>.</p>";
  const Case cases[] = {
      {"zivu::CopyMarkdown", "bytes copied as Markdown", {{"text", "text " + kDocument}, {"html", "none"}}},
      {"zivu::CopyHtml", "bytes copied as HTML code", {{"text", "text " + body}, {"html", "none"}}},
      {"zivu::CopyPlain", "bytes copied as plain text", {{"text", "text Notes\n\nSome bold 中文 and a link.\n"}}},
      // Rich text: the HTML for programs that take it, the exact source for those that do not.
      {"zivu::CopyRich", "clipboard: wrote html", {{"html", "html " + body}, {"text", "text " + kDocument}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    start_editor("copy", kDocument, {"wait-for zivu-view", std::string("action ") + c.action});
    ASSERT_TRUE(wait_for_log("copy", c.line)) << log("copy");
    for (const auto& [what, read] : c.reads) EXPECT_EQ(read_until(what, read), read);
    end_editor();
    fs::remove_all(root_ / "copy");
  }
}

TEST_F(XClipboard, PastedTextGoesInUnchanged) {
  // Another program's text with Markdown markers; the editor pastes it as it is at the caret of
  // its source editor and copies the whole document back as Markdown.
  copy_elsewhere("pasted *not emphasis* <b>\n");
  start_editor("paste", "kept\n",
               {"wait-for zivu-view", "action zivu::SourceMode", "action zivu::PastePlain", "action zivu::CopyMarkdown"});
  ASSERT_TRUE(wait_for_log("paste", "bytes copied as Markdown")) << log("paste");
  const std::string expected = "text pasted *not emphasis* <b>\nkept\n";
  EXPECT_EQ(read_until("text", expected), expected);
}

}  // namespace
