// The palette's matcher and ranker as tables: scores, byte ranges, case, word starts, Chinese and
// other multi-byte labels, and the order of items and groups.
#include <orv_tavu_component/navigation/palette/match.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::navigation::palette {
namespace {

struct MatchCase {
  std::string query;
  std::string label;
  std::optional<std::int32_t> score;  // none: no match
  std::vector<ByteRange> ranges;
};

TEST(PaletteMatch, ScoresAndRanges) {
  const std::vector<MatchCase> cases = {
      {"nf", "New file", 51, {{0, 1}, {4, 5}}},
      {"sa", "Save as", 52, {{0, 2}}},
      {"ob", "openBook", 51, {{0, 1}, {4, 5}}},
      {"ep", "Export as PDF", 45, {{0, 1}, {2, 3}}},
      {"pdf", "Export as PDF", 72, {{10, 13}}},
      {"fo", "Go to file", std::nullopt, {}},
      {"fi", "Go to file", 52, {{6, 8}}},
      // White space in the query is dropped, case is ignored both ways.
      {"s a", "Save as", 52, {{0, 2}}},
      {"SA", "save as", 52, {{0, 2}}},
      {"\u00c4", "\u00e4pfel", 32, {{0, 2}}},
      // U+0130 lower-cases to "i" and a combining dot; only the "i" counts.
      {"i", "\u0130x", 32, {{0, 2}}},
      // Empty queries match everything, an empty label only an empty query.
      {"", "", 0, {}},
      {" \t\u3000", "Anything", 0, {}},
      {"a", "", std::nullopt, {}},
      {"abc", "ab", std::nullopt, {}},
      // The backward pass takes the latest "a" before the "b".
      {"ab", "a_a_b", 53, {{2, 3}, {4, 5}}},
      // Word starts: a capital after a capital is none, nor a digit after a letter; a letter
      // after an emoji is one.
      {"b", "ABc", 16, {{1, 2}}},
      {"2", "file2", 16, {{4, 5}}},
      {"x", "\U0001F600x", 32, {{4, 5}}},
      // Chinese: ideographs are letters, so inside a word nothing is a word start.
      {"\u6587\u4ef6", "\u65b0\u5efa\u6587\u4ef6", 36, {{6, 12}}},
      {"\u65b0 \u4ef6", "\u65b0\u5efa\u6587\u4ef6", 44, {{0, 3}, {9, 12}}},
      {"\u6587", "\u6253\u5f00 \u6587\u4ef6\u5939", 32, {{7, 10}}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("query \"" + c.query + "\" label \"" + c.label + "\"");
    std::optional<PaletteMatch> m = palette_match(c.query, c.label);
    ASSERT_EQ(m.has_value(), c.score.has_value());
    if (!m) continue;
    EXPECT_EQ(m->score, *c.score);
    EXPECT_EQ(m->ranges, c.ranges);
  }
}

TEST(PaletteMatch, TheQueryIsLowerCasedWithoutWhiteSpace) {
  EXPECT_EQ(palette_query_chars(" A\tB\u00a0\u00c4 "), (std::vector<char32_t>{U'a', U'b', U'\u00e4'}));
  EXPECT_EQ(palette_query_chars("\u0130"), std::vector<char32_t>{U'i'});
  EXPECT_EQ(palette_query_chars("\u6587 !"), (std::vector<char32_t>{U'\u6587', U'!'}));
}

PaletteItem item(std::string id, std::string label) { return PaletteItem{std::move(id), std::move(label), {}, {}}; }

std::vector<std::string> ids(const PaletteSection& s) {
  std::vector<std::string> out;
  for (const PaletteRow& r : s.rows) out.push_back(r.id);
  return out;
}

TEST(PaletteRank, ItemsByScoreThenShorterLabelThenOwnerOrder) {
  PaletteGroup g{"File", {item("close", "Close"), item("settings", "Settings"), item("save", "Save as"),
                          item("sb", "Sb"), item("sa", "Sa")}};
  std::optional<PaletteSection> s = palette_rank_group("s", g);
  ASSERT_TRUE(s);
  EXPECT_EQ(ids(*s), (std::vector<std::string>{"sb", "sa", "save", "settings", "close"}));
  EXPECT_EQ(s->best, 32);
  EXPECT_EQ(s->title, "File");
  EXPECT_EQ(s->rows.back().ranges, (std::vector<ByteRange>{{3, 4}}));
  EXPECT_FALSE(palette_rank_group("zz", g)) << "a group with no match yields nothing";
}

TEST(PaletteRank, GroupsByTheirBestRowAndAnItemInTwoGroupsShowsTwice) {
  std::vector<PaletteGroup> groups = {
      {"Edit", {item("cmp", "Compare"), item("x", "Nothing")}},
      {"None", {item("y", "Zebra")}},
      {"File", {item("copy", "Copy path"), item("path", "Path")}},
      {std::nullopt, {item("copy", "Copy path")}},
  };
  std::vector<PaletteSection> s = palette_rank_groups("pa", groups);
  ASSERT_EQ(s.size(), 3u) << "the group without a match is left out, header and all";
  EXPECT_EQ(s[0].title, "File") << "a group supplied later comes first with a better row";
  EXPECT_EQ(ids(s[0]), (std::vector<std::string>{"path", "copy"}));
  EXPECT_EQ(s[1].title, std::nullopt) << "equal bests keep the owner's order";
  EXPECT_EQ(ids(s[1]), std::vector<std::string>{"copy"});
  EXPECT_EQ(s[2].title, "Edit");
  EXPECT_EQ(s[2].best, 36);
}

}  // namespace
}  // namespace orv_tavu_component::navigation::palette
