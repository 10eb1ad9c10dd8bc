// The window root: the palette opened and closed by its key, a pick that runs or is refused and
// joins the recent group, a sibling that does not start, and produced files opened from a notice.
#include "shell_window.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv/file_io.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace orv_ui::test {
namespace {

namespace fs = std::filesystem;

class RootWindow : public ShellWindow {
 protected:
  void key(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    settle();
  }
  // Runs the frames and the background until `done` holds, or gives up after a generous while.
  template <typename F>
  bool settle_until(F done) {
    orv_gui::HangClock hang;
    while (!done() && !hang.past(std::chrono::seconds(20))) {
      settle();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& e : root_state().toaster.read(cx.app()).entries())
      if (!e.leaving) out.push_back(e.toast.title);
    return out;
  }
};

TEST_F(RootWindow, WithoutContentARootDrawsABareShellTitledWithTheApplication) {
  open(nullptr, false);
  const orv_gui::ElementRecord* title = window->last_frame().find("titlebar");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, "OrvZivu");
  EXPECT_NE(window->last_frame().find("menu-bar"), nullptr);
  EXPECT_NE(window->last_frame().find("toast-viewport"), nullptr);
}

TEST_F(RootWindow, ThePaletteKeyOpensAndThenClosesThePalette) {
  open(nullptr, false);
  key("secondary-shift-p");
  EXPECT_TRUE(root_state().palette_open);
  const orv_gui::ElementRecord* palette = window->last_frame().find("command-palette");
  ASSERT_NE(palette, nullptr);
  // The seven commands in table order with their keys as the menus show them, under "File".
  ASSERT_TRUE(palette->text.has_value());
  const std::string& text = *palette->text;
  size_t at = text.find("File");
  for (const char* part : {"New", "Ctrl+N", "Open…", "Save", "Ctrl+S", "Save As…", "Ctrl+Shift+S", "Rename…", "F2",
                           "Export…", "Ctrl+E", "Print…", "Ctrl+P"}) {
    size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " in " << text;
    at = found;
  }
  // The palette holds the focus; the second press sends Escape at the next frame.
  key("secondary-shift-p");
  settle();
  EXPECT_FALSE(root_state().palette_open);
  EXPECT_EQ(window->last_frame().find("command-palette"), nullptr);
}

TEST_F(RootWindow, APickIsRefusedWithoutADocumentOrRunsAndJoinsTheRecentGroup) {
  open(nullptr, false);
  key("secondary-shift-p");
  // Save is the third row; without a document it is refused with the notice.
  key("down");
  key("down");
  key("enter");
  EXPECT_FALSE(root_state().palette_open);
  EXPECT_EQ(count("command: file.save blocked: No open document"), 1u);
  EXPECT_EQ(notices(), std::vector<std::string>{"No open document"});
  EXPECT_TRUE(root_state().recent_commands.empty());

  // New runs: the action reaches the root's own listener and the pick records it once.
  key("secondary-shift-p");
  key("enter");
  EXPECT_EQ(count("command: file.new ran in OrvZivu"), 1u);
  EXPECT_EQ(root_state().recent_commands, std::vector<std::string>{"file.new"});
  key("secondary-shift-p");
  const orv_gui::ElementRecord* palette = window->last_frame().find("command-palette");
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->text->find("Recent") < palette->text->find("File")) << *palette->text;
}

TEST_F(RootWindow, ASiblingThatDoesNotStartIsLoggedAndShown) {
  open(nullptr, false);
  // Nothing of the suite lies beside the test program.
  ASSERT_TRUE(window->dispatch_action(commands::apps::OpenOrvTable{}));
  ASSERT_TRUE(settle_until([&] { return !notices().empty(); }));
  EXPECT_EQ(count("apps: OrvTable did not open: OrvTable is not installed"), 1u);
  EXPECT_EQ(notices(), std::vector<std::string>{"OrvTable did not open: OrvTable is not installed"});
  EXPECT_EQ(root_state().toaster.read(cx.app()).entries()[0].toast.tone, shell::ToastTone::Danger);
}

TEST_F(RootWindow, AProducedFileOpensFromItsNotice) {
  // A fake desktop opener that records what it was given.
  fs::path bin = root_ / "path";
  fs::create_directories(bin);
  fs::path record = root_ / "opened.txt";
  {
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\ncase \"$1\" in *.fail) echo 'no viewer for it' >&2; exit 3;; esac\n"
                                    << "echo \"$1\" > '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  struct PathOverride {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    explicit PathOverride(const fs::path& bin) { ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1); }
    ~PathOverride() { ::setenv("PATH", saved.c_str(), 1); }
  } path_override(bin);
  open(nullptr, true);
  auto open_from_notice = [&](const std::string& path) {
    // The notice before has left by then, so one "Open" is shown.
    cx.advance_clock(std::chrono::seconds(6));
    settle();
    root->update(cx.app(), [&](shell::Root& r, orv_gui::Context<shell::Root>& c) {
      shell::show_open_toast(r, std::make_shared<const std::string>("Exported"), shell::ToastTone::Success, path, c);
    });
    settle();
    const auto& entries = root_state().toaster.read(cx.app()).entries();
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(entries.back().toast.action.has_value());
    EXPECT_EQ(entries.back().toast.action->first, "Open");
    EXPECT_EQ(entries.back().toast.duration, orv_gui::Duration(std::chrono::seconds(5)));
    ASSERT_TRUE(input->click(orv_gui::PointerAt(fmt::format("toast-viewport/toast-{}/action", entries.back().id))));
    settle();
  };
  open_from_notice("/tmp/out.html");
  ASSERT_TRUE(settle_until([&] { return fs::exists(record); }));
  EXPECT_EQ(orv::read_file(record).value_or(""), "/tmp/out.html\n");

  open_from_notice("/tmp/out.fail");
  ASSERT_TRUE(settle_until([&] { return count("apps: the output did not open: ") == 1; }));
  EXPECT_EQ(count("apps: the output did not open: no viewer for it"), 1u);
  EXPECT_EQ(notices().back(), "The file did not open: no viewer for it");
}

TEST(OpenOutput, APdfGoesToOrvPdfWhenItIsInstalled) {
  char tmpl[] = "/tmp/orv-ui-open-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path tmp = tmpl;
  fs::path program = tmp / "bin/orv-zivu";
  fs::path record = tmp / "pdf.txt";
  fs::create_directories(program.parent_path());
  std::ofstream(tmp / "bin/orv-pdf") << "#!/bin/sh\necho \"$#:$1\" > '" << record.string() << ".part'; mv '"
                                     << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(tmp / "bin/orv-pdf", fs::perms::owner_all);
  ASSERT_TRUE(shell::open_output_for(program, tmp / "Report.PDF"));
  orv_gui::HangClock hang;
  while (!fs::exists(record) && !hang.past(std::chrono::seconds(20)))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(orv::read_file(record).value_or(""), "1:" + (tmp / "Report.PDF").string() + "\n");
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace orv_ui::test
