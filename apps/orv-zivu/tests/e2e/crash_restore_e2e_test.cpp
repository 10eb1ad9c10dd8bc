// The session across runs of the real program, driven through the script probe: typed text in a
// saved file and in a new document survives a kill, a clean quit leaves nothing to recover, and a
// lock left by a process number that now belongs to another program still counts as a crash.
#include "editor_run.hpp"

namespace orv_zivu::e2e {
namespace {

// Types at the end of the front tab, then goes back to the visual mode, whose frame shows the text.
std::string type_and_show(std::string_view text) {
  return type_at_end(text) + "action zivu::ToggleSource\nwait-parked\n";
}

class CrashRestoreE2e : public EditorRun {
 protected:
  void TearDown() override {
    if (running_) {
      (void)running_->kill();
      (void)running_->wait();
    }
    EditorRun::TearDown();
  }
  std::string dumped(std::string_view name) const { return file_text(root() / fmt::format("{}.json", name)); }

  std::optional<orv::Child> running_;
};

TEST_F(CrashRestoreE2e, TextTypedInTwoTabsComesBackAfterAKill) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n");
  auto first = program(type_and_show("typed in the file") +
                           "action office::New\n"
                           "wait-text office-tabs Untitled 1\n"
                           "wait-parked\n" +
                           type_and_show("typed in the new one"),
                       {"notes.md"})
                   .stdout_to(orv::Stdio::Null)
                   .stderr_to(orv::Stdio::Null)
                   .spawn();
  ASSERT_TRUE(first.has_value()) << first.error().text();
  running_.emplace(std::move(*first));
  // The file's tab saves itself a moment after the typing stops; the new document has no file,
  // so its text waits in a recovery point, written at the next keeping.
  ASSERT_TRUE(wait_until([&] { return file_text(file) == "# Notes\ntyped in the file"; })) << file_text(file) << "\n"
                                                                                           << log();
  ASSERT_TRUE(wait_until([&] { return some_point_holds(app_folder() / "recovery", "typed in the new one"); })) << log();
  ASSERT_TRUE(running_->kill().has_value());
  (void)running_->wait();
  running_.reset();

  // The restored text shows in the new document's tab; the file's tab shows the file's text.
  Ran second = run(
      "wait-text office-tabs notes.md\n"
      "wait-text office-tabs Untitled\n"
      // The tab whose reopening ends last is in front, so the new document is picked first.
      "click editor-tab-1\n"
      "wait-text zivu-document typed in the new one\n" +
          dump_line("restored") +
          "click editor-tab-0\n"
          "wait-text zivu-document typed in the file\n" +
          dump_line("file") + "quit\n",
      {});
  ASSERT_TRUE(second.status.success()) << second.status.text() << "\n" << second.err << "\n" << second.log;
  EXPECT_NE(second.log.find("zivu: the last session ended Crashed"), std::string::npos) << second.log;
  EXPECT_NE(second.log.find("unsaved text from "), std::string::npos) << second.log;
  EXPECT_NE(dumped("restored").find("typed in the new one"), std::string::npos) << dumped("restored");
  EXPECT_NE(dumped("file").find("typed in the file"), std::string::npos) << dumped("file");
}

TEST_F(CrashRestoreE2e, ACleanQuitLeavesNoLockAndNoPoints) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n");
  Ran r = run(type_and_show("more") +
                  "wait-text zivu-state Saved\n"
                  "action office::Quit\n",
              {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  EXPECT_EQ(file_text(file), "# Notes\nmore");
  EXPECT_FALSE(fs::exists(app_folder() / "session.lock")) << r.log;
  EXPECT_FALSE(fs::exists(app_folder() / "recovery")) << r.log;
  // The tabs open when the quit began are listed for the next start.
  EXPECT_NE(file_text(app_folder() / "session.json").find(file.string()), std::string::npos);
}

TEST_F(CrashRestoreE2e, ALockOfAProcessNumberNowHeldByAnotherProgramIsACrash) {
  // The number in the lock belongs to a live process, but of another program.
  auto other = orv::Command("/bin/sleep").arg("120").spawn();
  ASSERT_TRUE(other.has_value()) << other.error().text();
  write_text(app_folder() / "session.lock", fmt::format("open {}", other->pid()));
  write_text(app_folder() / "session.json",
             R"({"tabs":[{"path":null,"name":"Untitled 1","mode":"visual","place":null,"slot":"1-1"}]})");
  write_text(app_folder() / "recovery" / "1-1" / "points" / "1765000000000000000.bin", "kept by hand");
  Ran r = run("wait-text office-tabs Untitled\nwait-text zivu-document kept by hand\n" + dump_line("restored") + "quit\n",
              {});
  (void)other->kill();
  (void)other->wait();
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  EXPECT_NE(r.log.find("zivu: the last session ended Crashed"), std::string::npos) << r.log;
  EXPECT_NE(dumped("restored").find("kept by hand"), std::string::npos) << dumped("restored");
}

}  // namespace
}  // namespace orv_zivu::e2e
