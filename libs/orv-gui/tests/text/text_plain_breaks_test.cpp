// Break opportunities of short labels: the texts read without the platform's line rules (plain
// words and spaces) get exactly the opportunities the rules give, and every other text, read by
// the rules, the same as before.
#include <orv_gui/text/text_layout.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_gui {
namespace {

std::string opportunities(const std::vector<LineBreak>& breaks) {
  std::string out;
  for (const LineBreak& b : breaks) out += std::to_string(b.byte) + (b.hard ? "! " : " ");
  return out;
}

TEST(TextPlainBreaks, LabelsBreakAsTheLineRulesBreakThem) {
  const char* texts[] = {
      // Plain words: read without the rules.
      "File", "Nothing opened yet", "Open\u2026", "Save As\u2026", "a b", "x  y", "trailing  ", "word ",
      "OrvZivu 2", "Chapter 12 of 30", "Wait\u2026 then go", "A",
      // Anything else: read by the rules.
      " leading", "e-mail", "a\u2026b", "don't", "a\tb", "a.b", "one\ntwo", "\u4E2D\u6587 text", "50%", "(x)",
      "caf\u00E9 au lait", "\u2026", "a\u2026\u2026 b", "end.", "a/b c",
  };
  for (const char* t : texts) {
    ShapedLine s;
    s.text = t;
    EXPECT_EQ(opportunities(line_breaks(s)), opportunities(rule_line_breaks(t))) << "[" << t << "]";
  }
}

}  // namespace
}  // namespace orv_gui
