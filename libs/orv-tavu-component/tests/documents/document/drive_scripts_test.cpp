// Scripts through the command driver: each line's answer and the marked text at "print", over
// LF, CR LF and CR files, texts with and without a last line break, empty texts, Chinese and emoji.
#include <orv_tavu_component/documents/document/drive.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::documents::document {
namespace {

// The output is compared whole, so it must list each answer and the line break that follows it.
struct ScriptCase {
  std::string name;
  std::string text;
  std::string script;
  std::string output;
};

// One driver serves the whole script, so a line acts on the text, caret and history left by the
// lines before it.
std::string run_text_script(const std::string& text, const std::string& script) {
  CommandDriver driver(MarkedText{text, 0, 0});
  return run_script(script, [&](std::string_view line) { return driver.step(line); });
}

TEST(DriveScripts, Table) {
  // Offsets count bytes. After Strong, "**中文**" takes 10 bytes, the blank 1 and the emoji 4, so
  // "select 0 15" ends right behind the emoji. A caret or select line that works prints nothing,
  // while a failed one prints its reason and the script goes on. The extra line break at the end
  // of an output comes from print, not from the text.
  const std::vector<ScriptCase> cases = {
      {"empty text", "", "block Heading(1)\nprint\nundo\nprint\nredo\nprint",
       "block Heading(1): 19 done\n# ‸\nundo\n‸\nredo\n# ‸\n"},
      {"last block without a line break", "one\n\ntwo", "caret 7\nblock Quote\nprint",
       "block Quote: 19 done\none\n\n> tw‸o\n"},
      {"last block with a line break", "one\n\ntwo\n", "caret 8\nblock ParagraphAfter\nprint",
       "block ParagraphAfter: 19 done\none\n\ntwo\n\n‸\n\n"},
      {"crlf", "a\r\n\r\nb\r\n", "caret 5\nblock BulletList\nprint\nblock Rule\nprint",
       "block BulletList: 19 done\na\r\n\r\n- ‸b\r\n\nblock Rule: 19 done\na\r\n\r\n- ---\r\n\r\n  ‸b\r\n\n"},
      {"cr", "a\r\rb\r", "caret 3\nblock Heading(3)\nprint", "block Heading(3): 19 done\na\r\r### ‸b\r\n"},
      {"a caret between cr and lf", "a\r\nb", "caret 2\nformat Strong\nprint", "format Strong: 19 done\n**⟨a⟩**\r\nb\n"},
      {"chinese and emoji", "中文 😀 字", "caret 3\nformat Strong\nprint\nselect 0 15\nformat Clear\nprint",
       "format Strong: 19 done\n**⟨中文⟩** 😀 字\nformat Clear: 19 done\n⟨中文 😀⟩ 字\n"},
      {"refusals keep the text", "```\ncode\n```", "caret 5\nblock Quote\nformat Strong\nblock Heading(2)\nprint",
       "block Quote: 19 done\nformat Strong: 6 Code\nblock Heading(2): 6 Code\n> ```\n> c‸ode\n> ```\n"},
      {"table cells", "|a|b|\n|-|-|\n|c|d|", "caret 16\ntable ColumnRight\nprint\ntable Delete\nprint",
       "table edit ColumnRight: 19 done\n| a    | b    |      |\n| ---- | ---- | ---- |\n| c    | d    | ‸     |\n"
       "table edit Delete: 19 done\n‸\n"},
      {"pictures", "a ![p](x.png) b", "delete-image 4\nprint\ndelete-image 1", "delete image: 19 done\na ‸ b\ndelete image: 12 NoImage\n"},
      {"script errors", "x", "caret 9\nselect 0 5\nblock Nothing\n# a comment\nundo",
       "caret: 9 is no byte of the text\nselect: the range lies outside the text\nunknown line: block Nothing\n"
       "undo: nothing to undo\n"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_text_script(c.text, c.script), c.output);
  }
}

// The limit is inclusive and applies to the text before the command: at exactly the limit the
// heading is still made, although "# " takes the result past it. One more byte is refused.
TEST(DriveScripts, TooLongTextsAreRefused) {
  std::string text(kCommandTextLimit, 'a');
  CommandDriver exact(MarkedText{text, 0, 0});
  EXPECT_EQ(exact.run(DocumentCommand::block(BlockCommand{BlockCommandKind::Heading, 1})), kDone);
  text.push_back('a');
  CommandDriver over(MarkedText{text, 0, 0});
  EXPECT_EQ(over.run(DocumentCommand::block(BlockCommand{BlockCommandKind::Heading, 1})),
            static_cast<uint8_t>(Refusal::TooLong));
}

TEST(DriveScripts, MarksRoundTrip) {
  // Covers a caret alone, at the end and between letters, and selections with and without text
  // around them.
  for (std::string marked : {"‸", "a‸b", "⟨ab⟩", "x⟨中⟩y", "end‸"}) {
    EXPECT_EQ(render_marked(parse_marked(marked)), marked);
  }
  // Without marks the caret goes to the end of the text, here behind its 8 bytes.
  EXPECT_EQ(parse_marked("no marks").start, 8u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
