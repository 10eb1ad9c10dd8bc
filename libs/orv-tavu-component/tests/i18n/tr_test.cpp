/*
 * Checks message lookup in two layers. The first test compares the built-in English and Chinese
 * tables with each other and reads single texts through builtin_text. The others go through tr,
 * which takes its locale and catalogues from the I18n global of the app context, so each
 * set_global call decides what the lookups after it see. The death tests pin the messages for an
 * unknown key and an absent argument.
 */
#include <orv_tavu_component/i18n/builtin.hpp>
#include <orv_tavu_component/i18n/tr.hpp>

#include <orv_gui/runtime.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace orv_tavu_component::i18n;

std::multiset<std::string> placeholders(std::string_view text) {
  std::multiset<std::string> out;
  // Searching on from open + 1 finds the next brace, and an unclosed one ends the scan. "{at} of
  // {total}" gives at and total.
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace(text.substr(open + 1, close - open - 1));
  }
  return out;
}

TEST(BuiltinTexts, BothTablesHoldTheSameKeysAndPlaceholders) {
  auto en = builtin_english();
  auto zh = builtin_chinese();
  ASSERT_EQ(en.size(), 142u);
  ASSERT_EQ(zh.size(), 142u);
  std::set<std::string_view> keys;
  for (size_t i = 0; i < en.size(); ++i) {
    // Compared index by index, so a new key must go into both tables at the same position.
    EXPECT_EQ(en[i].key, zh[i].key);
    EXPECT_TRUE(keys.insert(en[i].key).second) << en[i].key;
    EXPECT_FALSE(zh[i].text.empty()) << zh[i].key;
    // A multiset ignores order, which a translation may change, but still notices a placeholder
    // used twice in one language and once in the other.
    EXPECT_EQ(placeholders(en[i].text), placeholders(zh[i].text)) << en[i].key;
  }
  EXPECT_EQ(builtin_text("zh-CN", "find.at"), "第 {at} 项，共 {total} 项");
  // Japanese has a locale record but no built-in table, so English answers.
  EXPECT_EQ(builtin_text("ja-JP", "find.at"), "{at} of {total}");
  EXPECT_EQ(builtin_text("en-US", "palette.search.empty"), "Nothing found for “{query}”");
  EXPECT_EQ(builtin_text("en-US", "update.downloading"), "Downloading {version}… {percent}%");
}

constexpr Entry kEnglishTr[] = {{"menu.file", "File"}, {"find.none", "Nothing here"}};
constexpr Entry kChineseTr[] = {{"menu.file", "文件"}, {"find.none", "这里没有"}};
constexpr Entry kHebrew[] = {{"menu.file", "קובץ"}, {"find.none", "{n}"}};

TEST(Tr, PrefersTheInstalledCatalogueAndFallsBackToBuiltinTexts) {
  orv_gui::TestAppContext cx;
  // Nothing installed: English built-in texts.
  EXPECT_EQ(*tr(cx, "find.at", {{"at", "1"}, {"total", "4"}}), "1 of 4");

  cx.app().set_global(I18n("zh-CN").with_catalog("en-US", kEnglishTr).with_catalog("zh-CN", kChineseTr));
  EXPECT_EQ(*tr(cx, "menu.file"), "文件");           // an application key
  EXPECT_EQ(*tr(cx, "find.none"), "这里没有");       // the application overrides a built-in key
  EXPECT_EQ(*tr(cx, "find.at", {{"at", "1"}, {"total", "4"}}), "第 1 项，共 4 项");

  // A locale without a catalogue or a built-in table speaks English built-in texts.
  cx.app().set_global(I18n("de-DE").with_catalog("en-US", kEnglishTr));
  EXPECT_EQ(*tr(cx, "dialog.cancel"), "Cancel");

  // Right to left: exactly one mark, from the installed catalogue and from the built-in one.
  cx.app().set_global(I18n("he-IL").with_catalog("en-US", kEnglishTr).with_catalog("he-IL", kHebrew));
  EXPECT_EQ(*tr(cx, "menu.file"), "\u200Fקובץ");
  EXPECT_EQ(*tr(cx, "dialog.close"), "\u200FClose");
}

TEST(TrDeath, UnknownKeysAndMissingArgumentsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext cx;
        tr(cx, "no.such.key");
      },
      "no builtin message no\\.such\\.key");
  // The commas of the call are shielded by its parentheses; a bare one in this block would split
  // the macro's arguments.
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext cx;
        tr(cx, "find.at", {{"at", "1"}});
      },
      "find\\.at: no argument total");
}

}  // namespace
