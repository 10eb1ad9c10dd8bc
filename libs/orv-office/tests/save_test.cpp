// Saving over real files: the text lands exactly, and every way a save can fail gives its notice,
// keeps the typed text and never says saved; Save As through the panel; a kill during a save.
#include "lifecycle_fixture.hpp"

namespace orv_office::testing {
namespace {

TEST_F(OfficeLifecycle, ASaveWritesExactlyTheTypedText) {
  stdfs::path path = put("a.md", "old\n");
  TabId id = open_file(path);
  // The texts cover \r\n line ends, a byte order mark with a lone \r, and no text at all. The
  // empty one comes last, so the save must cut a file that had content down to nothing.
  for (std::string text : {std::string("line\r\nnext\r\n"), std::string("\xEF\xBB\xBF# title\rend"), std::string()}) {
    type(id, text);
    save(id);
    EXPECT_EQ(slurp(path), text);
    const OfficeTab& tab = *office().find_tab(id);
    EXPECT_EQ(tab.session.state(), orv_files::session::SessionState::Saved);
    // The expected fingerprint contains the text itself, so one left over from the save before
    // cannot pass.
    EXPECT_EQ(tab.fingerprint, "fp:" + text);
    // This map is keyed by the entity id of the tab's view and not by the TabId.
    EXPECT_EQ(d().saved_fingerprints.at(tab.view.entity_id()), "fp:" + text);
  }
  EXPECT_EQ(count_logged("office: saved " + path.string()), 3u);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(OfficeLifecycle, FailedSavesSayWhyKeepTheTextAndStopAutosaving) {
  // Each case makes its file with before, and break_it runs only after the text is typed, so
  // opening succeeds and just the save meets the trouble.
  struct Case {
    std::string name;
    std::function<stdfs::path()> before;  // makes the file, returns it
    std::function<void(const stdfs::path&)> break_it;
    std::string error;  // the end of the notice
    bool needs_mount = false;
  };
  const std::vector<Case> cases{
      {"a file system that went read-only", [&] { return put_on_small_disk("ro.md", "old"); },
       [&](const stdfs::path&) { ASSERT_EQ(::mount(nullptr, small_disk().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); },
       "read-only file system", true},
      {"a full disk", [&] { return put_on_small_disk("full.md", "old"); }, [](const stdfs::path&) {},
       "no space left on device", true},
      {"the folder removed under the document",
       [&] {
         // The folder is made first so that the file can be put into it; break_it later removes it
         // along with the file.
         stdfs::create_directories(dir / "docs" / "gone");
         return put("gone/a.md", "old");
       },
       [](const stdfs::path& p) { stdfs::remove_all(p.parent_path()); }, "no such file or directory"},
      {"another extension", [&] { return put("notes.txt", "old"); }, [](const stdfs::path&) {}, "cannot save .txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_mount && !can_mount) {
      // Decided in SetUp from what the machine lacks, before anything ran.
      continue;
    }
    stdfs::path path = c.before();
    TabId id = open_file(path);
    ASSERT_NE(office().find_tab(id), nullptr);
    // 256 * 1024 is 262144 bytes, four times the 64k given in the remount below, so the text
    // cannot fit. The other cases type 8 bytes, which keeps lack of space from being their reason
    // to fail.
    std::string typed(c.name == "a full disk" ? 256 * 1024 : 8, 'x');
    type(id, typed);
    c.break_it(path);
    size_t shown = toasts().size();
    save(id);
    ASSERT_EQ(toasts().size(), shown + 1);
    const std::string name = files::file_name_text(path);
    EXPECT_TRUE(toasts().back().text.starts_with(name + " did not save: ")) << toasts().back().text;
    EXPECT_NE(toasts().back().text.find(c.error), std::string::npos) << toasts().back().text;
    EXPECT_EQ(toasts().back().tone, orv_ui::shell::ToastTone::Danger);
    const OfficeTab& tab = *office().find_tab(id);
    EXPECT_EQ(text_of(id), typed);
    EXPECT_TRUE(tab.edited);
    EXPECT_EQ(tab.session.state(), orv_files::session::SessionState::SaveFailed);
    // Autosaving stops after a failure, while the edited mark and the typed text stay, so the user
    // can still save elsewhere.
    EXPECT_TRUE(tab.recovery.autosave.stopped);
    EXPECT_EQ(count_logged("office: saved " + path.string()), 0u);
    // Where the folder was removed there is no file to read. In the other cases the old text must
    // be whole, so a failed save may not have cut the file short first.
    if (stdfs::exists(path)) {
      EXPECT_EQ(slurp(path), "old");
    }
    close_quietly(id);
    // A remount without the read-only flag makes the disk writable again. The full disk case
    // follows the read-only one and has to create its file there.
    if (c.needs_mount) {
      ASSERT_EQ(::mount(nullptr, small_disk().c_str(), nullptr, MS_REMOUNT, "size=64k"), 0);
    }
  }
}

TEST_F(OfficeLifecycle, AnEngineCopyThatFailsSaysSoAndWritesNothing) {
  stdfs::path path = put("notes.markdown", "old");
  TabId id = open_file(path);
  type(id, "typed");
  // The error comes from the engine before any text reaches the disk, so the old file stays and
  // the notice carries the engine's message.
  fake(id).fail_writes(orv::Error(orv::ErrorKind::Other, "the copy did not write"));
  save(id);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text, "notes.markdown did not save: the copy did not write");
  EXPECT_EQ(slurp(path), "old");
  EXPECT_EQ(office().find_tab(id)->session.state(), orv_files::session::SessionState::SaveFailed);
  // If saving stayed set after a failure, the next save would wait for one that is no longer
  // running.
  EXPECT_FALSE(office().find_tab(id)->saving);
}

TEST_F(OfficeLifecycle, TypingDuringASaveForACloseSavesAndThenAsksAgain) {
  stdfs::path path = put("a.md", "old");
  TabId id = open_file(path);
  type(id, "first");
  {
    // Holding the worker lock keeps the save from finishing while more text is typed. The guard
    // ends with this block, and only then does draining let the save complete.
    WorkerLock::Guard held(office().worker_lock);
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { save_document(dd, id, CloseScope::Tab, *window, c); });
    cx.run_ready_foreground();
    type(id, "first and more");
  }
  cx.drain_until_idle();
  EXPECT_NE(office().find_tab(id), nullptr);
  // The save was asked for with "first" and completes once. The text typed since is not on disk,
  // so the tab stays open and the unsaved dialog asks again.
  EXPECT_EQ(count_logged("office: saved " + path.string()), 1u);
  EXPECT_TRUE(std::holds_alternative<UnsavedDialog>(office().dialog));
}

TEST_F(OfficeLifecycle, APlainSaveOverAnOutsideChangeAsksTheDiskNotTheUser) {
  stdfs::path path = put("a.md", "old");
  TabId id = open_file(path);
  type(id, "mine");
  // The outside text differs in length from the "old" that was opened, so the change does not
  // depend on file times alone.
  std::ofstream(path, std::ios::binary) << "theirs, longer";
  save(id);
  EXPECT_EQ(slurp(path), "theirs, longer");
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(office().dialog));
  const OfficeTab& tab = *office().find_tab(id);
  EXPECT_EQ(tab.session.state(), orv_files::session::SessionState::ExternalModified);
  EXPECT_TRUE(tab.recovery.autosave.stopped);
  EXPECT_EQ(text_of(id), "mine");
  // The save neither writes nor shows a notice. It sends exactly one request to check the disk,
  // and the typed text stays in the tab.
  EXPECT_EQ(asked_matching("check disk"), std::vector<std::string>{fmt::format("check disk {}", id)});
  EXPECT_EQ(count_logged(fmt::format("zivu: a save of tab {} met an outside change", id)), 1u);
}

TEST_F(OfficeLifecycle, KeepMineWritesOverTheOutsideChange) {
  stdfs::path path = put("a.md", "old");
  TabId id = open_file(path);
  type(id, "mine");
  std::ofstream(path, std::ios::binary) << "theirs";
  // write_document skips the check for outside changes that save_document makes, so it belongs
  // only after the choice to keep the tab's text.
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { write_document(dd, id, CloseScope::None, *window, c); });
  cx.drain_until_idle();
  EXPECT_EQ(slurp(path), "mine");
  EXPECT_EQ(office().find_tab(id)->session.state(), orv_files::session::SessionState::Saved);
}

TEST_F(OfficeLifecycle, ASecondSaveWaitsForTheRunningOneAndIsDroppedWithItsTab) {
  stdfs::path path = put("a.md", "old");
  for (bool close_between : {false, true}) {
    SCOPED_TRACE(close_between);
    TabId id = open_file(path);
    type(id, "one");
    // Both saves are asked for in one update, so the second arrives while the first is still
    // running and has to wait.
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) {
      save_document(dd, id, CloseScope::None, *window, c);
      save_document(dd, id, CloseScope::None, *window, c);
    });
    EXPECT_EQ(count_logged(fmt::format("office: a save of tab {} waits for the running one", id)), 1u);
    // The tab is closed before anything is drained. Neither the running save nor the waiting one
    // may then report success, which gives 0 saved lines against 2 when the tab stays open.
    if (close_between) act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { close_tab_now(dd, id, *window, c); });
    cx.drain_until_idle();
    EXPECT_EQ(count_logged("office: saved " + path.string()), close_between ? 0u : 2u);
    if (close_between) {
      EXPECT_EQ(count_logged(fmt::format("office: tab {} closed during its save", id)), 1u);
    } else {
      close_quietly(id);
    }
    // Both rounds save the same path, so the lines of the first would otherwise be counted in the
    // second.
    clear_lines();
  }
}

}  // namespace
}  // namespace orv_office::testing
