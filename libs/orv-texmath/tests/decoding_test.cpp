// The formula's bytes: only well-formed UTF-8 is read. Overlong forms, surrogates and values
// past U+10FFFF are refused where they stand, in math, in text and in verbatim text alike.
#include <orv_texmath/texmath.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Decoding, MalformedUtf8IsRefusedWhereItStands) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"a\xC0\xAF" "b", 1},             // "/" in two bytes
      {"\xC1\xBF", 0},                  // DEL in two bytes
      {"x\xE0\x80\xAF", 1},             // "/" in three bytes
      {"\xE0\x9F\xBF", 0},              // U+07FF in three bytes
      {"\xF0\x8F\xBF\xBF", 0},          // U+FFFF in four bytes
      {"a\xED\xB2\xBA", 1},             // a low surrogate
      {"\xED\xA0\x80", 0},              // a high surrogate
      {"\xF4\x90\x80\x80", 0},          // past U+10FFFF
      {"\xF7\xBF\xBF\xBF", 0},
      {"\xFF", 0},
      {"\xE4\xB8", 0},                  // cut short
      {"\\text{a\xC0\xAF}", 7},
      {"\\verb|\xED\xB2\xBA|", 6},
      {"\\url{x\xE0\x80\xAF}", 6},
      {"\\\xC0\xAF", 1},                // a command of one character
  };
  for (const auto& [tex, at] : cases) {
    auto refused = orv_texmath::check(tex);
    ASSERT_TRUE(refused) << testing::PrintToString(tex) << " was read";
    EXPECT_EQ(refused->message, "the formula is not valid UTF-8");
    EXPECT_EQ(refused->position, at) << testing::PrintToString(tex);
    EXPECT_FALSE(orv_texmath::typeset(tex, orv_texmath::Settings{})) << testing::PrintToString(tex);
  }
}

TEST(Decoding, EveryCharacterUpToTheLastIsRead) {
  for (const char* tex : {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                          "\xEF\xBF\xBD", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\\text{\xC3\xA9}"})
    EXPECT_FALSE(orv_texmath::check(tex)) << testing::PrintToString(std::string(tex));
}

}  // namespace
