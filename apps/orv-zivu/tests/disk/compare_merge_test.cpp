// The comparison of the user's text with the disk's over their common ancestor: which regions
// conflict, when the merge may be used, and the text each set of takes gives.
#include <orv_zivu/features/compare.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_zivu::features {
namespace {

namespace git = orv_tavu_component::git;

DiskRead disk_text(std::string text) {
  DiskRead read;
  // The copy into bytes has to come before the move on the next line, which leaves the parameter
  // without its text. Both fields hold the same string, so these helpers stand for a file without
  // a byte order mark or line break conversion.
  read.file.bytes = text;
  read.file.text = std::move(text);
  return read;
}

TEST(CompareMerge, ChangesOnDifferentLinesMergeAtOnce) {
  CompareDialog dialog = build_compare(4, disk_text("one\ntwo\nthree\nDISK\n"), "one\ntwo\nthree\nfour\n",
                                       "MINE\ntwo\nthree\nfour\n");
  EXPECT_EQ(dialog.tab, 4u);
  EXPECT_TRUE(dialog.choices.empty());
  EXPECT_TRUE(merge_ready(dialog));
  git::MergedText merged = merged_text(dialog);
  EXPECT_EQ(merged.text, "MINE\ntwo\nthree\nDISK\n");
  EXPECT_EQ(merged.open_conflicts, 0u);
}

TEST(CompareMerge, EachTakeOfAConflictGivesItsText) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, git::TakeSide>> takes;
    bool ready;
    std::string text;
  };
  // Each case has exactly one conflict, number 0. Take 7 therefore matches nothing: the merge
  // stays unready and the text keeps its markers, just as in the undecided case.
  const std::vector<Case> cases = {
      {"undecided", {}, false, "a\n<<<<<<< ours\nmine\n=======\ndisk\n>>>>>>> theirs\nz\n"},
      {"yours", {{0, git::TakeSide::Ours}}, true, "a\nmine\nz\n"},
      {"the disk's", {{0, git::TakeSide::Theirs}}, true, "a\ndisk\nz\n"},
      {"both, yours first", {{0, git::TakeSide::Both}}, true, "a\nmine\ndisk\nz\n"},
      {"a take past the last conflict", {{7, git::TakeSide::Ours}}, false,
       "a\n<<<<<<< ours\nmine\n=======\ndisk\n>>>>>>> theirs\nz\n"},
  };
  for (const Case& c : cases) {
    // The dialog is built anew for each case because take_side changes it, and an earlier take
    // would otherwise decide the next case.
    CompareDialog dialog = build_compare(1, disk_text("a\ndisk\nz\n"), "a\nbase\nz\n", "a\nmine\nz\n");
    ASSERT_EQ(dialog.choices.size(), 1u) << c.what;
    for (auto [conflict, side] : c.takes) take_side(dialog, conflict, side);
    EXPECT_EQ(merge_ready(dialog), c.ready) << c.what;
    EXPECT_EQ(merged_text(dialog).text, c.text) << c.what;
  }
}

TEST(CompareMerge, MarkersFollowTheTextsLineBreak) {
  // None of the three texts ends in a line break. The merge still puts CRLF after "mine", after
  // "disk" and after the last marker, so that no marker is glued to a line of text.
  CompareDialog dialog = build_compare(1, disk_text("a\r\ndisk"), "a\r\nbase", "a\r\nmine");
  git::MergedText merged = merged_text(dialog);
  EXPECT_EQ(merged.text, "a\r\n<<<<<<< ours\r\nmine\r\n=======\r\ndisk\r\n>>>>>>> theirs\r\n");
  EXPECT_EQ(merged.open_conflicts, 1u);
}

}  // namespace
}  // namespace orv_zivu::features
