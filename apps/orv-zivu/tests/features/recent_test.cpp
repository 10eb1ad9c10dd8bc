// The recent list of places: its file, remembering, clearing and forgetting, and opening a place
// or a spot through the window's actions.
#include "feature_support.hpp"

#include <orv_zivu/features/recent.hpp>

#include <fmt/format.h>

namespace orv_zivu::features {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

// The window's side of the operations, recorded.
struct RecentWindow {
  std::vector<NoticeRequest> notices;
  std::vector<std::string> calls;
  // The fourth action compares whole paths with these, without resolving links, so a test must
  // list a path in the spelling it later opens.
  std::vector<stdfs::path> already_open;
  PlaceActions actions() {
    // The lambdas fill the struct by position. The folder and open actions have the same
    // signature, so swapping them would still compile and only the recorded words would tell them
    // apart. All four capture this, so the window must outlive the actions.
    return PlaceActions{
        [this](const NoticeRequest& n) { notices.push_back(n); },
        [this](const stdfs::path& p) { calls.push_back("folder " + p.string()); },
        [this](const stdfs::path& p) { calls.push_back("open " + p.string()); },
        [this](const stdfs::path& p) -> orv::Result<bool> {
          return std::find(already_open.begin(), already_open.end(), p) != already_open.end();
        },
    };
  }
};

class Recent : public ::testing::Test {
 protected:
  // Writes a real file, because remembering a path that does not exist fails.
  stdfs::path place(const std::string& name) {
    stdfs::path p = dir_ / "places" / name;
    write_file(p, "# " + name + "\n");
    return p;
  }
  // Strings are compared rather than paths: path equality goes by elements and would treat a
  // leftover double separator as equal to a single one.
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const auto& p : places_.list()) out.push_back(p.string());
    return out;
  }
  // Must stay above the list, whose initializer takes its file path from this directory.
  TempDir dir_;
  RecentPlaces places_{dir_ / "app/recent.json"};
  RecentWindow window_;
};

TEST_F(Recent, KeepsTheTwentyNewestInCompactJson) {
  EXPECT_FALSE(places_.read());  // no file yet: an empty list
  // The names run from 00 to 20, one more than the list holds, so the last round pushes out 00.md
  // and leaves 20.md in front and 01.md at the back.
  for (int i = 0; i < 21; ++i) EXPECT_TRUE(places_.remember_place(place(fmt::format("{:02}.md", i)), window_.actions()));
  ASSERT_EQ(places_.list().size(), 20u);
  EXPECT_EQ(places_.list().front(), dir_ / "places/20.md");
  EXPECT_EQ(places_.list().back(), dir_ / "places/01.md");
  std::string json = read_file(places_.file());
  EXPECT_TRUE(json.starts_with("[\"" + (dir_ / "places/20.md").string() + "\",\""));
  EXPECT_EQ(json.back(), ']');
  // The search covers the stored paths as well as the punctuation, so it also needs a temporary
  // directory with no space in its path.
  EXPECT_EQ(json.find(' '), std::string::npos);
  EXPECT_TRUE(window_.notices.empty());

  // A second object over the same file shows that the order comes from what was written and not
  // from memory.
  RecentPlaces again(places_.file());
  EXPECT_FALSE(again.read());
  EXPECT_EQ(again.list(), places_.list());
}

TEST_F(Recent, TheSamePlaceMovesToTheFront) {
  stdfs::path a = place("a.md"), b = place("b.md");
  stdfs::create_directories(dir_ / "folder");
  stdfs::create_symlink(dir_ / "places", dir_ / "link");
  struct Case {
    const char* name;
    stdfs::path given;
  };
  const std::vector<Case> cases{
      {"the path itself", a},
      {"a trailing separator on a folder", (dir_ / "folder").string() + "/"},
      {"repeated separators", (dir_ / "places").string() + "//a.md"},
      {"through a symbolic link", dir_ / "link/a.md"},
      {"with . and ..", dir_ / "places/./../places/a.md"},
  };
  // The rounds share one list, and the first one puts a.md in it for the rest. Remembering b and
  // then the folder fixes the order of the other two before the spelling under test is added.
  for (const Case& c : cases) {
    ASSERT_TRUE(places_.remember_place(b, window_.actions()));
    ASSERT_TRUE(places_.remember_place(dir_ / "folder", window_.actions()));
    ASSERT_TRUE(places_.remember_place(c.given, window_.actions())) << c.name;
    std::vector<std::string> want{a.string(), (dir_ / "folder").string(), b.string()};
    // In the folder's round the list is already folder, b, a when the spelling with the trailing
    // separator arrives, so the folder stays in front and a.md, left from the first round, comes
    // last.
    if (c.given.string().ends_with("/")) want = {(dir_ / "folder").string(), b.string(), a.string()};
    EXPECT_EQ(listed(), want) << c.name;
  }
}

TEST_F(Recent, FailuresLeaveTheListAsItWas) {
  stdfs::path a = place("a.md");
  ASSERT_TRUE(places_.remember_place(a, window_.actions()));

  EXPECT_FALSE(places_.remember_place(dir_ / "places/gone.md", window_.actions()));
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].kind, NoticeKind::Error);
  EXPECT_EQ(window_.notices[0].key, "office.error.engine");
  EXPECT_EQ(window_.notices[0].args.at(0).second, (dir_ / "places/gone.md").string() + ": no such file or directory");

  // The byte E9 followed by a dot is not valid UTF-8. The file does exist, so the refusal comes
  // from its name and not from a missing file.
  stdfs::path latin1 = place("caf\xE9.md");
  EXPECT_FALSE(places_.remember_place(latin1, window_.actions()));
  EXPECT_EQ(window_.notices.back().args.at(0).second, "path contains invalid UTF-8 characters");

  // While the file does not read, every remember fails alike; clearing mends it.
  write_file(places_.file(), "not json");
  // The path exists and is already listed, so the unreadable list file is the one reason left to
  // fail. The list in memory keeps its entry.
  EXPECT_FALSE(places_.remember_place(a, window_.actions()));
  EXPECT_TRUE(window_.notices.back().args.at(0).second.starts_with(places_.file().string() + ": "));
  EXPECT_EQ(listed(), std::vector<std::string>{a.string()});
  // Clearing succeeds over content that does not parse: it replaces the file with an empty array,
  // after which remembering works again.
  EXPECT_TRUE(places_.clear_recent(window_.actions()));
  EXPECT_EQ(read_file(places_.file()), "[]");
  EXPECT_TRUE(places_.list().empty());
  EXPECT_TRUE(places_.remember_place(a, window_.actions()));
  EXPECT_EQ(listed(), std::vector<std::string>{a.string()});
}

TEST_F(Recent, ReadingTheFile) {
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::string> want;
    bool fails;
  };
  // None of these paths is created, as reading does not ask that they exist. Spellings are still
  // tidied: /a//x.md becomes /a/x.md and is dropped as a repeat of the first entry.
  const std::vector<Case> cases{
      {"the same path twice shows once, where it came first", R"(["/a/x.md","/b","/a//x.md","/c"])", {"/a/x.md", "/b", "/c"}, false},
      {"white space around the array", " \n[\"/a\"]\n ", {"/a"}, false},
      {"text after the array", R"(["/a"] [])", {}, true},
      {"not strings", R"(["/a", 3])", {}, true},
      {"an object", R"({"path": "/a"})", {}, true},
  };
  for (const Case& c : cases) {
    write_file(places_.file(), c.json);
    std::optional<orv::Error> failed = places_.read();
    EXPECT_EQ(failed.has_value(), c.fails) << c.name;
    // A failed read empties the list: the first failing case follows one that left /a in it. This
    // differs from a failed remember, which keeps the entries.
    EXPECT_EQ(listed(), c.want) << c.name;
    if (failed) {
      EXPECT_TRUE(failed->text().starts_with(places_.file().string() + ": ")) << failed->text();
      EXPECT_EQ(recent_read_failed(*failed), (NoticeRequest{NoticeKind::Error, "office.error.engine", {{"error", failed->text()}}}));
    }
  }
}

TEST_F(Recent, AMovedFileLeavesTheList) {
  stdfs::path old_name = place("old.md"), other = place("other.md");
  ASSERT_TRUE(places_.remember_place(old_name, window_.actions()));
  ASSERT_TRUE(places_.remember_place(other, window_.actions()));

  // Saved under a new name while the old file stays: it stays listed.
  places_.forget_moved(old_name, window_.actions());
  EXPECT_EQ(listed(), (std::vector<std::string>{other.string(), old_name.string()}));

  // Now the old path is really gone, so forgetting it has to write the list. The broken file
  // prevents that, which gives the one notice and leaves both entries.
  stdfs::rename(old_name, dir_ / "places/new.md");
  write_file(places_.file(), "broken");
  places_.forget_moved(old_name, window_.actions());
  EXPECT_EQ(listed(), (std::vector<std::string>{other.string(), old_name.string()}));
  ASSERT_EQ(window_.notices.size(), 1u);

  // Once the list writes again, the old path leaves the file and the list, whatever its spelling.
  write_file(places_.file(), "[\"" + old_name.string() + "\",\"" + other.string() + "\"]");
  ASSERT_FALSE(places_.read());
  // The file no longer exists, yet the spelling with the double separator still has to match its
  // entry.
  places_.forget_moved((dir_ / "places").string() + "//old.md", window_.actions());
  EXPECT_EQ(listed(), std::vector<std::string>{other.string()});
  EXPECT_EQ(read_file(places_.file()), "[\"" + other.string() + "\"]");
}

TEST_F(Recent, OpeningAPlace) {
  stdfs::path file = place("a.md"), open = place("open.md");
  stdfs::create_directories(dir_ / "notes");
  stdfs::create_symlink(dir_ / "notes", dir_ / "notes-link");
  window_.already_open = {open};

  // The link counts as a folder because of what it points to, but the action receives the link's
  // own path and not its target.
  places_.open_place(dir_ / "notes-link", window_.actions());
  places_.open_place(file, window_.actions());
  places_.open_place(open, window_.actions());
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"folder " + (dir_ / "notes-link").string(), "open " + file.string(),
                                                     "open " + open.string()}));
  // Only the file that was open already is remembered here; a new tab remembers its own file.
  EXPECT_EQ(listed(), std::vector<std::string>{open.string()});
}

TEST_F(Recent, OpeningASpot) {
  stdfs::path a = place("a.md"), b = place("b.md");
  stdfs::create_symlink(dir_ / "places", dir_ / "link");
  // Tab 1 has no file, and tab 2 shows a.md through the link, so finding it by the plain path
  // takes more than comparing spellings.
  const std::vector<PlaceTab> tabs{{1, std::nullopt}, {2, dir_ / "link/a.md"}, {3, b}};
  struct Case {
    const char* name;
    std::optional<TabId> tab;
    stdfs::path path;
    std::optional<TabId> shown;
    std::optional<PendingSpot> pending;
  };
  // In the second case tab 3 shows b.md, yet the closed tab 9 is not replaced by it: the search by
  // path is for hits that name no tab.
  const std::vector<Case> cases{
      {"the hit's tab is open", 3, b, 3, std::nullopt},
      {"the hit's tab was closed: the file opens with the spot pending", 9, b, std::nullopt, PendingSpot{b, 4, 2}},
      {"a tab showing the file under another path", std::nullopt, a, 2, std::nullopt},
      {"no tab shows the file", std::nullopt, place("c.md"), std::nullopt, PendingSpot{dir_ / "places/c.md", 4, 2}},
      {"a file that is gone leaves no spot", std::nullopt, dir_ / "gone.md", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh list for each case keeps a pending spot from carrying over into the next.
    RecentPlaces places(dir_ / "app/recent.json");
    RecentWindow window;
    EXPECT_EQ(places.open_at(c.tab, c.path, 4, 2, tabs, window.actions()), c.shown) << c.name;
    EXPECT_EQ(places.pending(), c.pending) << c.name;
    std::vector<std::string> want_calls;
    // The open action is called for the missing file too; it is just the pending spot that is left
    // out.
    if (!c.shown) want_calls.push_back("open " + c.path.string());
    EXPECT_EQ(window.calls, want_calls) << c.name;
  }

  // The spot waits for its own file's tab, and is taken once.
  RecentPlaces places(dir_ / "app/recent.json");
  RecentWindow window;
  places.open_at(std::nullopt, dir_ / "link/a.md", 7, 1, {}, window.actions());
  EXPECT_FALSE(places.take_pending(b));
  // The spot was asked for through the link but comes back with the plain path. The failed take
  // for b.md before it did not use it up.
  EXPECT_EQ(places.take_pending(a), (PendingSpot{a, 7, 1}));
  EXPECT_FALSE(places.take_pending(a));
  // A later spot for a file that is gone leaves the earlier one in place.
  places.open_at(std::nullopt, b, 1, 0, {}, window.actions());
  places.open_at(std::nullopt, dir_ / "gone.md", 2, 0, {}, window.actions());
  EXPECT_EQ(places.pending(), (PendingSpot{b, 1, 0}));
}

TEST(TabText, CopiesUnderTheTextLock) {
  struct FakeTab {
    TabId id;
    SharedTextHandle text;
  };
  std::vector<FakeTab> tabs{{1, std::make_shared<SharedText>(TextFile{"a", "a", false, false})}, {2, nullptr}};
  // The lock is a temporary that ends with this statement, so the text is free again when tab_text
  // takes the lock.
  tabs[0].text->lock().text() = "edited";
  EXPECT_EQ(tab_text(tabs, 1), std::optional<std::string>("edited"));
  // A tab without a text gives the same empty answer as an id that no tab has.
  EXPECT_EQ(tab_text(tabs, 2), std::nullopt);
  EXPECT_EQ(tab_text(tabs, 3), std::nullopt);
}

}  // namespace
}  // namespace orv_zivu::features
