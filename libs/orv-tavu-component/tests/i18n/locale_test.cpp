/*
 * Looks up locale records by tag through locale_for_tag and compares what comes back, field by
 * field, with a table written out here. A second test feeds it near misses of real tags and
 * expects the process to die with a message that carries the tag.
 */
#include <orv_tavu_component/i18n/locale.hpp>

#include <gtest/gtest.h>

namespace {

using orv_tavu_component::i18n::Locale;
using orv_tavu_component::i18n::locale_for_tag;

TEST(LocaleRecords, EachTagGivesItsRecord) {
  const Locale expected[] = {
      {",", ".", "en-US", "English (US)", "%-m/%-d/%y", false},
      {",", ".", "en-GB", "English (UK)", "%d/%m/%Y", false},
      {".", ",", "de-DE", "Deutsch", "%d.%m.%y", false},
      {"\xE2\x80\xAF", ",", "fr-FR", "Fran\xC3\xA7" "ais", "%d/%m/%Y", false},
      {",", ".", "ja-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "%Y/%m/%d", false},
      {",", ".", "zh-CN", "\xE4\xB8\xAD\xE6\x96\x87", "%Y/%-m/%-d", false},
      {",", ".", "he-IL", "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA", "%-d.%-m.%Y", true},
  };
  for (const Locale& want : expected) {
    Locale got = locale_for_tag(want.tag);
    EXPECT_EQ(got.tag, want.tag);
    EXPECT_EQ(got.native_name, want.native_name) << want.tag;
    EXPECT_EQ(got.grouping_separator, want.grouping_separator) << want.tag;
    EXPECT_EQ(got.decimal_separator, want.decimal_separator) << want.tag;
    EXPECT_EQ(got.date_pattern, want.date_pattern) << want.tag;
    EXPECT_EQ(got.right_to_left, want.right_to_left) << want.tag;
  }
  // The French separator is one character, U+202F, but three bytes in UTF-8, so code that handles
  // it as a single char would cut it.
  EXPECT_EQ(locale_for_tag("fr-FR").grouping_separator.size(), 3u);
}

TEST(LocaleRecordsDeath, OnlyTheExactTagsAreKnown) {
  // This style runs the binary again for the death test instead of continuing from a plain fork,
  // which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* tag : {"en-us", "en_US", "en", "zh-TW", "", "en-US ", "xx-XX"}) {
    EXPECT_DEATH(locale_for_tag(tag), std::string("no locale ") + tag) << tag;
  }
}

}  // namespace
