// The search's case folding, link encoding and the table of contents' items.
#include <orv_zivu/link_encoding.hpp>
#include <orv_zivu/search_fold.hpp>

#include <gtest/gtest.h>

namespace orv_zivu {
namespace {

// Starts from an empty string because fold_for_search appends to its output, so the result is the
// fold of this text alone.
std::string folded(std::string_view text) {
  std::string out;
  fold_for_search(text, out);
  return out;
}

TEST(SearchFold, CharactersFoldAlone) {
  struct Case {
    const char* name;
    std::string text, want;
  };
  // Each character folds without regard to its neighbours: capital and final sigma both end as CF
  // 83, and sharp s is not widened to "ss". A byte that is not UTF-8 becomes EF BF BD. The split
  // literals, as in "\x9F" "e", keep the hex escape from taking the next letter as another digit.
  const std::vector<Case> cases{
      {"empty", "", ""},
      {"ASCII", "ABC xyz 0-9 {I}", "abc xyz 0-9 {i}"},
      {"dotted capital I grows a combining dot", "\xC4\xB0stanbul", "i\xCC\x87stanbul"},
      {"capital sigma at a word's end", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
      {"final sigma", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
      {"capital sharp s", "\xE1\xBA\x9E", "\xC3\x9F"},
      {"sharp s stays one letter", "stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},
      {"title-case digraph", "\xC7\x85" "a", "\xC7\x86" "a"},
      {"outside the first plane", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"no case", "\xE4\xB8\xAD\xE6\x96\x87\xE2\x80\x94\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xE6\x96\x87\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"bytes that are not UTF-8", "A\xFF" "B", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(folded(c.text), c.want) << c.name;
  // A word in capitals and the same word written with a final sigma must give equal bytes, or a
  // search for one would miss the other.
  EXPECT_EQ(folded("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), folded("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"));
  std::string out = "kept ";
  fold_for_search("NEW", out);
  EXPECT_EQ(out, "kept new");
}

TEST(SearchFold, MapsEachFoldedByteToItsCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> want;
  };
  // The map holds one entry per folded byte, and its value counts source characters, not bytes.
  // "A\xC4\xB0" "b" folds to a, i, CC, 87, b, so the three bytes of the second character all carry
  // 1 and b carries 2.
  const std::vector<Case> cases{
      {"ASCII", "aB", {0, 1}},
      {"a character that grows", "A\xC4\xB0" "b", {0, 1, 1, 1, 2}},
      {"a character that shrinks", "\xE2\x84\xAA" "x", {0, 1}},  // the Kelvin sign lowers to k
      {"four bytes", "\xF0\x90\x90\x80!", {0, 0, 0, 0, 1}},
      {"a bad byte is one character", "\xFF" "a", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    // Both outputs start filled, since the call must append to each. Character numbers still begin
    // at 0: "aB" leaves the map as 7, 0, 1.
    std::string out = "x";
    std::vector<std::uint32_t> map{7};
    fold_for_search(c.text, out, map);
    EXPECT_EQ(out, "x" + folded(c.text)) << c.name;
    std::vector<std::uint32_t> want{7};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(map, want) << c.name;
  }
}

TEST(LinkEncoding, EncodesEveryByteButTheUnreserved) {
  struct Case {
    std::string text, want;
  };
  // A slash inside a part is encoded as %2F, so picture_link has to encode folder and name apart
  // and put its own bare slash between them.
  const std::vector<Case> cases{
      {"Read me (1).png", "Read%20me%20%281%29.png"},
      {"a~b_c-d.e", "a~b_c-d.e"},
      {"\xC3\xA4", "%C3%A4"},
      {"", ""},
      {"\t", "%09"},
      {"[x]/50%#?&=+", "%5Bx%5D%2F50%25%23%3F%26%3D%2B"},
      {"\xE5\x9B\xBE \xE7\x89\x87.jpg", "%E5%9B%BE%20%E7%89%87.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_link_part(c.text), c.want) << c.text;
  EXPECT_EQ(picture_link("my files", "x y.png"), "my%20files/x%20y.png");
}

TEST(TocItems, WritesOneItemPerEntry) {
  EXPECT_EQ(write_toc_items({}), "");
  EXPECT_EQ(write_toc_items({{"A & B", 3, 2}}), "<li style=\"margin-left:1em\"><a href=\"#h-3\">A &amp; B</a></li>");
  // The indent is the level less one, so level 6 gives 5em. The second index is the largest 64-bit
  // unsigned value and must print in full.
  EXPECT_EQ(write_toc_items({{"<b>\"q\"</b>", 0, 1}, {"deep", 18446744073709551615ull, 6}}),
            "<li style=\"margin-left:0em\"><a href=\"#h-0\">&lt;b&gt;\"q\"&lt;/b&gt;</a></li>"
            "<li style=\"margin-left:5em\"><a href=\"#h-18446744073709551615\">deep</a></li>");
  EXPECT_EQ(escape_html("&lt; <&> '\""), "&amp;lt; &lt;&amp;&gt; '\"");
}

}  // namespace
}  // namespace orv_zivu
