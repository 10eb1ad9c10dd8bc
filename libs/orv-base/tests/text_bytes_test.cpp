/*
 * Checks the text and byte helpers against fixed inputs with known answers: trimming white space,
 * writing and reading hex digits, comparing buffers, drawing random bytes and encoding base64. The
 * tests share no state and can run in any order. The random test has no fixed answer to expect, so
 * it compares separate draws with each other.
 */
#include <orv/base64.hpp>
#include <orv/bytes.hpp>
#include <orv/random.hpp>
#include <orv/text.hpp>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in, out;
  };
  // A hex escape takes in every hex digit after it, so "\xBF" written straight before "bom" would
  // swallow the b. Splitting the literal ends the escape first.
  const std::vector<Case> cases = {
      {"", ""},
      {"  name  ", "name"},
      {"\t\n\v\f\r name \r\n", "name"},
      {"\xC2\xA0" "name\xE3\x80\x80", "name"},                       // no-break space, ideographic space
      {"\xE2\x80\x80\xE2\x80\x8A x \xE2\x80\xA8\xE2\x80\xA9", "x"},  // en quad .. hair space, line/paragraph sep
      {"\xC2\x85\xE1\x9A\x80 a b \xE2\x80\xAF\xE2\x81\x9F", "a b"},   // next line, ogham, narrow nbsp, math space
      {"\xE2\x80\x8B" "zero\xE2\x80\x8B", "\xE2\x80\x8B" "zero\xE2\x80\x8B"},  // zero width space is not white space
      {"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},                    // nor is the byte order mark
      {" \xFF ", "\xFF"},                                          // invalid bytes stay, spaces around go
      {"   ", ""},
      {"\xE2\x80", "\xE2\x80"},                                    // a cut sequence is left alone
  };
  for (const Case& c : cases) EXPECT_EQ(orv::trim_white_space(c.in), c.out) << c.in;
}

TEST(Bytes, HexIsLowerCaseTwoDigitsPerByteAndAppends) {
  std::string out = "x:";
  std::array<std::uint8_t, 4> bytes{0x0f, 0xa0, 0xff, 0x00};
  // The text already in `out` must survive, and 0x0f must keep its leading zero.
  orv::hex_into(bytes, out);
  EXPECT_EQ(out, "x:0fa0ff00");
  EXPECT_EQ(orv::hex_text({}), "");
  EXPECT_EQ(orv::hex_digit_value('F'), 15);
  EXPECT_EQ(orv::hex_digit_value('a'), 10);
  EXPECT_EQ(orv::hex_digit_value('g'), std::nullopt);
}

TEST(Bytes, ConstantTimeEqualComparesLengthThenEveryByte) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // "token" and "token!" agree on five bytes, so the length alone has to make them unequal.
  for (const Case& c : std::vector<Case>{{"", "", true},
                                         {"token", "token", true},
                                         {"token", "tokem", false},
                                         {"token", "token!", false},
                                         {"Token", "token", false}}) {
    EXPECT_EQ(orv::constant_time_equal(orv::as_bytes(c.a), orv::as_bytes(c.b)), c.equal) << c.a << " " << c.b;
  }
}

TEST(Random, FillsWholeBuffersThatDiffer) {
  std::vector<std::uint8_t> a(4096), b(4096);
  ASSERT_TRUE(orv::random_bytes(a));
  ASSERT_TRUE(orv::random_bytes(b));
  EXPECT_NE(a, b);
  // Two equal 64-bit draws are a 1 in 2^64 chance, so a failure here means a broken source.
  EXPECT_NE(*orv::random_u64(), *orv::random_u64());
  EXPECT_TRUE(orv::random_bytes({}));
}

TEST(Base64, PadsEveryLength) {
  EXPECT_EQ(orv::base64_encode(""), "");
  EXPECT_EQ(orv::base64_encode("f"), "Zg==");
  EXPECT_EQ(orv::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(orv::base64_encode("foo"), "Zm9v");
  EXPECT_EQ(orv::base64_encode("foobar"), "Zm9vYmFy");
  // The length is given because the string would otherwise end at the NUL. The 24 bits split into
  // 63, 63, 56 and 0, which are "/", "/", "4" and "A".
  EXPECT_EQ(orv::base64_encode(std::string("\xFF\xFE\x00", 3)), "//4A");
}

}  // namespace
