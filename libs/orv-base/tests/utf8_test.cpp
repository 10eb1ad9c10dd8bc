#include <orv/utf8.hpp>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, LossyReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string in, out;
  };
  const std::string R = "\xEF\xBF\xBD";
  for (const Case& c : std::vector<Case>{
           {"plain", "plain"},
           {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
           {"a\xFF" "b", "a" + R + "b"},
           {"\xE4\xB8", R},                      // cut three-byte sequence: one replacement
           {"\xE4\xB8" "x", R + "x"},
           {"\xF0\x9F\x98", R},                  // cut emoji
           {"\xED\xA0\x80", R + R + R},          // surrogate: each byte alone
           {"\xC0\xAF", R + R},                  // overlong
           {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
       }) {
    EXPECT_EQ(orv::lossy_utf8(c.in), c.out);
    EXPECT_EQ(orv::is_valid_utf8(c.in), c.in == c.out);
  }
}

}  // namespace
