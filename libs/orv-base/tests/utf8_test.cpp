#include <orv/utf8.hpp>
#include <orv/utf8_append.hpp>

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

// Each length's first and last code point, and what has no UTF-8 form.
TEST(Utf8, AppendWritesEachLengthAndReplacesWhatHasNoForm) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{
           {U'\0', std::string(1, '\0')},
           {0x7F, "\x7F"},
           {0x80, "\xC2\x80"},
           {0x7FF, "\xDF\xBF"},
           {0x800, "\xE0\xA0\x80"},
           {0xFFFF, "\xEF\xBF\xBF"},
           {0x10000, "\xF0\x90\x80\x80"},
           {0x10FFFF, "\xF4\x8F\xBF\xBF"},
           {0xD800, "\xEF\xBF\xBD"},  // surrogates
           {0xDFFF, "\xEF\xBF\xBD"},
           {0x110000, "\xEF\xBF\xBD"},  // past the last code point
           {0xFFFFFFFF, "\xEF\xBF\xBD"},
       }) {
    std::string out = "a";
    orv::append_utf8(out, c.c);
    EXPECT_EQ(out, "a" + c.bytes) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_TRUE(orv::is_valid_utf8(out));
  }
}

}  // namespace
