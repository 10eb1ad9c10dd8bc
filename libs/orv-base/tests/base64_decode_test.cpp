// Reading Base64 back: round trips with the encoder, padding and the inputs it refuses.

#include <orv/base64.hpp>
#include <orv/base64_decode.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Byte strings of zero to six bytes go through the encoder and back, then fixed texts pin the
// decoder on its own, both accepted and refused.
TEST(Base64Decode, ReadsWhatTheEncoderWrites) {
  // The explicit length 6 keeps the leading NUL, which would otherwise end the string at once.
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("foob"),
                            std::string("\0\xff\x10 zz", 6)}) {
    auto back = orv::base64_decode(orv::base64_encode(bytes));
    ASSERT_TRUE(back.has_value()) << bytes;
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(orv::base64_decode("aGk/+w==").value(), std::string("hi?\xfb"));
}

TEST(Base64Decode, RefusesWhatTheStandardDoesNotAllow) {
  // Bad lengths, misplaced padding, data after padding, whitespace and the URL-safe letters "-_".
  const std::vector<std::string> bad{"abc", "ab=c", "a===", "=abc", "ab==abcd", "ab c", "ab\nc", "ab-_", "abc=d==="};
  for (const std::string& text : bad) {
    auto r = orv::base64_decode(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::InvalidData) << text;
  }
}

}  // namespace
