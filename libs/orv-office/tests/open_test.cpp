// Opening documents: real files of every kind through the whole road, the same file twice, new
// documents and their numbers, where a failure leads, and results that come too late.
#include "office_fixture.hpp"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace orv_office::testing {
namespace {

namespace stdfs = std::filesystem;
using Tone = orv_ui::shell::ToastTone;

// Opens real files from a temporary directory of its own and checks what each open leaves behind:
// tabs, claims, toasts, log lines and the desk calls recorded in `asked`. `open` and `open_new`
// start the work, and a read's result arrives once the test context is drained or stepped. SetUp
// has to choose `work_root` before the base SetUp hands it to `Office::make`, and attaches the
// root afterwards so that failures can be shown. The stepped subclass halts between a read's start
// and its end to look at the state in the middle.
class OfficeOpen : public OfficeWindow {
 protected:
  explicit OfficeOpen(orv_gui::TestAppContext::Options options = {}) : OfficeWindow(options) {}
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart; the removal clears what
    // an earlier run with the same id may have left.
    dir = stdfs::temp_directory_path() / ("orv-office-open-" + std::to_string(::getpid()));
    stdfs::remove_all(dir);
    stdfs::create_directories(dir / "docs");
    work_root = dir / "app" / "work";
    OfficeWindow::SetUp();
    attach_root();
  }
  void TearDown() override {
    // The base goes first, so the desk and its office are dropped before the directory under them
    // is deleted.
    OfficeWindow::TearDown();
    stdfs::remove_all(dir);
  }
  // Writes the bytes as given, since binary mode leaves carriage returns and byte-order marks
  // alone, and replaces a file of the same name. The temporary stream closes at the end of its
  // statement, so the file is complete when the path is returned.
  stdfs::path put(const std::string& name, std::string_view bytes) {
    stdfs::path p = dir / "docs" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  void open(const stdfs::path& path, std::string password = "") {
    desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { open_path(d, path, password, *window, c); });
  }
  void open_new(const std::string& name) {
    desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { open_in_work_dir(d, name, *window, c); });
  }
  const TestDesk& d() { return desk->read(cx.app()); }
  // `at` throws when the tab's view did not come from `link_document`, so a wrong view fails the
  // test instead of reading as empty text.
  std::string linked_text(const OfficeTab& tab) { return d().linked.at(tab.view.entity_id()); }
  stdfs::path dir;
};

TEST_F(OfficeOpen, RealFilesOpenOrSayWhyAndAreNeverChanged) {
  struct Case {
    std::string name;
    std::function<stdfs::path()> make;
    std::optional<std::string> text;  // what the engine got, or none for a failure
    std::string error;                // the failure's text after the path
  };
  const std::string big_line(1000, 'x');
  // `make` runs inside the loop, so each file appears just before its open. For the invalid UTF-8
  // case, "ab" takes bytes 0 and 1, and the lead byte at 2 is followed by "(" instead of a
  // continuation byte, hence "byte 2". The UTF-16 case gives its length, 4, because the text ends
  // in a zero byte.
  const std::vector<Case> cases{
      {"line feeds", [&] { return put("lf.md", "# a\nb\n"); }, "# a\nb\n", ""},
      {"carriage returns and line feeds", [&] { return put("crlf.md", "# a\r\nb\r\n"); }, "# a\r\nb\r\n", ""},
      {"carriage returns alone", [&] { return put("cr.md", "# a\rb\r"); }, "# a\rb\r", ""},
      {"byte-order mark", [&] { return put("bom.md", "\xEF\xBB\xBFhi"); }, "hi", ""},
      {"empty", [&] { return put("empty.md", ""); }, "", ""},
      {"any extension", [&] { return put("notes.txt", "plain"); }, "plain", ""},
      {"invalid UTF-8", [&] { return put("bad.md", "ab\xC3(x"); }, std::nullopt, "not UTF-8 at byte 2"},
      {"UTF-16", [&] { return put("wide.md", std::string("\xFF\xFE#\0", 4)); }, std::nullopt, "UTF-16 text is not read"},
      {"missing", [&] { return dir / "docs" / "missing.md"; }, std::nullopt, ": no such file or directory"},
      {"a name that is not UTF-8", [&] { return put("bad\xFFname.md", "x"); }, "x", ""},
      {"a missing name that is not UTF-8", [&] { return dir / "docs" / "gone\xFF.md"; }, std::nullopt,
       ": no such file or directory"},
      {"a symbolic link loop",
       [&] {
         // Each link names the other, so resolving either one never reaches a file. A link may be
         // made before its target exists.
         stdfs::create_symlink(dir / "docs" / "loop-b.md", dir / "docs" / "loop-a.md");
         stdfs::create_symlink(dir / "docs" / "loop-a.md", dir / "docs" / "loop-b.md");
         return dir / "docs" / "loop-a.md";
       },
       std::nullopt, ": too many levels of symbolic links"},
      {"a FIFO",
       [&] {
         stdfs::path p = dir / "docs" / "pipe.md";
         // Nothing opens the other end, so a plain blocking open for reading would wait forever;
         // the FIFO has to be refused by its type.
         EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
         return p;
       },
       std::nullopt, ": not a regular file"},
      {"a device", [] { return stdfs::path("/dev/zero"); }, std::nullopt, ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::path path = c.make();
    struct stat before {};
    // `lstat` looks at the link itself. `stat` would follow the loop and fail, and the case would
    // count as not existing.
    bool existed = ::lstat(path.c_str(), &before) == 0;
    // Only regular files are read here: reading the FIFO would block, and `/dev/zero` never ends.
    std::string bytes = existed && S_ISREG(before.st_mode) ? slurp(path) : "";
    // Tabs and toasts pile up over the cases, so each case is measured against the counts before
    // its open.
    size_t tabs = office().tabs.size();
    size_t shown = toasts().size();
    open(path);
    cx.drain_until_idle();
    EXPECT_TRUE(office().loading.empty());
    if (c.text) {
      ASSERT_EQ(office().tabs.size(), tabs + 1);
      const OfficeTab& tab = office().tabs.back();
      EXPECT_EQ(office().current, tab.id);
      EXPECT_EQ(*tab.title, files::file_name_text(path));
      // The name with the byte 0xFF still needs a title that is valid UTF-8, while the session
      // below keeps the path unchanged.
      EXPECT_TRUE(orv::is_valid_utf8(*tab.title));
      EXPECT_EQ(linked_text(tab), *c.text);
      EXPECT_EQ(tab.fingerprint, "fp:" + *c.text);
      EXPECT_EQ(tab.session.path(), path);
      EXPECT_EQ(tab.session.state(), orv_files::session::SessionState::Saved);
      EXPECT_TRUE(tab.claim.has_value());
      // The folder is named after the tab's id, not its place in the list.
      EXPECT_EQ(tab.work_folder, work_root / ("doc-" + std::to_string(tab.id)));
      EXPECT_TRUE(stdfs::is_directory(tab.work_folder));
      EXPECT_TRUE(tab.recovery.autosave.enabled);
      // Autosave is on from the start, but opening alone writes no autosave file.
      EXPECT_FALSE(tab.recovery.autosave.has_file);
      EXPECT_EQ(toasts().size(), shown);
    } else {
      EXPECT_EQ(office().tabs.size(), tabs);
      ASSERT_EQ(toasts().size(), shown + 1);
      const std::string text = toasts().back().text;
      EXPECT_TRUE(orv::is_valid_utf8(text)) << text;
      EXPECT_TRUE(text.starts_with(path_text(path) + " did not open: ")) << text;
      EXPECT_TRUE(text.ends_with(c.error)) << text;
      EXPECT_EQ(toasts().back().tone, Tone::Danger);
      EXPECT_EQ(count_logged("ERROR orv_office::open] orv-zivu: " + text), 1u);
      // Every claim the failed open took is given back.
      EXPECT_EQ(office().sessions.entries().size(), office().tabs.size());
    }
    struct stat after {};
    if (existed) {
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      // The nanoseconds count too: a rewrite with the same bytes within the same second would pass
      // the two other checks.
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(slurp(path), bytes);
      }
    }
  }
  EXPECT_EQ(count_logged("INFO  orv_office::open] orv-zivu: opened lf.md as tab 0, risk None"), 1u);
}

TEST_F(OfficeOpen, AHundredMegabyteFileOpensWhole) {
  stdfs::path path = dir / "docs" / "big.md";
  {
    // A newline at the end of each 1024 bytes makes 102,400 lines. The block frees this copy
    // before the open builds its own.
    std::string bytes(100u * 1024 * 1024, 'a');
    for (size_t i = 1023; i < bytes.size(); i += 1024) bytes[i] = '\n';
    std::ofstream(path, std::ios::binary) << bytes;
  }
  open(path);
  cx.drain_until_idle();
  ASSERT_EQ(office().tabs.size(), 1u);
  EXPECT_EQ(linked_text(office().tabs[0]).size(), 100u * 1024 * 1024);
}

TEST_F(OfficeOpen, AFileWithoutReadPermissionGetsTheFailureNoticeNeverThePassword) {
  // Root reads a file whatever its mode, so the refusal can only be had by changing the user, and
  // only root may do that.
  if (::geteuid() != 0) GTEST_SKIP() << "the read is refused by running as another user, which needs root";
  stdfs::path path = put("secret.md", "hidden");
  ::chmod(path.c_str(), 0600);
  // The read as the unprivileged user, in a child: its refusal must not read as permission denied.
  pid_t pid = ::fork();
  // A failed expectation in the child would be recorded only in the child's copy of the test
  // state, so it reports through its exit code, 10 to 13 telling which step failed. `_exit` skips
  // the exit handlers inherited from the parent.
  if (pid == 0) {
    // The group goes first: once the user is no longer root, changing the group would be refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    auto r = read_document_bytes(path);
    if (r) ::_exit(11);
    // The kind matters as much as the text, because `PermissionDenied` is what makes an open ask
    // for a password.
    if (r.error().kind() != orv::ErrorKind::Other) ::_exit(12);
    if (r.error().text() != path.string() + ": permission denied") ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Through the whole road the kind other gives the notice.
  desk->update(cx.app(), [&](TestDesk& dd, orv_gui::Context<TestDesk>& c) {
    // The failed read is built by hand, since this process runs as root and would read the file
    // without trouble.
    open_document(dd, dd.office.take_tab_id(), OpenFile{path, "", 0},
                  orv::Result<TestTextFile>(orv::fail(orv::Error(orv::ErrorKind::Other, path.string() + ": permission denied"))),
                  *window, c);
  });
  EXPECT_TRUE(std::none_of(d().asked.begin(), d().asked.end(), [](const std::string& a) { return a.starts_with("password"); }));
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text, path.string() + " did not open: " + path.string() + ": permission denied");
}

TEST_F(OfficeOpen, TheSameFileTwiceShowsItsTab) {
  stdfs::path a = put("a.md", "A");
  stdfs::path b = put("b.md", "B");
  open(a);
  open(b);
  cx.drain_until_idle();
  ASSERT_EQ(office().tabs.size(), 2u);
  // Opens finish in the order their reads do.
  auto held = std::find_if(office().tabs.begin(), office().tabs.end(), [](const OfficeTab& t) { return *t.title == "a.md"; });
  ASSERT_NE(held, office().tabs.end());
  // The id is copied because later opens may change the tab list and leave `held` dangling.
  TabId first = held->id;
  // Nothing is drained before the checks below, so the switch to the tab has to happen within the
  // call itself.
  open(a);
  // Nothing is read again.
  EXPECT_EQ(cx.background_in_flight(), 0u);
  EXPECT_TRUE(office().loading.empty());
  EXPECT_EQ(office().current, first);
  // Another name of the same file is the same file.
  stdfs::create_symlink(a, dir / "docs" / "a-link.md");
  // Moves the current tab away from `a`, so that the open through the link has something to
  // change.
  open(b);
  cx.drain_until_idle();
  open(dir / "docs" / "a-link.md");
  EXPECT_EQ(office().current, first);
  cx.drain_until_idle();
  EXPECT_EQ(office().tabs.size(), 2u);
}

class OfficeOpenStepped : public OfficeOpen {
 protected:
  OfficeOpenStepped() : OfficeOpen(orv_gui::TestAppContext::Options{false, true}) {}
  // Runs the reads to their end one background step at a time, letting the foreground take up each
  // result. The foreground goes first because an open may still have to start its read there.
  void finish_reads() {
    cx.run_ready_foreground();
    while (cx.step_background()) cx.run_ready_foreground();
  }
};

TEST_F(OfficeOpenStepped, TheSameFileWhileItsFirstOpenRunsShowsTheLoadingLineUntilItEnds) {
  struct Case {
    std::string name;
    std::string bytes;
    bool opens;
  };
  const std::vector<Case> cases{{"the first open succeeds: its tab is shown", "A", true},
                                {"the first open fails: the last tab left is shown", "\xFF", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second case uses the same two paths, so the sessions are emptied with the tabs; a claim
    // left from the first case would make the files count as open already.
    update([&](Office& o, auto&) {
      o.tabs.clear();
      o.current.reset();
      o.sessions = {};
    });
    stdfs::path first = put("first.md", "F");
    // The byte 0xFF can begin no UTF-8 character, so the second case fails in decoding, after its
    // read.
    stdfs::path again = put("again.md", c.bytes);
    open(first);
    // The first file is opened completely, so that a failure of the second has a tab to fall back
    // on.
    finish_reads();
    open(again);
    // No background step is taken here, so the read of `again.md` is still unfinished when the
    // same path is opened again.
    cx.run_ready_foreground();
    open(again);  // open already, but no tab holds it yet
    EXPECT_FALSE(office().current.has_value());
    EXPECT_EQ(tab_badge_text(office(), cx.app()), "Opening again.md…");
    finish_reads();
    ASSERT_EQ(office().tabs.size(), c.opens ? 2u : 1u);
    // One check serves both cases: the last tab is `again.md` after a success and `first.md` after
    // a failure.
    EXPECT_EQ(office().current, office().tabs.back().id);
    EXPECT_EQ(*office().tabs.back().title, c.opens ? "again.md" : "first.md");
  }
}

TEST_F(OfficeOpenStepped, AReadThatEndsAfterTheWindowClosedLeavesNoTabAndNoNotice) {
  stdfs::path a = put("a.md", "A");
  open(a);
  cx.run_ready_foreground();
  // The window goes while the read is pending, so its result finds no window to open into.
  window->remove();
  finish_reads();
  cx.drain_until_idle();
  EXPECT_TRUE(office().tabs.empty());
  // The fixture's own handle keeps the root alive, so the toasts can still be read after the
  // window is gone.
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(count_logged("office: tab 0 opened after its window: window not found"), 1u);
}

TEST_F(OfficeOpen, NewDocumentsCountFromOneAndNeverReuseANumber) {
  open_new("untitled.md");
  cx.drain_until_idle();
  ASSERT_EQ(office().tabs.size(), 1u);
  const OfficeTab& first = office().tabs[0];
  EXPECT_EQ(*first.title, "Untitled 1");
  // Ids count from 0 and titles from 1, so the first new document is tab 0 but "Untitled 1".
  EXPECT_EQ(first.id, 0u);
  EXPECT_EQ(first.work_folder, work_root / "doc-0");
  EXPECT_TRUE(stdfs::exists(work_root / "doc-0" / "untitled.md"));
  // The file in the work folder is not the user's own, so the session has no path and nothing is
  // claimed.
  EXPECT_FALSE(first.session.path().has_value());
  EXPECT_FALSE(first.claim.has_value());
  // With no tab left, a number taken from the open tabs would start again at 1. `first` refers
  // into the list and must not be used after this.
  update([&](Office& o, auto&) { o.remove_tab(0); });

  // A new document whose open fails uses a tab id but no number.
  desk->update(cx.app(), [&](TestDesk& dd, auto&) { dd.link_failure = orv::Error(orv::ErrorKind::Other, "engine busy"); });
  open_new("untitled.md");
  cx.drain_until_idle();
  EXPECT_TRUE(office().tabs.empty());
  // The failure comes from the link step, when `doc-1` has been made already, so the notice can
  // name the full path.
  EXPECT_EQ(toasts().back().text, (work_root / "doc-1" / "untitled.md").string() + " did not open: engine busy");
  desk->update(cx.app(), [&](TestDesk& dd, auto&) { dd.link_failure.reset(); });

  open_new("untitled.md");
  cx.drain_until_idle();
  ASSERT_EQ(office().tabs.size(), 1u);
  EXPECT_EQ(*office().tabs[0].title, "Untitled 2");
  // Id 1 went to the failed open, so the third attempt is tab 2, while its title is only the
  // second number given out.
  EXPECT_EQ(office().tabs[0].id, 2u);
  EXPECT_EQ(office().tabs[0].work_folder, work_root / "doc-2");
}

TEST_F(OfficeOpen, ANewDocumentWhoseFolderCannotBeMadeSaysSoByName) {
  stdfs::create_directories(work_root.parent_path());
  // A plain file now stands where a directory is needed, so no `doc-0` can be made beneath it.
  std::ofstream(work_root) << "a file where the work root goes";
  open_new("untitled.md");
  cx.drain_until_idle();
  EXPECT_TRUE(office().tabs.empty());
  ASSERT_EQ(toasts().size(), 1u);
  // There is no path to name, so the notice uses the document's name.
  EXPECT_TRUE(toasts()[0].text.starts_with("untitled.md did not open: ")) << toasts()[0].text;
  EXPECT_EQ(office().untitled_count, 0u);
  // Unlike the engine failure in the test above, this one comes so early that not even a tab id is
  // used up.
  EXPECT_EQ(office().next_tab_id, 0u);
}

TEST_F(OfficeOpen, APermissionRefusalOfTheEngineAsksForAPassword) {
  struct Case {
    std::string name;
    bool scratch;
    std::string password;
    orv::ErrorKind kind;
    // Either "notice", or the expected `asked` line with a place for the path.
    std::string want;
  };
  const std::vector<Case> cases{
      {"a file", false, "", orv::ErrorKind::PermissionDenied, "password for {} wrong false work folder false"},
      {"a file with a password typed", false, "pw", orv::ErrorKind::PermissionDenied,
       "password for {} wrong true work folder false"},
      {"a work-folder document", true, "", orv::ErrorKind::PermissionDenied, "password for {} wrong false work folder true"},
      {"any other refusal", false, "", orv::ErrorKind::InvalidData, "notice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file has to exist in both branches, because the refusal comes from linking, which needs
    // a successful read first.
    stdfs::path path = c.scratch ? dir / "docs" / "scratch.md" : put("locked.md", "x");
    if (c.scratch) std::ofstream(path) << "";
    desk->update(cx.app(), [&](TestDesk& dd, auto&) {
      dd.asked.clear();
      dd.link_failure = orv::Error(c.kind, "the document is locked");
    });
    size_t shown = toasts().size();
    if (c.scratch) {
      // Enters at `begin_open` with a scratch source, which is what turns "work folder" to true in
      // the request.
      desk->update(cx.app(), [&](TestDesk& dd, orv_gui::Context<TestDesk>& cc) { begin_open(dd, OpenScratch{path}, *window, cc); });
    } else {
      open(path, c.password);
    }
    cx.drain_until_idle();
    EXPECT_TRUE(office().tabs.empty());
    std::vector<std::string> passwords;
    for (const auto& a : d().asked)
      if (a.starts_with("password")) passwords.push_back(a);
    if (c.want == "notice") {
      EXPECT_TRUE(passwords.empty());
      EXPECT_EQ(toasts().size(), shown + 1);
    } else {
      // The request says "wrong" only where a password was given: "pw" was tried and refused,
      // while an empty one means none was tried. `fmt::runtime` is needed because the pattern is
      // not a compile-time constant.
      EXPECT_EQ(passwords, std::vector<std::string>{fmt::format(fmt::runtime(c.want), path.string())});
      EXPECT_EQ(toasts().size(), shown);
    }
    // Waiting for a password holds no claim, so the file can be opened again with one.
    EXPECT_TRUE(office().sessions.entries().empty());
  }
}

TEST_F(OfficeOpen, TheViewIsWatchedAndFocusedBeforeTheTabIsShown) {
  stdfs::path a = put("a.md", "A");
  open(a);
  cx.drain_until_idle();
  // The exact list fixes the order and also shows that the desk was asked for nothing else, such
  // as a password.
  EXPECT_EQ(d().asked, (std::vector<std::string>{"watch view set from change 0 as tab 0", "focus"}));
}

TEST(OfficeDocumentFormat, ComesFromTheTabName) {
  struct Case {
    std::string name;
    std::string want;
  };
  const std::vector<Case> cases{{"notes.MARKDOWN", "markdown"}, {"notes.md", "md"},     {"notes.Md", "md"},
                                {"notes.txt", "md"},          {"README", "md"},       {"archive.", "md"},
                                {"Untitled 3", "md"},         {"a.markdown.bak", "md"}, {".markdown", "markdown"}};
  // Only the last extension counts, in either case: "a.markdown.bak" ends in "bak" and falls back
  // to "md". ".markdown" still gives "markdown", although `std::filesystem` sees no extension in
  // such a name.
  for (const auto& c : cases) EXPECT_EQ(document_format(c.name), c.want) << c.name;
}

TEST_F(OfficeOpen, WithIndexingOnATabGetsItsEntryAndAdoptsItsRecoveredText) {
  stdfs::path a = put("notes.MARKDOWN", "A");
  update([&](Office& o, auto&) {
    RecoveryIndex index;
    index.folder = dir / "state";
    // The "." in the path makes it differ as text from the path opened below, so the match must
    // not rest on comparing the strings.
    index.recovered.push_back({dir / "docs" / "." / "notes.MARKDOWN", {1700000000, 0}, {"old-slot", "notes.MARKDOWN", "markdown", true, false}});
    index.recovered.push_back({dir / "docs" / "other.md", {1600000000, 0}, {"other-slot", "other.md", "md", false, false}});
    o.recovery_index = std::move(index);
  });
  // The notice prints a local time, so the zone is fixed: 1700000000 is 2023-11-14 22:13:20 in
  // UTC. `tzset` makes the C library take up the change.
  setenv("TZ", "UTC0", 1);
  tzset();
  open(a, "typed");
  cx.drain_until_idle();
  ASSERT_EQ(office().tabs.size(), 1u);
  const RecoveryIndex& index = *office().recovery_index;
  ASSERT_EQ(index.entries.count(0), 1u);
  // The tab takes over the recovered entry with its old slot instead of getting a fresh one from
  // `index_slot`.
  EXPECT_EQ(index.entries.at(0), (RecoveryIndexEntry{"old-slot", "notes.MARKDOWN", "markdown", true, false}));
  // Only the adopted point leaves the list; the one for `other.md` waits for its own file.
  ASSERT_EQ(index.recovered.size(), 1u);
  EXPECT_EQ(index.recovered[0].entry.slot, "other-slot");
  EXPECT_EQ(index.newest_adopted, (PointTime{1700000000, 0}));
  // The content brought back is unsaved, so the session is dirty although the file has only just
  // been opened.
  EXPECT_EQ(office().tabs[0].session.state(), orv_files::session::SessionState::Dirty);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text,
            "notes.MARKDOWN: unsaved content from 2023-11-14 22:13 is back; the cursor and undo history are not");
  EXPECT_EQ(toasts()[0].tone, Tone::Warning);
  EXPECT_TRUE(stdfs::exists(dir / "state" / "recovery" / "index.json"));
  // The zone is process-wide, so it is cleared again for the tests that follow.
  unsetenv("TZ");
  tzset();
}

TEST_F(OfficeOpen, WithIndexingOffNothingIsIndexed) {
  open(put("a.md", "A"));
  cx.drain_until_idle();
  // The fixture does not set an index, and opening a file must not create one.
  EXPECT_FALSE(office().recovery_index.has_value());
  EXPECT_FALSE(stdfs::exists(work_root.parent_path() / "recovery"));
  // A slot joins the process id and the tab id, so process 4321 would give tab 3 the slot
  // "4321-3", and two running programs do not share one.
  EXPECT_EQ(index_slot(3), std::to_string(::getpid()) + "-3");
}

}  // namespace
}  // namespace orv_office::testing
