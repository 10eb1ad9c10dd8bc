/*
 * Checks message lookup from the placeholder filler up to the holder of catalogues. A locale tag
 * picks the current catalogue, a key picks its text, and the arguments are filled into it. Broken
 * texts come back from the filler as errors, while the holder turns these, unknown keys and
 * mismatched catalogues into program death with a message. Catalogues are added one by one, and a
 * later one is compared with one already there, so the order of the calls decides which locale an
 * error names as the reference.
 */
#include <orv_tavu_component/i18n/catalog.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orv_tavu_component::i18n;

TEST(FillPlaceholders, ReplacesNamesAndReportsBrokenTexts) {
  // The odd entries each serve a case below: a value that looks like a placeholder, a repeated
  // name, an empty name and a name with a brace in it.
  const std::vector<Arg> args{{"n", "3"}, {"name", "{n}"}, {"n", "second"}, {"", "empty"}, {"{a", "brace"}};
  struct Case {
    const char* text;
    const char* filled;  // null when the fill fails
    const char* error;
  };
  // A name runs from an opening brace to the next closing one. In "{{n}}" it is therefore "{n",
  // which no argument has, while "{{a}" finds the argument called "{a".
  const Case cases[] = {
      {"plain text", "plain text", nullptr},
      {"{n} items", "3 items", nullptr},                   // the first argument of a name wins
      {"open {name} now", "open {n} now", nullptr},        // values are not scanned again
      {"a } alone {n}}", "a } alone 3}", nullptr},         // a lone closing brace is copied
      {"{}", "empty", nullptr},                            // the empty name is a name
      {"{{a}", "brace", nullptr},                          // no escape: the name holds the brace
      {"{{n}}", nullptr, "no argument {n"},
      {"tail {n", nullptr, "a { without }"},
      {"{missing}", nullptr, "no argument missing"},
  };
  for (const Case& c : cases) {
    auto got = fill_placeholders(c.text, args);
    if (c.filled) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, c.filled) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

constexpr Entry kEnglish[] = {{"greet", "Hello {name}"}, {"bye", "Bye"}, {"count", "{n} of {total}"}};
// The keys stand in another order than in the English table, so catalogues must be matched by key
// and not by position.
constexpr Entry kChinese[] = {{"bye", "再见"}, {"count", "第 {n} 项，共 {total} 项"}, {"greet", "你好 {name}"}};

I18n holder(std::string_view tag) {
  return I18n(tag).with_catalog("en-US", kEnglish).with_catalog("zh-CN", kChinese);
}

TEST(I18nText, LooksUpTheCurrentLocalesCatalogue) {
  EXPECT_EQ(*holder("en-US").text("greet", {{"name", "Ada"}}), "Hello Ada");
  // The arguments are given in the reverse of their order in the text; names alone decide where
  // they go.
  EXPECT_EQ(*holder("zh-CN").text("count", {{"total", "9"}, {"n", "2"}}), "第 2 项，共 9 项");
  EXPECT_EQ(*holder("en-US").text("bye", {{"unused", "x"}}), "Bye");
}

TEST(I18nText, RightToLeftLocalesGetOneMarkInFront) {
  constexpr Entry hebrew[] = {{"bye", "שלום"}, {"count", "{n}/{total}"}, {"greet", "{name}"}};
  I18n h = I18n("he-IL").with_catalog("en-US", kEnglish).with_catalog("he-IL", hebrew);
  // U+200F is the right-to-left mark. It goes in front even though the filled text is just a Latin
  // letter: the locale decides, not the content.
  EXPECT_EQ(*h.text("greet", {{"name", "x"}}), "\u200Fx");
  EXPECT_EQ(*holder("en-US").text("bye"), "Bye");
}

TEST(I18nTextDeath, MissingPiecesStopTheProgram) {
  // In this style the child process runs the test binary again instead of going on from a bare
  // fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The tag itself is accepted, so construction succeeds and only the lookup dies for want of a
  // catalogue.
  EXPECT_DEATH(I18n("de-DE").with_catalog("en-US", kEnglish).text("bye"), "no catalog for de-DE");
  EXPECT_DEATH(holder("en-US").text("hello"), "no message hello in en-US");
  EXPECT_DEATH(holder("zh-CN").text("greet"), "greet in zh-CN: no argument name");
  constexpr Entry open[] = {{"k", "broken {name"}};
  // The expected message is a regular expression, so its braces are escaped.
  EXPECT_DEATH(I18n("en-US").with_catalog("en-US", open).text("k"), "k in en-US: a \\{ without \\}");
}

TEST(WithCatalogDeath, KeySetsMustAgree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The two equal keys are not neighbours, so comparing adjacent entries as written would miss
  // them.
  constexpr Entry repeated[] = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_DEATH((void)I18n("en-US").with_catalog("en-US", repeated), "en-US repeats a key");
  EXPECT_DEATH((void)I18n("en-US").with_catalog("en-US", kEnglish).with_catalog("en-US", kEnglish),
               "en-US has a catalog");
  constexpr Entry fewer[] = {{"greet", "你好"}};
  EXPECT_DEATH((void)I18n("en-US").with_catalog("en-US", kEnglish).with_catalog("zh-CN", fewer),
               "zh-CN misses \\[\"bye\", \"count\"\\] from en-US");
  // The extra keys are given as zz, aa but reported as aa, zz: the message lists them sorted.
  constexpr Entry more[] = {{"greet", "a"}, {"bye", "b"}, {"count", "c"}, {"zz", "d"}, {"aa", "e"}};
  EXPECT_DEATH((void)I18n("en-US").with_catalog("en-US", kEnglish).with_catalog("zh-CN", more),
               "zh-CN has \\[\"aa\", \"zz\"\\], which en-US lacks");
  EXPECT_DEATH((void)I18n("en-US").with_catalog("zh-TW", kEnglish), "no locale zh-TW");
  // Tags are compared with their case, so a known locale in capitals is refused as soon as the
  // holder is built.
  EXPECT_DEATH(I18n("EN-US"), "no locale EN-US");
}

}  // namespace
