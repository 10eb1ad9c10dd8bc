/*
 * Checks the English and Chinese text catalogues against each other and against fixed
 * expectations. The first tests go table by table through the indexed accessors, and the later
 * ones read the joined lists that hold every entry. Rows of the two languages are paired by index,
 * so the checks on placeholders and ellipses depend on both lists having the same keys in the same
 * order, which has a test of its own. The tests share no state; each fetches the lists it needs.
 * Adding, moving or removing a text means changing the expected sizes here too.
 */
#include "given_texts.hpp"

#include <orv_ui/i18n/catalogue.hpp>

#include <orv_tavu_component/i18n/builtin.hpp>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using orv_ui::i18n::Entry;

// Collects the names between braces: in "Quit {app}" the braces are at 5 and 9, so three
// characters from 6 give "app". The result is a set, so a translation may reorder or repeat its
// placeholders without counting as different.
std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> out;
  // The search goes on just after the opening brace, not after the closing one, so "{a{b}" yields
  // both "a{b" and "b". An opening brace that is never closed ends the walk.
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace(text.substr(open + 1, close - open - 1));
  }
  return out;
}

// What one table must look like: its number of entries and the keys of its first and last rows.
// The position in kLayout is the table's index.
struct Layout {
  size_t entries;
  std::string_view first;
  std::string_view last;
};

// The table layout the installation relies on: sizes and the keys that identify each table.
constexpr Layout kLayout[] = {
    {46, "menu.app.quit", "gallery.delete.confirm"},
    {69, "office.cancel", "office.zoom.fit"},
    {148, "doc.new.title", "doc.why.anchor"},
    {49, "menu.review", "doc.review.none"},
    {83, "menu.tools", "doc.merge.failed"},
    {77, "menu.sheet", "table.formula"},
    {53, "menu.formula", "table.error.external"},
    {148, "menu.data", "table.style.note"},
    {22, "table.pivot.make", "table.chart.range"},
    {70, "menu.page", "table.links.stale"},
    {174, "menu.slide", "show.view.remarks"},
    {49, "show.motion.transition", "show.media.refused"},
    {53, "menu.play", "show.check.unnamed"},
    {191, "menu.edit", "pdf.removal.warning"},
    {97, "pdf.restricted", "pdf.export.optimized_done"},
    {108, "tree.menu.repository", "tree.look.unread"},
    {98, "tree.side.branches", "tree.opname.am"},
    {113, "tree.side.places", "tree.error.tools_file"},
    {106, "zivu.pane.files", "zivu.rename.saving"},
    {78, "zivu.menu.paragraph", "zivu.refused.no_image"},
    {53, "menu.app.settings", "settings.app_unreadable"},
};
// Keeps kLayout[t] in range in the loop below and stops the build when a table is added or removed
// without its row here.
static_assert(std::size(kLayout) == orv_ui::i18n::kTableCount);

TEST(Catalogue, TablesHaveTheirSizesAndBoundaryKeysInBothLanguages) {
  for (size_t t = 0; t < orv_ui::i18n::kTableCount; ++t) {
    // The trace counts tables from one, while t and the Case rows of the next test count from
    // zero.
    SCOPED_TRACE("table " + std::to_string(t + 1));
    auto en = orv_ui::i18n::english_table(t);
    auto zh = orv_ui::i18n::chinese_table(t);
    // The sizes are asserted rather than expected, because front(), back() and zh[i] below would
    // read outside a table that is too short.
    ASSERT_EQ(en.size(), kLayout[t].entries);
    ASSERT_EQ(zh.size(), kLayout[t].entries);
    EXPECT_EQ(en.front().key, kLayout[t].first);
    EXPECT_EQ(en.back().key, kLayout[t].last);
    for (size_t i = 0; i < en.size(); ++i) EXPECT_EQ(en[i].key, zh[i].key) << "index " << i;
  }
}

TEST(Catalogue, EachKeyReadsBackItsOwnTextsWholeInBothLanguages) {
  // First and last rows of tables, where a text cut at the wrong place would show first.
  struct Case {
    size_t table;
    bool last;
    std::string_view key, english, chinese;
  };
  const Case cases[] = {
      {0, false, "menu.app.quit", "Quit {app}", "退出 {app}"},
      {18, false, "zivu.pane.files", "Files", "文件"},
      {20, true, "settings.app_unreadable", "This app's settings cannot be read, so defaults are in use: {error}",
       "无法读取本应用的设置，因此正在使用默认设置：{error}"},
  };
  for (const Case& c : cases) {
    auto en = orv_ui::i18n::english_table(c.table);
    auto zh = orv_ui::i18n::chinese_table(c.table);
    ASSERT_FALSE(en.empty());
    // The flag chooses the row in both languages alike, so e and z should be the same key's two
    // texts.
    const Entry& e = c.last ? en.back() : en.front();
    const Entry& z = c.last ? zh.back() : zh.front();
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.text, c.english) << c.key;
    EXPECT_EQ(z.key, c.key);
    EXPECT_EQ(z.text, c.chinese) << c.key;
  }
}

TEST(Catalogue, BothListsHoldTheSameUniqueKeysInOrder) {
  std::vector<Entry> en = orv_ui::i18n::english_catalogue();
  std::vector<Entry> zh = orv_ui::i18n::chinese_catalogue();
  // 1885 is the sum of the sizes in kLayout and also of the namespace sizes in the next test, so
  // all three change together.
  ASSERT_EQ(en.size(), 1885u);
  ASSERT_EQ(zh.size(), 1885u);
  std::set<std::string_view> seen;
  for (size_t i = 0; i < en.size(); ++i) {
    EXPECT_EQ(en[i].key, zh[i].key) << "index " << i;
    // insert() reports false in second when the key is already in the set, which is how a repeat
    // shows.
    EXPECT_TRUE(seen.insert(en[i].key).second) << en[i].key << " repeats";
  }
  // A key that is a prefix of another is still a key of its own.
  EXPECT_TRUE(seen.contains("zivu.export"));
  EXPECT_TRUE(seen.contains("zivu.export.done"));
}

TEST(Catalogue, NamespacesHaveTheirSizes) {
  const std::map<std::string_view, size_t> expected{
      {"table", 364}, {"tree", 319}, {"pdf", 283},     {"show", 273},    {"doc", 269},
      {"zivu", 184},  {"office", 78}, {"settings", 52}, {"gallery", 27},  {"menu", 23},
      {"command", 8}, {"updates", 2}, {"toast", 2},     {"palette", 1},
  };
  std::map<std::string_view, size_t> counted;
  for (const Entry& e : orv_ui::i18n::english_catalogue()) {
    // The namespace is the part before the first dot, so "menu.app.quit" counts under "menu". A
    // key without a dot stops the test before substr could take the whole key as a namespace.
    size_t dot = e.key.find('.');
    ASSERT_NE(dot, std::string_view::npos) << e.key;
    ASSERT_EQ(e.key.find(".."), std::string_view::npos) << e.key;
    ASSERT_NE(e.key.back(), '.') << e.key;
    ++counted[e.key.substr(0, dot)];
  }
  // Comparing whole maps also fails on a namespace that is new or has vanished, not only on a
  // changed count.
  EXPECT_EQ(counted, expected);
}

TEST(Catalogue, ChineseTextsNameTheSamePlaceholders) {
  std::vector<Entry> en = orv_ui::i18n::english_catalogue();
  std::vector<Entry> zh = orv_ui::i18n::chinese_catalogue();
  for (size_t i = 0; i < en.size(); ++i) {
    EXPECT_EQ(placeholders(en[i].text), placeholders(zh[i].text)) << en[i].key;
  }
}

TEST(Catalogue, EllipsisIsOneCharacterAndBracesAreClosed) {
  for (const auto& list : {orv_ui::i18n::english_catalogue(), orv_ui::i18n::chinese_catalogue()}) {
    for (const Entry& e : list) {
      EXPECT_EQ(e.text.find("..."), std::string_view::npos) << e.key;
      // Looking at the last opening brace is enough: a closing brace after it also comes after
      // every earlier one.
      size_t open = e.text.rfind('{');
      if (open != std::string_view::npos) {
        EXPECT_NE(e.text.find('}', open), std::string_view::npos) << e.key << " has a { without }";
      }
    }
  }
}

TEST(Catalogue, EveryKeyHasBothTextsAndBothLeadOnAlike) {
  std::vector<Entry> en = orv_ui::i18n::english_catalogue();
  std::vector<Entry> zh = orv_ui::i18n::chinese_catalogue();
  for (size_t i = 0; i < en.size(); ++i) {
    EXPECT_FALSE(en[i].text.empty()) << en[i].key;
    EXPECT_FALSE(zh[i].text.empty()) << zh[i].key;
    // A step that leads further ends in the ellipsis in both languages.
    EXPECT_EQ(en[i].text.ends_with("…"), zh[i].text.ends_with("…")) << en[i].key;
  }
}

TEST(Catalogue, EveryOneKeyStandsBesideItsGeneralKey) {
  std::set<std::string_view> keys;
  // The list is gone once this loop ends while the set still holds views of its keys, so the key
  // text must live outside the list.
  for (const Entry& e : orv_ui::i18n::english_catalogue()) keys.insert(e.key);
  size_t ones = 0;
  for (std::string_view k : keys) {
    if (!k.ends_with(".one")) continue;
    ++ones;
    // Dropping the four characters of ".one" gives the general key: "a.b.one" needs "a.b" to
    // exist.
    EXPECT_TRUE(keys.contains(k.substr(0, k.size() - 4))) << k;
  }
  // The fixed count keeps the test from passing merely because no key ended in ".one".
  EXPECT_EQ(ones, 19u);
}

// The components' lenient lookup finds application keys first, so a shared key would silently
// replace a component's own text.
TEST(Catalogue, NoKeyIsOneOfTheComponentsBuiltinKeys) {
  std::set<std::string_view> keys;
  for (const Entry& e : orv_ui::i18n::english_catalogue()) keys.insert(e.key);
  for (const Entry& e : orv_tavu_component::i18n::builtin_english()) EXPECT_FALSE(keys.contains(e.key)) << e.key;
}

TEST(Catalogue, FixedTextsAreCopiedExactly) {
  std::unordered_map<std::string_view, std::string_view> en, zh;
  for (const Entry& e : orv_ui::i18n::english_catalogue()) en.emplace(e.key, e.text);
  for (const Entry& e : orv_ui::i18n::chinese_catalogue()) zh.emplace(e.key, e.text);
  for (const auto& g : orv_ui_tests::kGivenTexts) {
    // Presence is asserted first because operator[] would otherwise insert an empty text for a
    // missing key.
    ASSERT_TRUE(en.contains(g.key)) << g.key;
    EXPECT_EQ(en[g.key], g.english) << g.key;
    // A given text without a Chinese version fixes only the English wording.
    if (!g.chinese.empty()) {
      EXPECT_EQ(zh[g.key], g.chinese) << g.key;
    }
  }
}

}  // namespace
