// The pieces of the outside-change follower that need no desk: the folder list, the banners, the
// batches of notes, the watcher over real folders and the read of a file that may not hold still.
#include "../features/feature_support.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_zivu/features/outside.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(OutsideFolders, SortedByComponentsWithoutRepeats) {
  struct Case {
    const char* what;
    std::vector<stdfs::path> files;
    std::vector<stdfs::path> folders;
  };
  // In the second case /d turns up twice with /e between, so dropping only neighbouring repeats of
  // the unsorted list would keep both. A bare name has an empty parent path, which is left out and
  // not taken for the current folder.
  const std::vector<Case> cases = {
      {"one file", {"/d/a.md"}, {"/d"}},
      {"two files of one folder around another folder", {"/d/a.md", "/e/b.md", "/d/c.md"}, {"/d", "/e"}},
      {"spellings of one folder", {"/d//x/a.md", "/d/./x/b.md", "/d/x/c.md"}, {"/d/x"}},
      // "/a-b" sorts after "/a/..." by bytes of whole strings, but components put "a" first.
      {"component order, not string order", {"/a-b/x.md", "/a/b/y.md"}, {"/a/b", "/a-b"}},
      {"dot-dot is kept", {"/d/../e/a.md", "/e/b.md"}, {"/d/../e", "/e"}},
      {"letter case counts", {"/D/a.md", "/d/b.md"}, {"/D", "/d"}},
      {"a bare name has no folder", {"a.md", "/d/b.md"}, {"/d"}},
      {"nothing open", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<stdfs::path> got = watched_folders(c.files);
    EXPECT_TRUE(same_folders(got, c.folders)) << c.what;
  }
}

// Doubled slashes, single dots and a trailing slash never change which folder is meant. Dot-dot
// can: if /d is a symbolic link, /d/../x need not be /x, so the two stay different.
TEST(OutsideFolders, SamePathIgnoresSpellingButNotParents) {
  EXPECT_TRUE(same_path("/d/x/", "/d//x"));
  EXPECT_TRUE(same_path("/d/./x", "/d/x"));
  EXPECT_FALSE(same_path("/d/../x", "/x"));
  EXPECT_FALSE(same_path("/d/x", "/d/X"));
}

TEST(OutsideBanners, EachStateHasItsKeysAndKind) {
  struct Case {
    OutsideState state;
    std::optional<OutsideBanner> banner;
  };
  // Only Unread sets the flag and hands its reason on to the banner; the other banners leave that
  // text empty.
  const std::vector<Case> cases = {
      {outside::Clear{}, std::nullopt},
      {outside::Changed{}, OutsideBanner{"zivu.outside.changed", "zivu.outside.compare", false, ""}},
      {outside::Deleted{}, OutsideBanner{"zivu.outside.deleted", "zivu.outside.save_as", false, ""}},
      {outside::Unread{"permission denied"},
       OutsideBanner{"zivu.outside.unread", "zivu.outside.refresh", true, "permission denied"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outside_banner(c.state), c.banner) << c.state.index();
}

// The second argument is an error already held before the batch. "lost" outlives two notes without
// an error, "second" outlives the empty note behind it, and "later" replaces the held "first".
TEST(OutsideNotes, TheLastErrorOfABatchWinsAndChangesClearNone) {
  EXPECT_EQ(batch_error({{}, {}}, std::nullopt), std::nullopt);
  EXPECT_EQ(batch_error({{}, {}}, "lost"), "lost");
  EXPECT_EQ(batch_error({{"first"}, {}, {"second"}, {}}, std::nullopt), "second");
  EXPECT_EQ(batch_error({{"later"}}, "first"), "later");
}

// Reading a file is itself an access. If accesses counted, the desk's own read after a change
// could call for another check, and so on without end.
TEST(OutsideNotes, PlainAccessesDoNotCount) {
  EXPECT_FALSE(event_counts({orv::FolderEvent::Kind::Access, {}}));
  EXPECT_TRUE(event_counts({orv::FolderEvent::Kind::CloseWrite, {}}));
  EXPECT_TRUE(event_counts({orv::FolderEvent::Kind::Other, {}}));
}

// The write goes to the second folder of the list, so a watcher that followed only the first would
// fail here.
TEST(OutsideWatch, AWriteInAnyWatchedFolderGivesANote) {
  TempDir dir;
  stdfs::create_directories(dir / "a");
  stdfs::create_directories(dir / "b");
  auto started = OutsideWatcher::start({dir / "a", dir / "b"});
  ASSERT_TRUE(started.has_value()) << started.error().text();
  write_file(dir / "b" / "notes.md", "x");
  std::optional<WatchNote> note;
  const orv_gui::HangClock hang;
  // The note comes from the real file system at its own time, so the loop polls, and the limit of
  // 20 seconds turns a lost note into a failure instead of a hang.
  while (!note && !hang.past(std::chrono::seconds(20))) {
    note = started->notes.try_recv();
    if (!note) std::this_thread::yield();
  }
  ASSERT_TRUE(note.has_value());
  EXPECT_FALSE(note->error.has_value());
  // Dropping the watcher closes the queue: the loop that reads it ends.
  started->watcher.reset();
  EXPECT_TRUE(started->notes.senders_gone());
}

// One good folder doesn't rescue the start: there is no watcher for a part of the list, and the
// error names the folder that failed.
TEST(OutsideWatch, AFolderThatCannotBeWatchedFailsTheWhole) {
  TempDir dir;
  auto started = OutsideWatcher::start({dir.path(), dir / "missing"});
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().text().find("missing"), std::string::npos) << started.error().text();
}

TEST(OutsideRead, DecodesAFileThatHoldsStill) {
  TempDir dir;
  // The file starts with the three bytes of the UTF-8 byte order mark and uses CRLF. Decoding
  // takes both out of the text and notes them in bom and crlf, so what was removed is still known.
  write_file(dir / "a.md", "\xEF\xBB\xBFone\r\ntwo\r\n");
  auto read = read_disk(dir / "a.md");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(read->file.text, "one\ntwo\n");
  EXPECT_TRUE(read->file.bom);
  EXPECT_TRUE(read->file.crlf);
  EXPECT_EQ(read->stamp, *FileStamp::of(dir / "a.md"));
}

TEST(OutsideRead, RetriesWhileTheStampMovesAndGivesUpAfterFive) {
  TempDir dir;
  write_file(dir / "a.md", "text\n");
  struct Case {
    const char* what;
    int moving_calls;  // stamps that differ from every other before the file holds still
    bool read;
  };
  // Each attempt takes two stamps: four moving stamps spoil the first two attempts.
  const std::vector<Case> cases = {{"still", 0, true}, {"settles", 4, true}, {"never settles", 1000, false}};
  for (const Case& c : cases) {
    int calls = 0;
    // Stands in for the stamp read_disk takes before and after reading. It starts from the file's
    // real stamp and overwrites the nanoseconds with a running count, so that no two moved stamps
    // are equal.
    auto stamp = [&](const stdfs::path& p) -> orv::Result<FileStamp> {
      FileStamp s = ORV_TRY(FileStamp::of(p));
      // With four moving calls the first attempt sees 1 and 2, the second 3 and 4. Both pairs
      // differ, so both reads are thrown away; the third attempt gets the real stamp twice and is
      // accepted.
      if (calls < c.moving_calls) s.mtime_nanos = static_cast<std::uint32_t>(++calls);
      return s;
    };
    auto read = read_disk(dir / "a.md", stamp);
    EXPECT_EQ(read.has_value(), c.read) << c.what;
    if (!c.read) {
      EXPECT_EQ(read.error().text(), "the file kept changing while read") << c.what;
      // The count grows only while stamps move, so it equals the number of stamps taken just in
      // the case that never settles.
      EXPECT_EQ(calls, 10) << "five attempts of two stamps";
    }
  }
}

TEST(OutsideRead, FailuresCarryTheirReason) {
  TempDir dir;
  write_file(dir / "bad.md", "ok \xFF\xFE then bad");
  // Begins with the UTF-16 little-endian byte order mark, followed by "hi" in two-byte units. The
  // length 6 is needed because the zero bytes would otherwise end the string after "h".
  write_file(dir / "wide.md", std::string("\xFF\xFEh\0i\0", 6));
  struct Case {
    const char* name;
    orv::ErrorKind kind;
  };
  // Both undecodable files give InvalidData, while a missing file gives NotFound, so a caller can
  // tell bad content from a file that is gone.
  for (const Case& c : std::vector<Case>{{"bad.md", orv::ErrorKind::InvalidData},
                                         {"wide.md", orv::ErrorKind::InvalidData},
                                         {"missing.md", orv::ErrorKind::NotFound}}) {
    auto read = read_disk(dir / c.name);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().kind(), c.kind) << c.name << ": " << read.error().text();
  }
}

}  // namespace
}  // namespace orv_zivu::features
