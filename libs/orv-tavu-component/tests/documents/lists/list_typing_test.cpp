// Enter in list items and Tab / Shift+Tab over lines, on marked texts: each case runs with LF,
// CR LF and CR line ends, the continuation writing the text's own line break.
#include <orv_tavu_component/documents/document/drive.hpp>
#include <orv_tavu_component/documents/document/lists.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::document {
namespace {

// Each case is written once with LF and rewritten for all three. CR LF takes two bytes, so an
// offset counted for the LF form would be wrong there.
constexpr std::string_view kEndings[] = {"\n", "\r\n", "\r"};

// The input must hold LF breaks only: under CR LF, a break that already had its CR would come out
// with two. Other bytes are copied one by one, so the multi-byte caret and selection marks pass
// through whole.
std::string with_ending(std::string_view text, std::string_view ending) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += ending;
    else out += c;
  }
  return out;
}

// Both sides of a comparison go through this, so a CR in place of an LF shows up in the failure
// message instead of moving the terminal's cursor.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Both texts carry the caret mark, and after is the whole text once Enter is done, not just the
// inserted part.
struct EnterCase {
  std::string name;
  std::string before;
  std::optional<std::string> after;  // none: Enter stays a plain line break
};

// A filled item gets a new line with its quote, indent and gap kept and its number raised by one,
// so "9)" is followed by "10)". An empty item loses its marker instead, and where a list stands
// above it a blank line is left in its place.
TEST(ListContinuation, EnterInListItems) {
  const std::vector<EnterCase> cases = {
      {"bullet", "- item‸", "- item\n- ‸"},
      {"the caret inside the item splits it", "- it‸em", "- it\n- ‸em"},
      {"a number with a parenthesis", "9) nine‸", "9) nine\n10) ‸"},
      {"leading zeros go", "007. x‸", "007. x\n8. ‸"},
      {"a done task gets an empty box", "  * [x] done‸", "  * [x] done\n  * [ ] ‸"},
      {"an open task", "- [ ] todo‸", "- [ ] todo\n- [ ] ‸"},
      {"a quoted list keeps its quote", "> 1. quoted‸", "> 1. quoted\n> 2. ‸"},
      {"the gap after the marker is kept", "-   text‸", "-   text\n-   ‸"},
      {"a tab gap", "*\ttab‸", "*\ttab\n*\t‸"},
      {"a nested item", "- a\n  - b‸", "- a\n  - b\n  - ‸"},
      {"a marker behind another on its line", "> 1. - x‸", "> 1. - x\n>    - ‸"},
      // Typed right under an item, the next line would still belong to it: a blank line ends it.
      {"an empty item ends the list", "- a\n- ‸", "- a\n\n‸"},
      {"an empty item alone", "- ‸", "‸"},
      {"an empty item after a blank line", "- a\n\n- ‸", "- a\n\n‸"},
      {"an empty task", "- a\n- [ ] ‸", "- a\n\n‸"},
      {"an empty quoted item keeps the quote", "> - a\n> - ‸", "> - a\n>\n> ‸"},
      {"an empty nested item goes back to its parent", "- a\n  - b\n  - ‸", "- a\n  - b\n\n  ‸"},
      {"an empty item with the caret before its end", "- a\n-‸ ", std::nullopt},
      {"code inside an item", "1. x\n\n   ```\n   co‸de\n   ```", std::nullopt},
      {"a paragraph", "plain‸", std::nullopt},
      {"ten digits make no list", "1234567890. x‸", std::nullopt},
      {"the caret before the marker", "‸- a", std::nullopt},
      {"the caret inside the number", "1‸0. a", std::nullopt},
      {"dashes that would fence front matter", "---\n- a‸\n---", "---\n- a\n- ‸\n---"},
      {"chinese and emoji", "- 中文😀‸", "- 中文😀\n- ‸"},
      {"an item after chinese text", "中文\n\n1. 字‸", "中文\n\n1. 字\n2. ‸"},
  };
  for (const EnterCase& c : cases) {
    for (std::string_view ending : kEndings) {
      SCOPED_TRACE(c.name + " with " + shown(ending));
      MarkedText before = parse_marked(with_ending(c.before, ending));
      auto edit = continue_list(before.text, before.start, ending);
      if (!c.after) {
        // The message is built only when the check fails, that is, when an edit came back after
        // all.
        EXPECT_FALSE(edit.has_value()) << shown(edit ? edit->text : "");
        continue;
      }
      // The lines below read through the optional, so the test has to stop here when it is empty.
      // The remaining cases then do not run.
      ASSERT_TRUE(edit.has_value());
      // The caret is expected right behind the inserted text, so both ends are equal. For "- item"
      // with LF, "\n- " put in at 6 is three bytes long and leaves the caret at 9.
      MarkedText after{before.text, edit->start + edit->text.size(), edit->start + edit->text.size()};
      // The edit's start and end are offsets into the text before the edit. An empty item needs a
      // real replacement and not just an insertion: for "- " alone the marker has to go and
      // nothing is left.
      after.text.replace(edit->start, edit->end - edit->start, edit->text);
      EXPECT_EQ(shown(render_marked(after)), shown(with_ending(*c.after, ending)));
    }
  }
}

TEST(ListContinuation, ACaretBetweenCrAndLfCountsAsTheLineEnd) {
  // "- a\r|\n": the continuation goes before the CR, never between the two.
  auto edit = continue_list("- a\r\n", 4, "\r\n");
  ASSERT_TRUE(edit.has_value());
  // "- a" fills bytes 0 to 2, the CR is byte 3 and the LF byte 4, so the caret at 4 is inside the
  // break. Inserting there would leave a stray CR before the new text and a stray LF behind it.
  EXPECT_EQ(edit->start, 3u);
  EXPECT_EQ(edit->text, "\r\n- ");
}

// A caret is a selection whose start and end are equal. The marks in after check that the
// selection moves along with the text.
struct ShiftCase {
  std::string name;
  std::string before;
  Shift direction;
  std::string after;
};

// Outdenting removes blanks up to four columns, and a tab goes whole or not at all. In "  ‸  a"
// the caret at 2 lies within the four removed blanks, so it ends at 0 and not at 2 - 4.
TEST(ShiftLines, FourColumnsOverTheSelectedLines) {
  const std::vector<ShiftCase> cases = {
      {"three selected lines", "⟨a\nb\nc⟩", Shift::Indent, "    ⟨a\n    b\n    c⟩"},
      {"a caret inside its line", "ab‸c", Shift::Indent, "    ab‸c"},
      {"empty lines too", "⟨a\n\nb⟩", Shift::Indent, "    ⟨a\n    \n    b⟩"},
      {"only the lines of the selection", "x\n⟨a\nb⟩\ny", Shift::Indent, "x\n    ⟨a\n    b⟩\ny"},
      {"a selection ending at a line start takes that line", "⟨a\n⟩b", Shift::Indent, "    ⟨a\n    ⟩b"},
      {"wide characters", "⟨中\n😀⟩", Shift::Indent, "    ⟨中\n    😀⟩"},
      {"a tab goes whole", "\tx‸", Shift::Outdent, "x‸"},
      {"two spaces", "  x‸", Shift::Outdent, "x‸"},
      {"no more than four", "      x‸", Shift::Outdent, "  x‸"},
      {"a tab past four columns stays", "  \tx‸", Shift::Outdent, "\tx‸"},
      {"a line without blanks stays", "x‸", Shift::Outdent, "x‸"},
      {"a caret inside the removed blanks", "  ‸  a", Shift::Outdent, "‸a"},
      {"a selection over unequal lines", "  ⟨  a\n  b⟩\nc", Shift::Outdent, "⟨a\nb⟩\nc"},
      {"a blank line", "⟨a\n  \n\tb⟩", Shift::Outdent, "⟨a\n\nb⟩"},
  };
  for (const ShiftCase& c : cases) {
    for (std::string_view ending : kEndings) {
      SCOPED_TRACE(c.name + " with " + shown(ending));
      MarkedText before = parse_marked(with_ending(c.before, ending));
      // Unlike continue_list this hands back the whole new text with its new selection, so there
      // is no edit to apply before comparing.
      ShiftedLines out = shift_lines(before.text, before.start, before.end, c.direction);
      EXPECT_EQ(shown(render_marked(MarkedText{out.text, out.start, out.end})), shown(with_ending(c.after, ending)));
    }
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
