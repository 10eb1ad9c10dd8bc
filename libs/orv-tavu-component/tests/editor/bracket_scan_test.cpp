// The bracket scan reads each line through the code lexer, so brackets in strings and comments
// are not listed; pairs may span lines.
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {
namespace {

// Each mark written as "offset:depth>partner" ("-" for none).
std::vector<std::string> marks(std::string text) {
  std::vector<std::string> out;
  for (const BracketMark& m : TextBuffer(std::move(text)).scan_brackets())
    out.push_back(std::to_string(m.offset) + ":" + std::to_string(m.depth) + ">" +
                  (m.partner ? std::to_string(*m.partner) : "-"));
  return out;
}

using V = std::vector<std::string>;

TEST(BracketScan, Table) {
  struct Case {
    std::string text;
    V marks;
  };
  const Case cases[] = {
      {"", {}},
      {"f(a[1)]", {"1:0>-", "3:1>6", "5:2>-", "6:1>3"}},
      {"{\n  (x)\n}", {"0:0>8", "4:1>6", "6:1>4", "8:0>0"}},
      {"(\")\" ')' `]`)", {"0:0>12", "12:0>0"}},
      {"( // )\n)", {"0:0>7", "7:0>0"}},
      {"a < b > c", {}},
      {"]", {"0:0>-"}},
      {"\"(\n)", {"3:0>-"}},
      {"([{", {"0:0>-", "1:1>-", "2:2>-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(marks(c.text), c.marks) << c.text;
}

}  // namespace
}  // namespace orv_tavu_component::editor
