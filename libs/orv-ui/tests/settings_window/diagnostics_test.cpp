// The diagnostics section: what a report would hold and how each part is labelled, the export
// through the save panel with redaction on and off (the written file read back), the panel's
// other answers, and a destination that cannot be written.
#include "settings_window.hpp"

#include <orv_ui/settings_window/diagnostics.hpp>

namespace orv_ui::test {
namespace {

using settings_window::DiagnosticsPart;

// Drives the diagnostics section of a settings window and checks the report file it writes. A test
// puts its files on disk before the section opens, since the listing made then decides whether the
// export button is enabled. export_to queues the save panel's answer and presses the button, after
// which the written file, the status line, the recorded panels and the log lines are compared.
// USER gives redaction the login name these tests expect to see replaced, and XDG_CONFIG_HOME lets
// a test supply the folder list that the panel's starting folder comes from.
class DiagnosticsSection : public SettingsWindowTest {
 protected:
  fs::path log() const { return app_folder() / "orv.log"; }
  void SetUp() override {
    SettingsWindowTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("USER", "zed", 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    SettingsWindowTest::TearDown();
  }
  void open_diagnostics() {
    open();
    open_section("diagnostics");
  }
  std::string export_to(const fs::path& destination) {
    // click() runs the app until it is idle, so the panel is asked and answered inside that call.
    // The answer therefore has to be queued beforehand.
    desktop->push_answer(orv_gui::PanelAnswer::with_paths({destination.string()}));
    click("settings-export");
    // text_of records a test failure for an id that is not in the frame, so a missing status line
    // is turned into "" here.
    return shown("settings-export-status") ? text_of("settings-export-status") : "";
  }
  // The log text follows straight after the last line break, so an expected report is this header
  // plus the text.
  static constexpr std::string_view header = "OrvZivu 0.1.8 diagnostics\nsystem: linux x86_64\n\n===== orv.log =====\n";
};

TEST_F(DiagnosticsSection, WithoutALogThereIsNothingToExport) {
  open_diagnostics();
  EXPECT_EQ(text_of("settings-parts"), "Nothing to export yet");
  EXPECT_TRUE(disabled("settings-export"));
  // click() fails the test when the press finds no target, so the disabled button must still be on
  // screen. The empty panel list then shows that the press led nowhere.
  click("settings-export");
  EXPECT_TRUE(desktop->panels().empty());
}

TEST_F(DiagnosticsSection, TheListingComesBackBeforeTheExportCanStart) {
  write_file(log(), std::string(5000, 'x'));
  open();
  // The section is opened, but its listing has not come back yet.
  view().update(cx.app(), [](SettingsView& v, orv_gui::Context<SettingsView>& c) {
    // Setting the field directly shows the section without the click that open_section makes, so
    // no listing has arrived when the frame is drawn.
    v.section = "diagnostics";
    c.notify();
  });
  // This draws without draining the app's pending work. settle() would drain it and lose the
  // moment being tested.
  window->draw();
  EXPECT_FALSE(shown("settings-part:0"));
  EXPECT_TRUE(disabled("settings-export"));
  open_section("diagnostics");
  EXPECT_EQ(text_of("settings-part:0"), "This app's log · 5 KB");
  EXPECT_FALSE(disabled("settings-export"));
}

TEST_F(DiagnosticsSection, EachPartIsLabelledByItsFileAndItsSizeRoundedUp) {
  struct Case {
    std::string locale;
    DiagnosticsPart part;
    std::string label;
  };
  // A file named exactly orv.log is the app's log whatever its folder. Other names are crash
  // reports, even orv.log.1. Sizes round up: 1024 bytes give 1 KB, 1025 give 2 KB, and 0 stays 0
  // KB.
  const Case cases[] = {
      {"en-US", {"/a/orv-zivu/orv.log", 5000}, "This app's log · 5 KB"},
      {"en-US", {"/a/crash-1.txt", 0}, "Crash report crash-1.txt · 0 KB"},
      {"en-US", {"/a/orv.log", 1024}, "This app's log · 1 KB"},
      {"en-US", {"/a/orv.log.1", 1025}, "Crash report orv.log.1 · 2 KB"},
      {"zh-CN", {"/a/orv.log", 1}, "本应用的日志 · 1 KB"},
      {"zh-CN", {"/a/crash-2.txt", 2048}, "崩溃报告 crash-2.txt · 2 KB"},
  };
  for (const Case& c : cases) {
    // The label is worded from the catalogue installed at the time of the call, so each case
    // installs its own first.
    i18n::install_catalogue(c.locale, cx.app());
    EXPECT_EQ(settings_window::diagnostics_part_label(c.part, cx.app()), c.label);
  }
}

TEST_F(DiagnosticsSection, ARedactedExportHidesPathsAndNamesAndAnUnredactedOneKeepsThem) {
  write_file(root_ / "config" / "user-dirs.dirs", "# the desktop's folders\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  // The folder must exist as well as be named in the list, or the panel would start in the home
  // folder.
  fs::create_directories(root_ / "home" / "Papers");
  // The author's name in the shared settings is what the redacted export is to hide, besides the
  // login name.
  write_file(shared_file(), R"({"version": 1, "author": "Zed Shaw"})");
  const std::string text =
      "[t INFO orv_zivu] opened \"/home/zed/notes.md\" at last\n"
      "[t INFO orv_zivu] wrote /home/zed/out.html for Zed Shaw\n"
      "[t WARN orv_zivu] zed asked twice\n";
  write_file(log(), text);
  open_diagnostics();
  ASSERT_FALSE(disabled("settings-export"));
  EXPECT_TRUE(toggled("settings-redact"));

  const fs::path redacted = root_ / "out" / "redacted.txt";
  fs::create_directories(redacted.parent_path());
  EXPECT_EQ(export_to(redacted), fmt::format("Saved to {}", redacted.string()));
  ASSERT_EQ(desktop->panels().size(), 1u);
  EXPECT_TRUE(desktop->panels()[0].save);
  EXPECT_EQ(desktop->panels()[0].save_options.directory, (root_ / "home" / "Papers").string());
  EXPECT_EQ(desktop->panels()[0].save_options.suggested_name, "OrvZivu-diagnostics.txt");
  // A quoted path ends at its closing quote, so "at last" survives. An unquoted path may contain
  // spaces, so everything after /home/zed/out.html up to the line break goes with it, the name
  // included. The last line has no path and shows the login name replaced alone.
  EXPECT_EQ(read_file(redacted), std::string(header) +
                                     "[t INFO orv_zivu] opened \"<path>\" at last\n"
                                     "[t INFO orv_zivu] wrote <path>\n"
                                     "[t WARN orv_zivu] <user> asked twice\n");
  EXPECT_EQ(count("settings: diagnostics exported, redacted true"), 1u);

  click("settings-redact");
  EXPECT_FALSE(toggled("settings-redact"));
  EXPECT_TRUE(state().unredacted);
  const fs::path plain = root_ / "out" / "plain.txt";
  export_to(plain);
  // With redaction off the log must come through byte for byte, paths and names included.
  EXPECT_EQ(read_file(plain), std::string(header) + text);
  EXPECT_EQ(count("settings: diagnostics exported, redacted false"), 1u);

  // A new window offers redaction again.
  ASSERT_TRUE(window->simulate_close_request());
  cx.drain_until_idle();
  // The view is opened directly because open() would also load the settings again. attach() must
  // follow, since `window` and `input` still refer to the closed window.
  SettingsView::open(AppId::OrvZivu, cx.app());
  attach();
  open_section("diagnostics");
  // Both the choice to export unredacted and the status line end with the window they belong to.
  EXPECT_TRUE(toggled("settings-redact"));
  EXPECT_FALSE(shown("settings-export-status"));
}

TEST_F(DiagnosticsSection, AFullNameHoldingTheLoginNameBecomesOneUser) {
  // The full name contains the login name. Replacing "zed" first would break up "zed of zedland"
  // so that it no longer matched, which is why the whole name has to become a single <user>.
  write_file(shared_file(), R"({"version": 1, "author": "zed of zedland"})");
  write_file(log(), "by zed of zedland and zed\n");
  open_diagnostics();
  const fs::path out = root_ / "report.txt";
  export_to(out);
  EXPECT_EQ(read_file(out), std::string(header) + "by <user> and <user>\n");
}

TEST_F(DiagnosticsSection, ALogOverFourMebibytesGivesItsLastFourStartingAfterALineBreak) {
  std::string big;
  for (int i = 0; big.size() < 4 * 1024 * 1024 + 5000; ++i) big += fmt::format("line {:07}\n", i);
  write_file(log(), big);
  open_diagnostics();
  // The listing shows what the report will hold, not the file's size, which would round up to 4101
  // KB.
  EXPECT_EQ(text_of("settings-part:0"), "This app's log · 4096 KB");
  desktop->push_answer(orv_gui::PanelAnswer::with_paths({(root_ / "big.txt").string()}));
  // Redaction is switched off so that the report's tail can be compared with the log's own bytes.
  click("settings-redact");
  click("settings-export");
  const std::string report = read_file(root_ / "big.txt");
  // This has to stop the test, because substr throws when the report is shorter than the header.
  ASSERT_TRUE(report.starts_with(header));
  const std::string tail = report.substr(header.size());
  EXPECT_LE(tail.size(), 4u * 1024 * 1024);
  EXPECT_TRUE(tail.starts_with("line ")) << tail.substr(0, 20);
  EXPECT_TRUE(big.ends_with(tail));
}

TEST_F(DiagnosticsSection, OnlyASavedOrFailedExportChangesTheStatus) {
  write_file(log(), "a line\n");
  open_diagnostics();
  const fs::path out = root_ / "one.txt";
  // A successful export first puts a known status in place, which the answers below must leave
  // alone.
  ASSERT_EQ(export_to(out), fmt::format("Saved to {}", out.string()));

  struct Case {
    orv_gui::PanelAnswer answer;
    std::string log_line;
  };
  const Case cases[] = {
      {orv_gui::PanelAnswer::cancelled(), "settings: diagnostics export cancelled"},
      {orv_gui::PanelAnswer::failed("no portal"), "settings: the save panel failed: no portal"},
      {orv_gui::PanelAnswer::dropped(), "settings: the save panel failed: "},
  };
  for (const Case& c : cases) {
    desktop->push_answer(c.answer);
    click("settings-export");
    // The text for a dropped panel is also the beginning of the line logged for "no portal", so
    // the count is a lower bound.
    EXPECT_GE(count(c.log_line), 1u) << c.log_line;
    EXPECT_EQ(text_of("settings-export-status"), fmt::format("Saved to {}", out.string()));
  }

  // The parent folder is never created, so the destination cannot be opened. This failure, unlike
  // the panel's answers above, does replace the saved status.
  const fs::path nowhere = root_ / "missing-folder" / "report.txt";
  const std::string failed = export_to(nowhere);
  EXPECT_TRUE(failed.starts_with("Not exported: ")) << failed;
  EXPECT_NE(failed.find(nowhere.string()), std::string::npos);
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(DiagnosticsSection, AnUnreadableSharedFileStopsARedactedExportBeforeAnythingIsWritten) {
  write_file(log(), "a line\n");
  open_diagnostics();
  // The file is spoilt after the section has opened, so the export must read it when it runs.
  // Without it the author's name is unknown and cannot be hidden, so the export stops.
  write_file(shared_file(), "{ not json");
  const fs::path out = root_ / "report.txt";
  const std::string failed = export_to(out);
  EXPECT_TRUE(failed.starts_with("Not exported: ")) << failed;
  EXPECT_FALSE(fs::exists(out));
}

// The folder list names the documents folder; where it names none that is there, the desktop's
// rule gives the home folder, and only a home that is not there gives nothing.
TEST_F(DiagnosticsSection, TheDocumentsFolderComesFromTheUsersFolderListElseTheHome) {
  struct Case {
    std::optional<std::string> file;
    std::optional<fs::path> folder;
  };
  const fs::path home = root_ / "home";
  const fs::path elsewhere = root_ / "srv-docs";
  fs::create_directories(home / "Documents");
  fs::create_directories(elsewhere);
  // An entry counts when it names an existing folder, either below $HOME or by an absolute path. A
  // missing file, a missing entry, a folder that is gone and a relative path all fall back to the
  // home folder.
  const Case cases[] = {
      {std::nullopt, home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", home / "Documents"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"" + elsewhere.string() + "\"\n", elsewhere},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"Documents\"\n", home},
  };
  for (const Case& c : cases) {
    // Clearing the folder keeps one case's list from reaching the next, and gives the first case
    // no list at all.
    fs::remove_all(root_ / "config");
    if (c.file) write_file(root_ / "config" / "user-dirs.dirs", *c.file);
    EXPECT_EQ(settings_window::documents_folder(), c.folder) << c.file.value_or("(no file)");
  }
  ::setenv("HOME", (root_ / "no-home").c_str(), 1);
  write_file(root_ / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + elsewhere.string() + "\"\n");
  EXPECT_EQ(settings_window::documents_folder(), elsewhere) << "a named folder needs no home";
  // With the list gone and HOME pointing at a folder that does not exist, both sources fail.
  fs::remove_all(root_ / "config");
  EXPECT_EQ(settings_window::documents_folder(), std::nullopt);
}

}  // namespace
}  // namespace orv_ui::test
