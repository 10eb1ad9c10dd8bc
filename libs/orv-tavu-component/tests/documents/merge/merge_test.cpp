// The three-way line merge: its regions for LF, CR LF and CR texts, and the merged text with
// choices and conflict markers.
#include <orv_tavu_component/git/line_diff.hpp>
#include <orv_tavu_component/git/merge.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::git {
namespace {

// No separator is needed between lines, as each line's escaped break shows where it ends.
std::string shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    for (char c : line) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return out;
}

// "U(base/ours/theirs) O(..) T(..) S(..) C(..)", breaks written as \n and \r.
std::string shown(const std::vector<MergeRegion>& regions) {
  std::string out;
  for (const MergeRegion& r : regions) {
    if (!out.empty()) out += ' ';
    // The letter is picked by the enum's number, so reordering RegionKind would change the letters
    // here. S stands for Both, where the two sides are the same.
    out += "UOTSC"[static_cast<int>(r.kind)];
    out += "(" + shown(r.base) + "/" + shown(r.ours) + "/" + shown(r.theirs) + ")";
  }
  return out;
}

TEST(LineCutting, KeepsEveryKindOfBreak) {
  using Lines = std::vector<std::string_view>;
  // An empty text has no lines at all, not one empty line.
  EXPECT_EQ(cut_lines(""), Lines{});
  EXPECT_EQ(cut_lines("a"), Lines{"a"});
  // The last piece counts as a line even without a break.
  EXPECT_EQ(cut_lines("a\nb\r\nc\rd"), (Lines{"a\n", "b\r\n", "c\r", "d"}));
  // A CR takes the next byte into its break only if that is an LF. So the first CR stands alone,
  // the second joins the LF, and the last LF is a line of its own.
  EXPECT_EQ(cut_lines("\r\r\n\n"), (Lines{"\r", "\r\n", "\n"}));
}

TEST(MergeTexts, Regions) {
  struct Case {
    const char* name;
    std::string base, ours, theirs, want;
  };
  const std::vector<Case> cases{
      {"all equal", "a\nb\n", "a\nb\n", "a\nb\n", "U(a\\nb\\n/a\\nb\\n/a\\nb\\n)"},
      {"all empty", "", "", "", ""},
      {"one side each, far apart", "1\n2\n3\n4\n5\n", "1\nX\n3\n4\n5\n", "1\n2\n3\n4\nY\n",
       "U(1\\n/1\\n/1\\n) O(2\\n/X\\n/2\\n) U(3\\n4\\n/3\\n4\\n/3\\n4\\n) T(5\\n/5\\n/Y\\n)"},
      {"neighbouring lines touch", "1\n2\n3\n4\n", "1\nX\n3\n4\n", "1\n2\nY\n4\n",
       "U(1\\n/1\\n/1\\n) C(2\\n3\\n/X\\n3\\n/2\\nY\\n) U(4\\n/4\\n/4\\n)"},
      {"the same deletion", "1\n2\n3\n", "1\n3\n", "1\n3\n", "U(1\\n/1\\n/1\\n) S(2\\n//) U(3\\n/3\\n/3\\n)"},
      {"the same edit", "1\n2\n", "1\nZ\n", "1\nZ\n", "U(1\\n/1\\n/1\\n) S(2\\n/Z\\n/Z\\n)"},
      {"conflict on the first line", "a\nb\nc\n", "A\nb\nc\n", "Z\nb\nc\n", "C(a\\n/A\\n/Z\\n) U(b\\nc\\n/b\\nc\\n/b\\nc\\n)"},
      {"conflict on a last line without break", "a\nb\nc", "a\nb\nC", "a\nb\nK", "U(a\\nb\\n/a\\nb\\n/a\\nb\\n) C(c/C/K)"},
      {"insertion at the edge of the other's change", "1\n2\n3\n", "1\nx\n2\n3\n", "1\nY\n3\n",
       "U(1\\n/1\\n/1\\n) C(2\\n/x\\n2\\n/Y\\n) U(3\\n/3\\n/3\\n)"},
      {"the same insertion at the end", "a\n", "a\nb\n", "a\nb\n", "U(a\\n/a\\n/a\\n) S(/b\\n/b\\n)"},
      {"insertions into an empty base", "", "x\n", "y\n", "C(/x\\n/y\\n)"},
      {"CR LF text", "a\r\nb\r\nc\r\n", "A\r\nb\r\nc\r\n", "a\r\nb\r\nC\r\n",
       "O(a\\r\\n/A\\r\\n/a\\r\\n) U(b\\r\\n/b\\r\\n/b\\r\\n) T(c\\r\\n/c\\r\\n/C\\r\\n)"},
      {"CR text", "a\rb\rc\r", "a\rB\rc\r", "a\rb\rc\rd\r",
       "U(a\\r/a\\r/a\\r) O(b\\r/B\\r/b\\r) U(c\\r/c\\r/c\\r) T(//d\\r)"},
      {"a changed break is a changed line", "a\nb\n", "a\r\nb\n", "a\nb\n", "O(a\\n/a\\r\\n/a\\n) U(b\\n/b\\n/b\\n)"},
      {"a grown stretch takes three hunks", "1\n2\n3\n4\n5\n", "X\n2\nY\n4\n5\n", "1\nP\n3\nQ\n5\n",
       "C(1\\n2\\n3\\n4\\n/X\\n2\\nY\\n4\\n/1\\nP\\n3\\nQ\\n) U(5\\n/5\\n/5\\n)"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(merge_three_way(c.base, c.ours, c.theirs)), c.want) << c.name;
}

TEST(MergedText, ChoicesMarkersAndBreaks) {
  // Choices are stored as plain bytes, so the enum has to be cast.
  const auto take = [](TakeSide side) { return static_cast<std::uint8_t>(side); };
  struct Case {
    const char* name;
    std::string base, ours, theirs;
    // Choices go by conflict order, the first one for the first conflict. Conflicts past the end
    // of the list stay open.
    MergeChoices choices;
    std::string want;
    std::size_t open;
  };
  // The markers take the break that the base uses, then the one in ours, and LF if there is none.
  // A side without a final break gets one before the next marker, so that the marker starts its
  // own line. Taking both does the same between the sides: "A" and "Z" give "A\nZ", with nothing
  // added at the end.
  const std::vector<Case> cases{
      {"equal texts", "a\nb", "a\nb", "a\nb", {}, "a\nb", 0},
      {"one side each", "1\n2\n3\n", "1\nX\n3\n", "1\n2\n3\nY\n", {}, "1\nX\n3\nY\n", 0},
      {"undecided, ours without a final break", "a\nb", "a\nB", "a\nK", {},
       "a\n<<<<<<< ours\nB\n=======\nK\n>>>>>>> theirs\n", 1},
      {"markers break as a CR LF base does", "a\r\nb\r\n", "a\r\nB\r\n", "a\r\nK\r\n", {},
       "a\r\n<<<<<<< ours\r\nB\r\n=======\r\nK\r\n>>>>>>> theirs\r\n", 1},
      {"no break in the base, CR in ours", "a", "b\r", "c", {}, "<<<<<<< ours\rb\r=======\rc\r>>>>>>> theirs\r", 1},
      {"no break anywhere", "a", "b", "c", {}, "<<<<<<< ours\nb\n=======\nc\n>>>>>>> theirs\n", 1},
      {"take ours", "a\nb\n", "a\nB\n", "a\nK\n", {take(TakeSide::Ours)}, "a\nB\n", 0},
      {"take theirs", "a\nb\n", "a\nB\n", "a\nK\n", {take(TakeSide::Theirs)}, "a\nK\n", 0},
      {"take both", "a\nb\n", "a\nB\n", "a\nK\n", {take(TakeSide::Both)}, "a\nB\nK\n", 0},
      {"take both, ours without a final break", "x\na", "x\nA", "x\nZ", {take(TakeSide::Both)}, "x\nA\nZ", 0},
      {"take both with an empty theirs", "a\nb\nc\n", "a\nB\nc\n", "a\nc\n", {take(TakeSide::Both)}, "a\nB\nc\n", 0},
      {"two conflicts, one choice", "1\n2\n3\n4\n5\n", "O\n2\n3\n4\nP\n", "T\n2\n3\n4\nQ\n", {take(TakeSide::Theirs)},
       "T\n2\n3\n4\n<<<<<<< ours\nP\n=======\nQ\n>>>>>>> theirs\n", 1},
      {"the same deletion writes nothing", "1\n2\n3\n", "1\n3\n", "1\n3\n", {}, "1\n3\n", 0},
  };
  for (const Case& c : cases) {
    MergedText r = merged_text(merge_three_way(c.base, c.ours, c.theirs), c.choices);
    // Streaming the name tells the cases apart, since they all fail on the same line.
    EXPECT_EQ(r.text, c.want) << c.name;
    EXPECT_EQ(r.open_conflicts, c.open) << c.name;
  }
  // A choice without a conflict to go with it is ignored.
  MergedText none = merged_text({}, {take(TakeSide::Ours)});
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(none.open_conflicts, 0u);
  // The sizes leave out any line break: seven signs, a blank and "ours" make 12, and with "theirs"
  // 14.
  EXPECT_EQ(kOursMarker.size(), 12u);
  EXPECT_EQ(kMiddleMarker.size(), 7u);
  EXPECT_EQ(kTheirsMarker.size(), 14u);
}

TEST(MergeDeathTest, ARegionOutsideItsTextStops) {
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string_view> lines{"a\n"};
  // The second pair of bounds ends at 2, but each text passed in holds a single line.
  MergeSpan beyond{0, 1, 0, 2, 0, 1, RegionKind::Ours};
  // The result is of no use here, and the cast to void says so to the compiler.
  EXPECT_DEATH((void)region_of(beyond, lines, lines, lines), "a region's lines are in its text");
}

}  // namespace
}  // namespace orv_tavu_component::git
