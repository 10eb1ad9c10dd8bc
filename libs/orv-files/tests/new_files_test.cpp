/*
 * Checks how a new file gets a free name, how bytes or a copied file land under that name, how a
 * rename refuses to replace a file, and how a JSON list of paths is kept. Each test works in its
 * own temporary folder and compares names, contents, mode bits, error texts and log lines. The
 * fixture sets the umask, on which the expected modes depend, and clears the fault hook, which a
 * test may leave set. The path list tests reuse that fixture with a list file of their own.
 */
#include "helpers.hpp"

#include <orv_files/new_files.hpp>
#include <orv_files/path_list.hpp>
#include <orv_files/testing.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

using namespace files_test;
namespace save = orv_files::save;
namespace recovery = orv_files::recovery;

// Asks the file system itself, in a folder of its own, so a fault of the code under test never
// reads as a missing feature of the file system.
bool file_system_renames_without_replacing(const stdfs::path& scratch) {
  stdfs::create_directory(scratch);
  write_text(scratch / "from", "");
  // A success ends the expression before errno is read. Of the failures, EINVAL alone counts as a
  // missing feature; with other errors the caller goes on, so the real test shows the trouble
  // instead of being skipped.
  bool supported = ::renameat2(AT_FDCWD, (scratch / "from").c_str(), AT_FDCWD, (scratch / "to").c_str(),
                               RENAME_NOREPLACE) == 0 ||
                   errno != EINVAL;
  stdfs::remove_all(scratch);
  return supported;
}

class NewFiles : public ::testing::Test {
 protected:
  // The modes expected below follow from this mask: 0777 less 022 gives 0755 for folders, 0666
  // less 022 gives 0644 for files.
  void SetUp() override { ::umask(022); }
  // Runs also when a failed ASSERT leaves the test early, so an injected ENOSPC does not reach the
  // next test.
  void TearDown() override { orv_files::testing::clear_fault_hook(); }
  TempDir dir;
  LogLines log;
};

TEST_F(NewFiles, FreeNames) {
  std::string ext40(40, 'e');
  // 251 + 4 bytes is exactly the 255 byte limit, so a suffix has to come out of the stem: 249 + 2
  // + 4 for "-1" and 248 + 3 + 4 for "-10".
  std::string name255 = std::string(251, 's') + ".png";
  struct Case {
    std::string wanted;
    std::uint64_t n;
    std::string name;
  };
  // The number goes before the last extension, and 0 adds none. A leading dot starts no extension,
  // and one of 40 bytes is cut to 32. With C3 A9, a two-byte character, 249 stem bytes would fit
  // beside "-1.png", but the 249th is half of it, so 248 remain. Invalid UTF-8 becomes the
  // replacement character.
  const std::vector<Case> cases = {
      {"photo.png", 0, "photo.png"},
      {"photo.png", 1, "photo-1.png"},
      {"photo.png", 12, "photo-12.png"},
      {"notes", 2, "notes-2"},
      {"archive.tar.gz", 1, "archive.tar-1.gz"},
      {".hidden", 1, ".hidden-1"},
      {"x." + ext40, 1, "x-1." + std::string(32, 'e')},
      {name255, 1, std::string(249, 's') + "-1.png"},
      {name255, 10, std::string(248, 's') + "-10.png"},
      // The stem is cut before a character that would cross the limit.
      {std::string(248, 's') + "\xC3\xA9.png", 1, std::string(248, 's') + "-1.png"},
      {"bad\xFF.png", 1, "bad\xEF\xBF\xBD-1.png"},
  };
  for (const Case& c : cases) {
    std::string got = save::free_name(c.wanted, c.n);
    EXPECT_EQ(got, c.name) << c.wanted << " " << c.n;
    EXPECT_LE(got.size(), 255u);
  }
}

TEST_F(NewFiles, WriteIntoTakesTheNextFreeName) {
  stdfs::path folder = dir / "doc" / "assets";
  auto first = save::write_new_file_into(folder, "photo.png", as_bytes("one"));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, folder / "photo.png");
  EXPECT_EQ(mode_of(folder), 0755);
  EXPECT_EQ(mode_of(*first), 0644);
  EXPECT_TRUE(log.has("files: wrote 3 bytes to " + first->string()));
  // Takes number 1 by hand, so the next write has to pass over 0 and 1 and settle on 2.
  write_text(folder / "photo-1.png", "taken");
  auto third = save::write_new_file_into(folder, "photo.png", as_bytes("three"));
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, folder / "photo-2.png");
  EXPECT_EQ(read_text(folder / "photo.png"), "one");
  EXPECT_EQ(read_text(folder / "photo-1.png"), "taken");

  // The hook returns an errno to make a step fail and 0 to let it go on. The error names
  // photo-3.png, the next free name, and the folder must keep just its three earlier files.
  orv_files::testing::set_fault_hook([](orv_files::testing::Step s) {
    return s == orv_files::testing::Step::Write ? ENOSPC : 0;
  });
  auto failed = save::write_new_file_into(folder, "photo.png", as_bytes("four"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), (folder / "photo-3.png").string() + ": no space left on device");
  EXPECT_EQ(names_in(folder).size(), 3u);
}

TEST_F(NewFiles, CopyInto) {
  write_text(dir / "pic.png", std::string(300000, 'p'));
  stdfs::path folder = dir / "assets";
  auto copy = save::copy_file_into(dir / "pic.png", folder);
  ASSERT_TRUE(copy) << copy.error().text();
  EXPECT_EQ(*copy, folder / "pic.png");
  EXPECT_EQ(read_text(*copy), std::string(300000, 'p'));
  EXPECT_TRUE(log.has("files: imported " + (dir / "pic.png").string() + " to " + copy->string()));
  EXPECT_EQ(*save::copy_file_into(dir / "pic.png", folder), folder / "pic-1.png");

  auto no_name = save::copy_file_into(dir.path() / "..", folder);
  ASSERT_FALSE(no_name);
  EXPECT_EQ(no_name.error().text(), (dir.path() / "..").string() + " has no file name");
  auto missing = save::copy_file_into(dir / "missing.png", folder);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), (dir / "missing.png").string() + ": no such file or directory");

  // A copy that fails half way leaves nothing: a source that cannot be read (a folder).
  stdfs::create_directory(dir / "folder.png");
  // Reading a folder gives EISDIR. The error names the target, not the source, and the listing
  // below shows that neither the target nor a temporary file stays behind.
  auto half = save::copy_file_into(dir / "folder.png", folder);
  ASSERT_FALSE(half);
  EXPECT_EQ(half.error().text(), (folder / "folder.png").string() + ": is a directory");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"pic-1.png", "pic.png"}));
}

TEST_F(NewFiles, RenameNeverReplaces) {
  write_text(dir / "a.md", "a");
  write_text(dir / "b.md", "b");
  if (!file_system_renames_without_replacing(dir / "probe"))
    GTEST_SKIP() << "this file system has no no-replace rename";
  auto taken = save::rename_no_replace(dir / "a.md", dir / "b.md");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text(), "file exists");
  EXPECT_EQ(taken.error().kind(), orv::ErrorKind::AlreadyExists);
  EXPECT_EQ(read_text(dir / "a.md"), "a");
  EXPECT_EQ(read_text(dir / "b.md"), "b");
  ASSERT_TRUE(save::rename_no_replace(dir / "a.md", dir / "c.md"));
  EXPECT_EQ(read_text(dir / "c.md"), "a");
  EXPECT_FALSE(stdfs::exists(dir / "a.md"));
  // The explicit length keeps the NUL inside the string. A system call would stop at it and act on
  // "x", so such a path has to be refused.
  auto nul = save::rename_no_replace(std::string("x\0y", 3), dir / "d.md");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().text(), "a path holds NUL");
  EXPECT_EQ(nul.error().kind(), orv::ErrorKind::InvalidInput);
}

class PathList : public NewFiles {
 protected:
  // The fixture does not create the state folder, so the first add has to make it.
  stdfs::path file() const { return dir / "state" / "recent.json"; }
};

TEST_F(PathList, AddMovesToTheFrontAndCaps) {
  // A missing file reads as an empty list, whereas a file of zero bytes is an error in the test of
  // other JSON below.
  EXPECT_TRUE(recovery::read_path_list(file())->empty());
  auto one = recovery::add_to_path_list(file(), "/docs/a.md");
  ASSERT_TRUE(one) << one.error().text();
  EXPECT_EQ(read_text(file()), R"(["/docs/a.md"])");
  EXPECT_EQ(mode_of(file()), 0600);
  EXPECT_EQ(mode_of(dir / "state"), 0700);
  for (const char* p : {"/docs/b.md", "/docs/c \"quoted\".md"}) ASSERT_TRUE(recovery::add_to_path_list(file(), p));
  // The third entry, named in another form, comes to the front; the length stays.
  auto moved = recovery::add_to_path_list(file(), "/docs/./a.md");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->size(), 3u);
  // The spelling given last replaces the stored one.
  EXPECT_EQ(read_text(file()), R"(["/docs/./a.md","/docs/c \"quoted\".md","/docs/b.md"])");
  // 3 + 25 entries are cut to the newest 20, which are /n/24.md down to /n/5.md.
  for (int k = 0; k < 25; ++k) ASSERT_TRUE(recovery::add_to_path_list(file(), fmt::format("/n/{}.md", k)));
  auto list = recovery::read_path_list(file());
  ASSERT_EQ(list->size(), 20u);
  EXPECT_EQ(list->front(), "/n/24.md");
  EXPECT_EQ(list->back(), "/n/5.md");
}

TEST_F(PathList, ReadDropsRepeatsAndRefusesOtherJson) {
  stdfs::create_directories(file().parent_path());
  // Entries are compared in normalised form, so "//a.md" and the second "/a.md" fall away; the
  // first spelling and the order stay.
  write_text(file(), R"(["/a.md", "/b.md", "//a.md", "/a.md"])");
  auto list = recovery::read_path_list(file());
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<stdfs::path>{"/a.md", "/b.md"}));

  for (const char* bad : {R"({"a": 1})", "[1, 2]", "not json", ""}) {
    write_text(file(), bad);
    auto r = recovery::read_path_list(file());
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().text().starts_with(file().string() + ": ")) << r.error().text();
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::Other);
    // Add and remove must fail here too, or they would overwrite content they could not read.
    EXPECT_FALSE(recovery::add_to_path_list(file(), "/c.md"));
    EXPECT_FALSE(recovery::remove_from_path_list(file(), "/c.md"));
    EXPECT_EQ(read_text(file()), bad);
  }
}

TEST_F(PathList, RemoveClearAndBadPaths) {
  for (const char* p : {"/a.md", "/b.md"}) ASSERT_TRUE(recovery::add_to_path_list(file(), p));
  ASSERT_TRUE(recovery::remove_from_path_list(file(), "/a.md"));
  EXPECT_EQ(read_text(file()), R"(["/b.md"])");
  auto bad = recovery::add_to_path_list(file(), "/bad\xFF.md");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(read_text(file()), R"(["/b.md"])");
  ASSERT_TRUE(recovery::clear_path_list(file()));
  EXPECT_EQ(read_text(file()), "[]");
  stdfs::path fresh = dir / "other" / "list.json";
  // Clearing writes an empty array instead of removing the file, so it also creates a missing list
  // and its folder.
  ASSERT_TRUE(recovery::clear_path_list(fresh));
  EXPECT_EQ(read_text(fresh), "[]");
}

}  // namespace
