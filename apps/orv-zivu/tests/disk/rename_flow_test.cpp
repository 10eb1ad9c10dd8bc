// Renaming the file of an open tab: the file moves in its folder, never over another file, and
// the tab, its session and the registry follow; refused names and tabs touch nothing.
#include "disk_fixture.hpp"

#include <orv_zivu/features/outside_run.hpp>

#include <gtest/gtest.h>

namespace orv_zivu::features::testing {
namespace {

namespace stdfs = std::filesystem;

// The rename only starts inside update(); the move and the tab's change are checked after
// drain_until_idle() has run the work to its end.
TEST_F(DiskFlow, ARenameMovesTheFileAndTheTabFollows) {
  old_file(dir / "old.md", "text\n");
  TabId id = open(dir / "old.md");
  // The spaces and the tab around the name are trimmed before use, so the file on disk is exactly
  // new.md.
  update([&](FakeDesk& d, FakeDesk::Cx& c) { start_rename_file(d, id, "  new.md\t", c); });
  cx.drain_until_idle();
  EXPECT_TRUE(state().notices.empty());
  EXPECT_FALSE(stdfs::exists(dir / "old.md"));
  EXPECT_EQ(read_file(dir / "new.md"), "text\n");
  EXPECT_EQ(*tab(id).session.path(), dir / "new.md");
  EXPECT_EQ(*tab(id).title, "new.md");
  // One entry, not two: the registry's old path has to be replaced, not joined by the new one.
  ASSERT_EQ(state().office.sessions.entries().size(), 1u);
  EXPECT_EQ(state().office.sessions.entries()[0].path, dir / "new.md");
  EXPECT_EQ(state().synced, std::vector<TabId>{id});
  EXPECT_EQ(state().folder_reopens, 1);
  // The rename's own events find the stamps equal: no banner, no read.
  settle_clock();
  EXPECT_TRUE(std::holds_alternative<outside::Clear>(outside_of(id)));
}

TEST_F(DiskFlow, RefusedRenamesTouchNothing) {
  struct Case {
    const char* what;
    std::string name;
    std::string key;
    std::uint8_t kind;
    bool untitled = false;
    bool saving = false;
  };
  // The last two fields are untitled and saving. taken.md passes the name rule and fails only at
  // the move, hence an error where the other cases give a warning.
  const std::vector<Case> cases = {
      {"a name that exists", "taken.md", "zivu.rename.failed", kNoticeError},
      {"a name with a slash", "../away.md", "zivu.rename.bad", kNoticeWarning},
      {"a name with a backslash", "a\\b.md", "zivu.rename.bad", kNoticeWarning},
      {"a name without the extension", "notes.txt", "zivu.rename.format", kNoticeWarning},
      {"an untitled tab", "fine.md", "zivu.rename.untitled", kNoticeWarning, true},
      {"a tab being saved", "fine.md", "zivu.rename.saving", kNoticeWarning, false, true},
  };
  // Each pass writes both files again and closes its tabs, and expects exactly one notice, so
  // nothing may carry over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    old_file(dir / "old.md", "mine\n");
    old_file(dir / "taken.md", "other\n");
    TabId id = c.untitled ? open_untitled() : open(dir / "old.md");
    // The flag is set by hand, so the rename meets a tab being saved without depending on the
    // timing of a real save.
    if (c.saving) update([&](FakeDesk& d, FakeDesk::Cx&) { d.office.find_tab(id)->saving = true; });
    update([&](FakeDesk& d, FakeDesk::Cx& cx) { start_rename_file(d, id, c.name, cx); });
    cx.drain_until_idle();
    ASSERT_EQ(state().notices.size(), 1u);
    EXPECT_EQ(state().notices[0].key, c.key);
    EXPECT_EQ(state().notices[0].kind, c.kind);
    EXPECT_EQ(read_file(dir / "old.md"), "mine\n");
    EXPECT_EQ(read_file(dir / "taken.md"), "other\n");
    // Joined to the folder, "../away.md" would land in the parent, so that is where a stray file
    // is looked for.
    EXPECT_FALSE(stdfs::exists(dir.path().parent_path() / "away.md"));
    // fine.md is a valid name, so in its two cases the refusal comes from the tab's state alone.
    EXPECT_FALSE(stdfs::exists(dir / "fine.md"));
    if (!c.untitled) {
      EXPECT_EQ(*tab(id).session.path(), dir / "old.md");
    }
    close_all();
  }
}

TEST_F(DiskFlow, TheFailureNamesTheOldFile) {
  old_file(dir / "old.md", "mine\n");
  old_file(dir / "taken.md", "other\n");
  TabId id = open(dir / "old.md");
  update([&](FakeDesk& d, FakeDesk::Cx& c) { start_rename_file(d, id, "taken.md", c); });
  cx.drain_until_idle();
  ASSERT_EQ(state().notices.size(), 1u);
  const NoticeArgs& args = state().notices[0].args;
  ASSERT_EQ(args.size(), 2u);
  // The notice names the file that stayed, old.md, and not the wanted name taken.md.
  EXPECT_EQ(args[0], (std::pair<std::string, std::string>{"name", "old.md"}));
  EXPECT_EQ(args[1].first, "error");
  EXPECT_FALSE(args[1].second.empty());
}

TEST_F(DiskFlow, ATabClosedDuringTheRenameIsLeftAlone) {
  old_file(dir / "old.md", "text\n");
  TabId id = open(dir / "old.md");
  update([&](FakeDesk& d, FakeDesk::Cx& c) {
    start_rename_file(d, id, "new.md", c);
    // Clearing the tabs in the same update makes the rename end with no tab to follow it: the file
    // still moves, but nothing is synced.
    d.office.tabs.clear();
  });
  cx.drain_until_idle();
  EXPECT_TRUE(stdfs::exists(dir / "new.md"));
  EXPECT_TRUE(state().synced.empty());
}

}  // namespace
}  // namespace orv_zivu::features::testing
