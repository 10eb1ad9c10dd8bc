// Reading HTML tags and decoding character references.
#include <orv_tavu_component/documents/tree/html_tag.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::documents::tree {
namespace {

// Tag and attribute names come back in lower case, and a value needs no quotes.
TEST(ReadInlineHtml, ReadsNamesAttributesAndClosing) {
  auto t = read_inline_html("<B Class=x>");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "b");
  EXPECT_FALSE(t->closing);
  ASSERT_EQ(t->attributes.size(), 1u);
  EXPECT_EQ(t->attributes[0].name, "class");
  EXPECT_EQ(t->attributes[0].value, "x");

  // Blanks around the tag do not matter.
  auto c = read_inline_html(" </em> ");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "em");
  EXPECT_TRUE(c->closing);

  // A `>` inside quotes does not end the tag, references in a value are decoded, and an attribute
  // without a value gets an empty one. The last quote is never closed; its value stops before the
  // final `>`.
  auto q = read_inline_html("<a title=\"a > b\" data-x='&amp;' checked href=\"open>");
  ASSERT_TRUE(q);
  ASSERT_EQ(q->attributes.size(), 4u);
  EXPECT_EQ(q->attributes[0].value, "a > b");
  EXPECT_EQ(q->attributes[1].value, "&");
  EXPECT_EQ(q->attributes[2].name, "checked");
  EXPECT_EQ(q->attributes[2].value, "");
  EXPECT_EQ(q->attributes[3].value, "open");
}

TEST(ReadInlineHtml, CommentsDeclarationsAndBadStartsAreNoTags) {
  // A tag needs a letter right after `<` or `</`, so a blank, a digit, `!` or `?` there gives
  // none.
  for (const char* text : {"<!-- c -->", "<!doctype html>", "< b>", "<>", "</>", "b", "<?x?>", "<1a>"})
    EXPECT_FALSE(read_inline_html(text)) << text;
}

TEST(TagStyle, MapsStyledNamesInAnyCase) {
  EXPECT_EQ(tag_style("KBD"), InlineStyle::Code);
  EXPECT_EQ(tag_style("strike"), InlineStyle::Strike);
  EXPECT_EQ(tag_style("mark"), InlineStyle::Mark);
  EXPECT_EQ(tag_style("u"), InlineStyle::Underline);
  EXPECT_FALSE(tag_style("span"));
}

struct RefCase {
  const char* text;
  bool attribute;
  const char* expected;
};

TEST(DecodeReferences, FollowTheRulesForTextAndAttributes) {
  // Without a semicolon "&not2" still gives the sign and a 2 in text. In an attribute it stays as
  // written when a digit or `=` follows, which keeps "&copy=1" of a URL whole; before a blank it
  // is decoded. Zero, a surrogate and numbers beyond U+10FFFF give U+FFFD.
  const RefCase cases[] = {
      {"&amp; &lt; &#x41;", false, "& < A"},
      {"&#128;", false, "\u20AC"},
      {"&bogus;", false, "&bogus;"},
      {"&not2", false, "\u00AC2"},
      {"&not2", true, "&not2"},
      {"&copy=1", true, "&copy=1"},
      {"&copy x", true, "\u00A9 x"},
      {"&COPY;&REG", false, "\u00A9\u00AE"},
      {"&#0;&#xD800;&#x110000;&#99999999999;", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"&#65", false, "A"},
      {"&#;&#x;&", false, "&#;&#x;&"},
      {"&CounterClockwiseContourIntegral;", false, "\u2233"},
  };
  for (const RefCase& c : cases) EXPECT_EQ(decode_references(c.text, c.attribute), c.expected) << c.text;
}

// The second value is the number of bytes used, so a caller knows where to go on: 5 for "&amp;",
// but 4 for "&ampx", where the x stays text.
TEST(DecodeReference, GivesTheLengthCovered) {
  auto r = decode_reference("&amp;rest", false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, 5u);
  auto legacy = decode_reference("&ampx", false);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->first, "&");
  EXPECT_EQ(legacy->second, 4u);
  EXPECT_FALSE(decode_reference("&zz", false));
}

}  // namespace
}  // namespace orv_tavu_component::documents::tree
