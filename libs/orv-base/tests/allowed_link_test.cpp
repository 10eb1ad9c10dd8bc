// The addresses a document may have opened by the desktop.

#include <orv/allowed_link.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of links goes through orv::is_allowed_link, and a mismatch prints the link it concerns.
TEST(AllowedLink, OnlyWebAndMailInAnyLetterCase) {
  struct Case {
    std::string link;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"https://example.org/a b", true}, {"http://x", true},   {"HTTP://X", true},       {"Mailto:a@b.c", true},
      {"mailto:", true},                 {"ftp://x", false},    {"http:x", false},        {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},     {"https:/", false},    {"", false},              {" https://x", false},
      {"data:text/html,x", false},       {"../other.md", false}, {"#h-2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(orv::is_allowed_link(c.link), c.allowed) << c.link;
}

}  // namespace
