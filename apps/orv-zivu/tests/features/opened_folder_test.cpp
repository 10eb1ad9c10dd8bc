// The listing of an opened folder's Markdown files and the window's record of it.
#include "feature_support.hpp"

#include <orv_zivu/features/opened_folder.hpp>

#include <unistd.h>

namespace orv_zivu::features {
namespace {

using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

// Paths come back relative to the opened folder with their own spelling. Names starting with a dot
// are left out, and so is everything below a folder such as .git.
TEST(ListMarkdownFiles, WhatIsListedAndInWhichOrder) {
  TempDir dir;
  // The extension is matched without regard to case, so c.MARKDOWN and Z.Md count. The near misses
  // do not: "md" has no dot, and x.mdx and y.md.txt end in something else.
  for (const char* name : {"b.md", "A.md", "notes.txt", ".hidden.md", "sub/c.MARKDOWN", "sub/deeper/Z.Md", ".git/HEAD.md",
                           "x.mdx", "md", "y.md.txt", "sub/.draft.markdown", "\xCE\xA3\xCE\x91.md", "\xC3\x84rger.md"})
    write_file(dir / name, "text\n");
  stdfs::create_directories(dir / "empty");
  stdfs::create_directory(dir / "folder.md");  // a folder with a Markdown name is walked, not listed
  write_file(dir / "folder.md/inner.md", "text\n");
  // Neither link shows up in the result: link.md is not listed beside b.md, and linked-sub is not
  // walked, so the files in sub appear once.
  stdfs::create_symlink(dir / "b.md", dir / "link.md");
  stdfs::create_directory_symlink(dir / "sub", dir / "linked-sub");

  auto files = list_markdown_files(dir.path());
  ASSERT_TRUE(files) << files.error().text();
  EXPECT_EQ(*files, (std::vector<std::string>{"A.md", "b.md", "folder.md/inner.md", "sub/c.MARKDOWN", "sub/deeper/Z.Md",
                                              "\xC3\x84rger.md", "\xCE\xA3\xCE\x91.md"}));
}

// Sorting compares lowered names, and three of these four lower to note.md. Equal names must keep
// the order in which the folder was walked, so the sort has to be stable. The test needs a file
// system that tells upper from lower case.
TEST(ListMarkdownFiles, NamesThatLowerAlikeKeepTheWalksOrder) {
  TempDir dir;
  write_file(dir / "Note.md", "");
  write_file(dir / "note.md", "");
  write_file(dir / "NOTE.md", "");
  write_file(dir / "note.markdown", "");
  // The order of a directory walk is unspecified, so it is recorded here instead of written out.
  // The filter takes Note.md, NOTE.md and note.md and leaves out note.markdown, which sorts first.
  std::vector<std::string> walk;
  for (const auto& e : stdfs::directory_iterator(dir.path()))
    if (e.path().filename().string().starts_with("N") || e.path().filename().string() == "note.md") walk.push_back(e.path().filename().string());
  auto files = list_markdown_files(dir.path());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 4u);
  EXPECT_EQ(files->front(), "note.markdown");  // "a" before "d"
  EXPECT_EQ(std::vector<std::string>(files->begin() + 1, files->end()), walk);
}

TEST(ListMarkdownFiles, AnyFailureFailsTheWholeWalk) {
  TempDir dir;
  auto missing = list_markdown_files(dir / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), (dir / "gone").string() + ": no such file or directory");
  write_file(dir / "plain.md", "");
  // A plain file given as the root is an error, not a listing of one.
  EXPECT_FALSE(list_markdown_files(dir / "plain.md"));

  // Permissions stop only a user that is not the superuser.
  if (::geteuid() != 0) {
    write_file(dir / "top.md", "");
    write_file(dir / "locked/inside.md", "");
    stdfs::permissions(dir / "locked", stdfs::perms::none);
    auto locked = list_markdown_files(dir.path());
    // The permissions come back before the checks, because a failing ASSERT leaves the test at
    // once and would leave the folder locked.
    stdfs::permissions(dir / "locked", stdfs::perms::owner_all);
    ASSERT_FALSE(locked);
    // The error names the subfolder that could not be read, not the root of the walk.
    EXPECT_EQ(locked.error().text(), (dir / "locked").string() + ": permission denied");
  }
}

// Each listing that succeeds replaces folder and files and raises the revision by one. A failed
// one changes none of these, nor the recent places, and sends a single notice.
TEST(OpenedFolder, KeepsTheLastListingThatSucceeded) {
  TempDir dir;
  write_file(dir / "notes/a.md", "");
  stdfs::create_directories(dir / "empty");
  RecentPlaces recent(dir / "app/recent.json");
  std::vector<NoticeRequest> notices;
  PlaceActions actions{[&](const NoticeRequest& n) { notices.push_back(n); }, {}, {}, {}};
  OpenedFolder opened;

  EXPECT_TRUE(opened.listed(dir / "notes", list_markdown_files(dir / "notes"), recent, actions));
  EXPECT_EQ(opened.folder(), std::optional<stdfs::path>(dir / "notes"));
  EXPECT_EQ(opened.files(), std::vector<std::string>{"a.md"});
  EXPECT_EQ(opened.revision(), 1u);

  // An empty folder is kept too, and remembered.
  EXPECT_TRUE(opened.listed(dir / "empty", list_markdown_files(dir / "empty"), recent, actions));
  EXPECT_TRUE(opened.files().empty());
  EXPECT_EQ(opened.revision(), 2u);
  // The newest place stands first.
  EXPECT_EQ(recent.list(), (std::vector<stdfs::path>{dir / "empty", dir / "notes"}));

  EXPECT_FALSE(opened.listed(dir / "gone", list_markdown_files(dir / "gone"), recent, actions));
  EXPECT_EQ(opened.folder(), std::optional<stdfs::path>(dir / "empty"));
  EXPECT_EQ(opened.revision(), 2u);
  EXPECT_EQ(recent.list().size(), 2u);
  EXPECT_EQ(notices, (std::vector<NoticeRequest>{{NoticeKind::Error, "office.error.open",
                                                  {{"name", (dir / "gone").string()},
                                                   {"error", (dir / "gone").string() + ": no such file or directory"}}}}));
}

TEST(LowerCase, FullMappingOfTheWholeText) {
  struct Case {
    std::string text, want;
  };
  const std::vector<Case> cases{
      {"README.MD", "readme.md"},
      {"\xC4\xB0.md", "i\xCC\x87.md"},                          // the capital I with a dot grows a combining dot
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                 // a word-final capital sigma becomes final sigma
      {"a\xFF" "B", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(lower_case(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace orv_zivu::features
