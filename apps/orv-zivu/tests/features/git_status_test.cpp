// The Git state of a file against real repositories made with the system's git, the judging of
// the status answer, the keeping of answers for the active tab only, and the badge; the marks of a
// whole folder's files from one status query, and the reading of its entries.
#include "feature_support.hpp"

#include <orv_zivu/features/git_status.hpp>
#include <orv_zivu/features/git_status_folder.hpp>

#include <orv/process.hpp>


namespace orv_zivu::features {
namespace {

using testing::system_git;
using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

// The expected values most cases compare with. Each has an empty message; where the tests want a
// reason, they build the state with GitState::unknown instead.
GitState unchanged() { return {GitKind::Unchanged, {}}; }
GitState changed() { return {GitKind::Changed, {}}; }
GitState untracked() { return {GitKind::Untracked, {}}; }

// Repositories of the test's own: git reaches no user or system configuration, no folder above
// the test's, and finds itself through the locator.
class GitRepo : public ::testing::Test {
 protected:
  // A skip here also skips the test body, so the tests may use repo_ and *git_ unchecked. The
  // sandbox is set up before the first git command, since even init would otherwise run with the
  // user's own settings.
  void SetUp() override {
    git_ = system_git();
    if (!git_) GTEST_SKIP() << "no git program on PATH";
    sandbox_.emplace(home_, *git_);
    repo_ = home_ / "repo";
    stdfs::create_directories(repo_);
    git({"init", "-q"});
  }

  // A fatal assertion in a helper returns from the helper only: after a failed command the test is
  // marked failed but runs on. Pass must_succeed=false where git is expected to exit with an
  // error.
  void git(std::vector<std::string> args, bool must_succeed = true) { ASSERT_TRUE(testing::run_git(*git_, repo_, args, must_succeed)); }

  // Needs something new to commit, since git commit exits with an error when nothing changed;
  // callers write a file before each call. Ignored files are left out by add -A.
  void commit_all(const std::string& message) {
    git({"add", "-A"});
    git({"commit", "-q", "-m", message});
  }

  // clash.md changed on two branches and merged: left unmerged.
  void merge_into_conflict() {
    // The common ancestor of both branches. Each side then rewrites this same single line, which
    // git cannot merge by itself.
    write_file(repo_ / "clash.md", "base\n");
    commit_all("base");
    git({"checkout", "-q", "-b", "theirs"});
    write_file(repo_ / "clash.md", "theirs\n");
    commit_all("theirs");
    // "-" goes back to the branch checked out before, so the helper does not depend on what git
    // names the first branch.
    git({"checkout", "-q", "-"});
    write_file(repo_ / "clash.md", "ours\n");
    commit_all("ours");
    // A merge that stops on a conflict exits with an error and leaves the file unmerged in the
    // index, which is just the state wanted here.
    git({"merge", "-q", "theirs"}, /*must_succeed=*/false);
  }

  // One repository with a file in each state, committed, changed, staged, moved, new, ignored,
  // in sub folders and in folders git has never seen.
  void mixed_repository() {
    // Ignore patterns act on untracked files only, so notes.log and build/out.md are written later
    // and never added.
    write_file(repo_ / ".gitignore", "*.log\nbuild/\n");
    write_file(repo_ / "committed.md", "# kept\n");
    write_file(repo_ / "edited.md", "one\n");
    write_file(repo_ / "old name.md", "moved text\n");
    // Works together with ab.md below: this one is committed and ab.md stays untracked, so a query
    // that took the name as a pattern would find ab.md and report the wrong state.
    write_file(repo_ / "a*.md", "a star in the name\n");
    write_file(repo_ / "sub/deep.md", "deep\n");
    write_file(repo_ / "sub/edited deep.md", "deep\n");
    commit_all("first");

    // The new text is as long as the old one, four bytes, so the file size alone does not give the
    // change away.
    write_file(repo_ / "edited.md", "two\n");
    write_file(repo_ / "added.md", "new\n");
    git({"add", "added.md"});
    // The index ends up with "first" and the work tree with "second", so git reports both an
    // addition and a later edit. The single-file query calls this Changed, the folder query Added.
    write_file(repo_ / "staged then edited.md", "first\n");
    git({"add", "staged then edited.md"});
    write_file(repo_ / "staged then edited.md", "second\n");
    // Moves the file in the index as well, with its text untouched, so git can pair the two names
    // and report one rename instead of a deletion and an addition.
    git({"mv", "old name.md", "moved.md"});
    write_file(repo_ / "untracked.md", "loose\n");
    write_file(repo_ / "-dash.md", "a name like an option\n");
    write_file(repo_ / "ab.md", "what a*.md would match as a pattern\n");
    write_file(repo_ / "notes.log", "ignored\n");
    write_file(repo_ / "build/out.md", "in an ignored folder\n");
    write_file(repo_ / "sub/new.md", "new in a sub folder\n");
    write_file(repo_ / "sub/edited deep.md", "changed\n");
    // Nothing under fresh/ is tracked. By default git status names such a folder only once, as
    // "fresh/", yet the folder query has to mark both files in it.
    write_file(repo_ / "fresh/a.md", "in a folder git has never seen\n");
    write_file(repo_ / "fresh/deeper/b.md", "deeper in it\n");
  }

  std::optional<stdfs::path> git_;
  TempDir home_;
  // Optional because it needs the git path that SetUp finds. Declared after home_, so it is
  // destroyed before the folder it was built on.
  std::optional<testing::GitSandbox> sandbox_;
  stdfs::path repo_;
};

TEST_F(GitRepo, EachFileStateOfOneRepository) {
  mixed_repository();
  struct Case {
    std::string name;
    GitState want;
  };
  // The single-file state is coarser than the folder marks: a staged new file, one edited after
  // staging and a moved one are all Changed here, where the folder query tells Added and Renamed
  // apart.
  const std::vector<Case> cases{
      {"committed.md", unchanged()},
      {"edited.md", changed()},
      {"added.md", changed()},
      {"staged then edited.md", changed()},
      {"moved.md", changed()},
      {"untracked.md", untracked()},
      {"-dash.md", untracked()},
      {"a*.md", unchanged()},  // taken literally: ab.md, untracked, does not answer for it
      {"notes.log", {GitKind::Ignored, {}}},
      {"build/out.md", {GitKind::Ignored, {}}},
      {"sub/deep.md", unchanged()},
      {"sub/new.md", untracked()},
  };
  // The streamed part is evaluated only when the comparison fails, so a passing case asks git
  // once; on failure the printed state comes from a second query.
  for (const Case& c : cases) EXPECT_EQ(git_status_task(repo_ / c.name), c.want) << c.name << ": " << git_state_debug(git_status_task(repo_ / c.name));
}

TEST_F(GitRepo, AnUnmergedFileIsConflicted) {
  merge_into_conflict();
  EXPECT_EQ(git_status_task(repo_ / "clash.md"), (GitState{GitKind::Conflicted, {}}));
}

TEST_F(GitRepo, OutsideAnyWorkTree) {
  // The folder lies beside the repository, not in it, so the search upwards for a work tree finds
  // none. That is a state of its own and not Unknown.
  write_file(home_ / "loose/plain.md", "no repository here\n");
  EXPECT_EQ(git_status_task(home_ / "loose/plain.md"), (GitState{GitKind::Outside, {}}));
}

TEST_F(GitRepo, ThousandsOfFiles) {
  // The folder number is i % 40, so the names used below must agree with it: 1207 % 40 = 7 and
  // 2499 % 40 = 19. With a wrong folder the later write would create an untracked file instead of
  // editing a committed one.
  for (int i = 0; i < 2500; ++i) write_file(repo_ / fmt::format("notes/{:02}/n{:04}.md", i % 40, i), fmt::format("note {}\n", i));
  commit_all("many");
  write_file(repo_ / "notes/07/n1207.md", "note 1207, edited\n");
  write_file(repo_ / "notes/07/fresh.md", "new\n");
  EXPECT_EQ(git_status_task(repo_ / "notes/07/n1207.md"), changed());
  EXPECT_EQ(git_status_task(repo_ / "notes/07/n0007.md"), unchanged());
  EXPECT_EQ(git_status_task(repo_ / "notes/07/fresh.md"), untracked());
  EXPECT_EQ(git_status_task(repo_ / "notes/19/n2499.md"), unchanged());
}

TEST_F(GitRepo, FailuresBecomeUnknownWithTheirReason) {
  write_file(home_ / "fake-git", "#!/bin/sh\necho '  fatal: the fake refuses  ' >&2\nexit 128\n");
  // The execute permission is what lets the script start; without it the test would see a failed
  // launch instead of the script's own exit.
  stdfs::permissions(home_ / "fake-git", stdfs::perms::owner_all);
  write_file(repo_ / "a.md", "a\n");

  EXPECT_EQ(git_status_with(orv_platform::GitLocation{home_ / "fake-git", false}, repo_ / "a.md"),
            GitState::unknown("fatal: the fake refuses"));
  // With nothing on the error output there is no text to quote, so the reason falls back to the
  // exit status.
  write_file(home_ / "silent-git", "#!/bin/sh\nexit 3\n");
  stdfs::permissions(home_ / "silent-git", stdfs::perms::owner_all);
  EXPECT_EQ(git_status_with(orv_platform::GitLocation{home_ / "silent-git", false}, repo_ / "a.md"),
            GitState::unknown("exit status: 3"));
  // Here the program cannot even be started. Only the kind and the presence of a reason are
  // checked, so the test does not depend on the wording.
  GitState missing_program = git_status_with(orv_platform::GitLocation{home_ / "no-such-git", false}, repo_ / "a.md");
  EXPECT_EQ(missing_program.kind, GitKind::Unknown);
  EXPECT_FALSE(missing_program.message.empty());
  // The file's folder does not exist, which must come out as Unknown with a reason and not as
  // Outside.
  GitState missing_folder = git_status_task(home_ / "gone/a.md");
  EXPECT_EQ(missing_folder.kind, GitKind::Unknown);
  EXPECT_FALSE(missing_folder.message.empty());

  // Neither path names a file in a folder, and each is answered with a fixed reason: the root has
  // no folder to ask in, and ".." is not a file name.
  EXPECT_EQ(git_status_task("/"), GitState::unknown("a file without a folder"));
  EXPECT_EQ(git_status_task(repo_ / ".."), GitState::unknown("a file without a name"));
  // A failed lookup of git splits in two: the no_git error gets the kind NoGit, which has its own
  // badge, while another error becomes Unknown and keeps its text.
  EXPECT_EQ(git_status_with(orv::fail(orv_platform::no_git()), repo_ / "a.md"), (GitState{GitKind::NoGit, {}}));
  EXPECT_EQ(git_status_with(orv::fail(orv::ErrorKind::InvalidData, "settings: git cannot be 3"), repo_ / "a.md"),
            GitState::unknown("settings: git cannot be 3"));
}

// The marks one query gives every file of a folder, opened at the top of the work tree or inside it.
TEST_F(GitRepo, EveryFileOfTheFolderIsMarkedFromOneQuery) {
  mixed_repository();
  // Sixteen names go in and eleven marks come out: a*.md, build/out.md, committed.md, notes.log
  // and sub/deep.md are committed or ignored. The marks stand in the order of this list, not with
  // the untracked files last as git prints them.
  const std::vector<std::string> files{"-dash.md",   "a*.md",       "ab.md",        "added.md",    "build/out.md",
                                       "committed.md", "edited.md",  "fresh/a.md",   "fresh/deeper/b.md", "moved.md",
                                       "notes.log",  "staged then edited.md", "sub/deep.md", "sub/edited deep.md",
                                       "sub/new.md", "untracked.md"};
  FolderGit top = folder_git_task(repo_, files);
  ASSERT_FALSE(top.failure) << git_state_debug(*top.failure);
  EXPECT_EQ(top.marks, (std::vector<FolderMark>{{"-dash.md", FileMarkKind::Untracked},
                                                {"ab.md", FileMarkKind::Untracked},
                                                {"added.md", FileMarkKind::Added},
                                                {"edited.md", FileMarkKind::Modified},
                                                {"fresh/a.md", FileMarkKind::Untracked},
                                                {"fresh/deeper/b.md", FileMarkKind::Untracked},
                                                {"moved.md", FileMarkKind::Renamed},
                                                {"staged then edited.md", FileMarkKind::Added},
                                                {"sub/edited deep.md", FileMarkKind::Modified},
                                                {"sub/new.md", FileMarkKind::Untracked},
                                                {"untracked.md", FileMarkKind::Untracked}}))
      << "committed and ignored files have no mark";

  // Opened inside the work tree, the names are the sub folder's own and nothing above it counts.
  FolderGit sub = folder_git_task(repo_ / "sub", {"deep.md", "edited deep.md", "new.md", "edited.md"});
  ASSERT_FALSE(sub.failure);
  // edited.md is changed at the top of the work tree, but sub/ has no file of that name, so it
  // gets no mark. A match by bare file name would wrongly give it one.
  EXPECT_EQ(sub.marks, (std::vector<FolderMark>{{"edited deep.md", FileMarkKind::Modified}, {"new.md", FileMarkKind::Untracked}}));
  // The opened folder is itself unknown to git, so both files need their mark even though no
  // tracked file lies beside them.
  FolderGit fresh = folder_git_task(repo_ / "fresh", {"a.md", "deeper/b.md"});
  EXPECT_EQ(fresh.marks, (std::vector<FolderMark>{{"a.md", FileMarkKind::Untracked}, {"deeper/b.md", FileMarkKind::Untracked}}));
}

TEST_F(GitRepo, AConflictAndAFolderOutsideAnyWorkTree) {
  merge_into_conflict();
  EXPECT_EQ(folder_git_task(repo_, {"clash.md"}).marks, (std::vector<FolderMark>{{"clash.md", FileMarkKind::Conflicted}}));

  write_file(home_ / "loose/plain.md", "no repository here\n");
  FolderGit loose = folder_git_task(home_ / "loose", {"plain.md"});
  EXPECT_TRUE(loose.marks.empty());
  EXPECT_FALSE(loose.failure) << "outside a work tree there is nothing to mark, and nothing went wrong";
  // The failure is a GitState too, so a missing git has the same kind here as in the single-file
  // query.
  EXPECT_EQ(folder_git_with(orv::fail(orv_platform::no_git()), repo_, {"clash.md"}).failure, (GitState{GitKind::NoGit, {}}));
  FolderGit gone = folder_git_task(home_ / "gone", {"a.md"});
  ASSERT_TRUE(gone.failure);
  EXPECT_EQ(gone.failure->kind, GitKind::Unknown);
}

TEST_F(GitRepo, ThousandsOfFilesInOneFolderQuery) {
  std::vector<std::string> files;
  for (int i = 0; i < 3000; ++i) {
    files.push_back(fmt::format("notes/{:02}/n{:04}.md", i % 40, i));
    write_file(repo_ / files.back(), fmt::format("note {}\n", i));
  }
  commit_all("many");
  write_file(repo_ / "notes/07/n1207.md", "note 1207, edited\n");
  write_file(repo_ / "notes/39/n2999.md", "the last, edited\n");
  write_file(repo_ / "notes/07/fresh.md", "new\n");
  // Appended last although it sorts before n1207.md; the expected marks keep it last, following
  // the list given.
  files.push_back("notes/07/fresh.md");
  FolderGit all = folder_git_task(repo_, files);
  ASSERT_FALSE(all.failure);
  EXPECT_EQ(all.marks, (std::vector<FolderMark>{{"notes/07/n1207.md", FileMarkKind::Modified},
                                                {"notes/39/n2999.md", FileMarkKind::Modified},
                                                {"notes/07/fresh.md", FileMarkKind::Untracked}}));
}

TEST(GitStatusEntries, ReadOneByOne) {
  using namespace std::string_literals;
  // Fills the object name fields. The reader finds the path by counting fields: it follows eight
  // of them in a "1" entry, nine in a "2" entry and ten in a "u" entry, and may itself hold
  // spaces.
  const std::string hash(40, '0');
  struct Case {
    const char* name;
    // Entries end in NUL, so the literals below carry the s suffix; a plain literal would be cut
    // at its first NUL when turned into a std::string.
    std::string out;
    std::vector<StatusEntry> want;
  };
  // A "2" entry is followed by the old name as a NUL-ended piece of its own. It must be consumed
  // with its entry, or old.md would be read as the next one; the "? u.md" after it checks this.
  // Folders keep their trailing slash, and the ignored one is told by the third member.
  const std::vector<Case> cases{
      {"empty", "", {}},
      {"headers are skipped", "# branch.oid (initial)\0# branch.head main\0"s, {}},
      {"a changed file with spaces in its name", "1 .M N... 100644 100644 100644 "s + hash + " " + hash + " a b.md\0"s,
       {{"a b.md", FileMarkKind::Modified}}},
      {"added to the index", "1 A. N... 000000 100644 100644 "s + hash + " " + hash + " new.md\0"s,
       {{"new.md", FileMarkKind::Added}}},
      {"deleted in the work tree", "1 .D N... 100644 100644 000000 "s + hash + " " + hash + " gone.md\0"s,
       {{"gone.md", FileMarkKind::Deleted}}},
      {"a move, its old name skipped", "2 R. N... 100644 100644 100644 "s + hash + " " + hash + " R100 new.md\0old.md\0? u.md\0"s,
       {{"new.md", FileMarkKind::Renamed}, {"u.md", FileMarkKind::Untracked}}},
      {"a copy is a new file", "2 C. N... 100644 100644 100644 "s + hash + " " + hash + " C75 copy.md\0orig.md\0"s,
       {{"copy.md", FileMarkKind::Added}}},
      {"unmerged", "u UU N... 100644 100644 100644 100644 "s + hash + " " + hash + " " + hash + " c.md\0"s,
       {{"c.md", FileMarkKind::Conflicted}}},
      {"untracked and ignored folders", "? fresh/\0! build/\0"s,
       {{"fresh/", FileMarkKind::Untracked}, {"build/", FileMarkKind::Modified, true}}},
  };
  for (const Case& c : cases) {
    auto got = read_status_entries(c.out);
    ASSERT_TRUE(got) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.name;
  }
  // In turn: too few fields, a move without the old name that must follow, an unknown entry
  // letter, and an untracked entry without a path. Each fails the whole reading, with no partial
  // list.
  for (std::string bad : {"1 .M N... short\0"s, "2 R. N... 100644 100644 100644 "s + hash + " " + hash + " R100 new.md"s,
                          "x what\0"s, "?\0"s}) {
    auto got = read_status_entries(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().kind(), orv::ErrorKind::InvalidData) << bad;
    EXPECT_NE(got.error().text().find("git status gave an entry that does not read"), std::string::npos) << got.error().text();
  }
}

TEST(GitStatusAnswer, JudgedByItsFirstByte) {
  struct Case {
    std::string out;
    GitState want;
    std::string debug;
  };
  // The unknown byte is quoted in escaped form inside the message, and the debug text escapes the
  // message again, so a line feed shows one backslash in the first and two in the second. A byte
  // above ASCII is taken as the character of that number: 0xC3, the first byte of é, becomes
  // U+00C3.
  const std::vector<Case> cases{
      {"", {GitKind::Unchanged, {}}, "Unchanged"},
      {std::string("1 .M N... 100644 100644 100644 a b a.md\0", 40), {GitKind::Changed, {}}, "Changed"},
      {"2 R. N... 100644 100644 100644 a b R100 new.md", {GitKind::Changed, {}}, "Changed"},
      {"? a.md", {GitKind::Untracked, {}}, "Untracked"},
      {"! a.log", {GitKind::Ignored, {}}, "Ignored"},
      {"u UU N... 1 2 3 4 a b c a.md", {GitKind::Conflicted, {}}, "Conflicted"},
      {"# branch.oid", GitState::unknown("git status said '#'"), "Unknown(\"git status said '#'\")"},
      {"\n", GitState::unknown("git status said '\\n'"), "Unknown(\"git status said '\\\\n'\")"},
      {"\x1b[0m", GitState::unknown("git status said '\\u{1b}'"), "Unknown(\"git status said '\\\\u{1b}'\")"},
      {"'", GitState::unknown("git status said '\\''"), "Unknown(\"git status said '\\\\''\")"},
      {"\"", GitState::unknown("git status said '\"'"), "Unknown(\"git status said '\\\"'\")"},
      {"\xC3\xA9", GitState::unknown("git status said '\xC3\x83'"), "Unknown(\"git status said '\xC3\x83'\")"},
      {std::string("\0", 1), GitState::unknown("git status said '\\0'"), "Unknown(\"git status said '\\\\0'\")"},
  };
  for (const Case& c : cases) {
    GitState got = judge_git_status(c.out);
    EXPECT_EQ(got, c.want) << c.out;
    EXPECT_EQ(git_state_debug(got), c.debug) << c.out;
  }
  EXPECT_EQ(git_state_debug({GitKind::Outside, {}}), "Outside");
  EXPECT_EQ(git_state_debug({GitKind::NoGit, {}}), "NoGit");
  // Tabs and the no-break space are escaped, while a printable character outside ASCII stays as it
  // is.
  EXPECT_EQ(git_state_debug(GitState::unknown("tab\there \xC2\xA0 \xE4\xB8\xAD")), "Unknown(\"tab\\there \\u{a0} \xE4\xB8\xAD\")");
}

TEST(GitKeeper, KeepsOnlyTheActiveTabsAnswer) {
  const stdfs::path a = "/docs/a.md";
  struct Case {
    const char* name;
    std::optional<TabId> active;
    std::optional<stdfs::path> path;
    bool kept;
  };
  // std::filesystem counts a trailing separator as a difference between paths, so the second case
  // passes only if show compares more loosely than the plain ==.
  const std::vector<Case> cases{
      {"the same tab and path", 3, a, true},
      {"the same path written with repeated and trailing separators", 3, stdfs::path("/docs//a.md/"), true},
      {"another tab became active", 4, a, false},
      {"no active tab", std::nullopt, a, false},
      {"the tab is untitled now", 3, std::nullopt, false},
      {"the tab was saved under another name", 3, stdfs::path("/docs/b.md"), false},
  };
  for (const Case& c : cases) {
    // A new keeper for each case starts without a state, so has_value() afterwards tells whether
    // this very answer was kept.
    GitKeeper keeper;
    std::optional<GitQuery> q = keeper.refresh(3, a);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->tab, 3u);
    EXPECT_EQ(keeper.show(c.active, c.path, *q, changed()), c.kept) << c.name;
    EXPECT_EQ(keeper.state().has_value(), c.kept) << c.name;
  }

  // A slow answer for the tab left behind does not overwrite the newer tab's state.
  GitKeeper keeper;
  // Both queries are open at once and answered in reverse order. The late one is for tab 1 while
  // tab 2 is active, so it is turned down and the untracked state stays.
  GitQuery slow = *keeper.refresh(1, stdfs::path("/docs/one.md"));
  GitQuery fast = *keeper.refresh(2, stdfs::path("/docs/two.md"));
  EXPECT_TRUE(keeper.show(2, stdfs::path("/docs/two.md"), fast, untracked()));
  EXPECT_FALSE(keeper.show(2, stdfs::path("/docs/two.md"), slow, changed()));
  EXPECT_EQ(keeper.state(), untracked());

  // Until an answer comes the old state stays; an untitled tab clears it at once; no tab does nothing.
  EXPECT_TRUE(keeper.refresh(1, stdfs::path("/docs/one.md")));
  EXPECT_EQ(keeper.state(), untracked());
  EXPECT_FALSE(keeper.refresh(std::nullopt, std::nullopt));
  EXPECT_EQ(keeper.state(), untracked());
  // Comes last because it wipes the state that the checks before it still compare with.
  EXPECT_FALSE(keeper.refresh(5, std::nullopt));
  EXPECT_FALSE(keeper.state());
}

TEST(GitBadge, FollowsTheState) {
  struct Case {
    std::optional<GitState> state;
    std::optional<GitBadge> want;
  };
  // The five kinds of a file inside a work tree differ only in their first key; they share the
  // second key and the click that opens the history.
  auto file = [](const char* key) { return GitBadge{key, "zivu.git.open", {}, GitClick::OpenHistory}; };
  // No answer yet and a file outside any work tree both give no badge. Unknown passes its reason
  // on as plain text in place of a key, and a click on it does nothing.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},
      {GitState{GitKind::Outside, {}}, std::nullopt},
      {GitState{GitKind::Unchanged, {}}, file("zivu.git.unchanged")},
      {GitState{GitKind::Changed, {}}, file("zivu.git.changed")},
      {GitState{GitKind::Untracked, {}}, file("zivu.git.untracked")},
      {GitState{GitKind::Ignored, {}}, file("zivu.git.ignored")},
      {GitState{GitKind::Conflicted, {}}, file("zivu.git.conflicted")},
      {GitState{GitKind::NoGit, {}}, GitBadge{"zivu.git.none", "zivu.git.needs", {}, GitClick::NotifyNeeds}},
      {GitState::unknown("git exited: exit status: 2"), GitBadge{"zivu.git.unknown", {}, "git exited: exit status: 2", GitClick::None}},
  };
  for (const Case& c : cases) EXPECT_EQ(git_badge(c.state), c.want) << (c.state ? git_state_debug(*c.state) : "none");
}

TEST(GitHistory, WithoutTheHistoryApplication) {
  // The tests run from the build tree, where no history application lies beside them.
  EXPECT_EQ(history_blocked(), (NoticeRequest{NoticeKind::Warning, "zivu.git.missing", {}}));
  // A real launch attempt, expected to fail. The notice is compared with the text of the error it
  // returned, so the check holds whatever the wording is.
  auto launched = launch_history("/docs/a.md");
  ASSERT_FALSE(launched);
  EXPECT_EQ(history_failed(launched.error()), (NoticeRequest{NoticeKind::Error, "zivu.git.failed", {{"error", launched.error().text()}}}));
  EXPECT_EQ(git_needs_notice(), (NoticeRequest{NoticeKind::Warning, "zivu.git.needs", {}}));
}

}  // namespace
}  // namespace orv_zivu::features
