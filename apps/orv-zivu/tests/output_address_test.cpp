// Link schemes, percent-decoding, attribute escaping and Base64 of the output writers.
#include <orv_zivu/output/address.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv_zivu::output {
namespace {

TEST(OutputAddress, AllowsOnlyWebAndMailSchemesOrNone) {
  struct Case {
    const char* address;
    bool allowed;
  };
  // Letter case does not matter, and a control character before or inside the name does not hide
  // it: "java\tscript:" is still refused. Text before the colon that is no scheme name counts as
  // none, so "a b:c" with its space, ":x" and the drive letter in "C:/docs/a.md" are allowed.
  const Case cases[] = {
      {"https://example.com", true},  {"HTTPS://EXAMPLE.COM", true},     {"http://x", true},
      {"MailTo:a@b.c", true},         {"notes/other.md#part", true},     {"#h-0", true},
      {"C:/docs/a.md", true},         {"", true},                        {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false}, {" \x01javascript:alert(1)", false}, {"java\tscript:alert(1)", false},
      {"java\nscr\ript:x", false},    {"vbscript:msgbox", false},        {"data:text/html,<b>", false},
      {"file:///etc/passwd", false},  {"a b:c", true},                   {":x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(link_address_allowed(c.address), c.allowed) << c.address;
}

TEST(OutputAddress, SchemeNeedsTwoSchemeCharacters) {
  EXPECT_EQ(address_scheme("svn+ssh://h"), std::optional<std::string_view>("svn+ssh"));
  EXPECT_EQ(address_scheme("x-1.y:z"), std::optional<std::string_view>("x-1.y"));
  // A single letter before the colon is taken as a drive, not a scheme.
  EXPECT_EQ(address_scheme("c:\\a"), std::nullopt);
  EXPECT_EQ(address_scheme("no colon"), std::nullopt);
  EXPECT_EQ(address_scheme("a_b:c"), std::nullopt);
}

TEST(OutputAddress, PercentDecodes) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An escape that cannot be read stays as written, and a result that is not UTF-8 gives back the
  // whole input. A plus sign passes as the first digit, so "%+5" becomes byte 5, but a minus does
  // not.
  const Case cases[] = {
      {"a%20b", "a b"},          {"%E4%B8%AD", "\xE4\xB8\xAD"}, {"%2f%2F", "//"},
      {"%+5x", "\x05x"},         {"100%", "100%"},              {"%4", "%4"},
      {"%zz", "%zz"},            {"%-5", "%-5"},                {"%ff", "%ff"},  // not UTF-8: the input stands
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(OutputAddress, EscapesAttributesAfterText) {
  // The single quote stays as it is, so the result fits only inside double quotes.
  EXPECT_EQ(escape_attribute("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
  EXPECT_EQ(escape_attribute("&quot;"), "&amp;quot;");
}

}  // namespace
}  // namespace orv_zivu::output
