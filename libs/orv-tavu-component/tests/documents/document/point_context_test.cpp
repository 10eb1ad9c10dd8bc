// What lies at a byte: links from the shown text or the syntax, pictures, code, tables and the
// top-level block's kind.
#include <orv_tavu_component/documents/document/point_context.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::documents::document {
namespace {

// Reads the context at one byte offset of a small text and compares the link, image, code, block
// kind, heading level and table flag with the expected ones. Each row is independent and parses
// its own text.
TEST(PointContext, Table) {
  struct Case {
    std::string text;
    size_t offset;
    PointContext want;
  };
  using S = std::optional<std::string>;
  // A reference link answers its definition's target, and a picture inside a link answers both.
  // Fenced code comes without its fences or last line feed. Block kinds are written as plain
  // numbers here, so renumbering them breaks these rows.
  const std::vector<Case> cases = {
      {"see [a link](/u) now", 6, {S("/u"), {}, {}, 6, 0, 0, false}},
      {"see [ref] now\n\n[ref]: /r", 5, {S("/r"), {}, {}, 5, 0, 0, false}},
      {"a ![pic](p.png) b", 4, {{}, S("p.png"), {}, 4, 0, 0, false}},
      {"[![pic](p.png)](/to)", 3, {S("/to"), S("p.png"), {}, 3, 0, 0, false}},
      {"```js\nlet x\n```", 7, {{}, {}, S("let x"), 7, 5, 0, false}},
      {"|a|[b](/c)|\n|-|-|", 5, {S("/c"), {}, {}, 5, 7, 0, true}},
      {"## Head", 4, {{}, {}, {}, 4, 1, 2, false}},
      {"a\n\n\n\nb", 3, {{}, {}, {}, 3, kNoBlockKind, 0, false}},
      {"[a]: /b", 2, {{}, {}, {}, 2, 11, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PointContext got = read_point_context(c.text, c.offset);
    EXPECT_EQ(got.link, c.want.link);
    EXPECT_EQ(got.image, c.want.image);
    EXPECT_EQ(got.code, c.want.code);
    EXPECT_EQ(got.block_kind, c.want.block_kind);
    EXPECT_EQ(got.level, c.want.level);
    EXPECT_EQ(got.in_table, c.want.in_table);
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
