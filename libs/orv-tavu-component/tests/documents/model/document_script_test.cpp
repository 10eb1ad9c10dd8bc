// Scripts over a live document: blocks opened, typed into, moved in and closed, and commands run
// through the document, over LF, CR LF and CR files, texts with and without a last line break,
// empty texts and blocks, Chinese and emoji.
#include "document_fixture.hpp"

#include <orv_tavu_component/documents/document/drive.hpp>
#include <orv_tavu_component/documents/model/document_script.hpp>

namespace orv_tavu_component::documents::model::testing {
namespace {

// Builds a document from the text of each table row, feeds the row's script to a DocumentScript
// line by line, and compares everything the script gave back with one expected string. The
// fixture's doc and cx serve the whole table, so make has to give the row its own text before run
// starts. In the printed text ‸ stands for the caret and ⟨ ⟩ enclose a selection.
struct ScriptCase {
  std::string name;
  std::string text;
  std::string script;
  std::string output;
};

class ScriptTest : public DocumentTest {
 protected:
  // The runner is new for each script, so nothing it remembers between lines reaches the next row.
  // It also gets a callback that drains the context, its means of letting queued work finish.
  std::string run(const std::string& script) {
    DocumentScript runner(doc, cx.app(), [this] { cx.drain_until_idle(); });
    return document::run_script(script, [&](std::string_view line) { return runner.step(line); });
  }
};

TEST_F(ScriptTest, Table) {
  // print adds one LF of its own, so a text that ends in a line break shows an empty line after
  // it. Byte places count UTF-8 from the start of the document: in the cr row byte 3 is the b, and
  // in the Chinese row byte 7 is 3 + 3 + 1, just before the emoji.
  const std::vector<ScriptCase> cases = {
      {"type into the last block without a line break", "one\n\ntwo", "open 1 last\ntype !\nclose\nprint",
       "one\n\ntwo!‸\n"},
      {"the last block with a line break", "one\n\ntwo\n", "open 1 first\ntype >\nclose\nprint", "one\n\n>‸two\n\n"},
      {"crlf", "one\r\n\r\ntwo\r\n", "open 0 last\ntype s\nprint\nclose\nprint",
       "ones‸\r\n\r\ntwo\r\n\nones‸\r\n\r\ntwo\r\n\n"},
      {"cr", "a\r\rb\r", "open 1 byte 3\ntype x\nclose\nprint", "a\r\rx‸b\r\n"},
      {"an empty text opens for typing", "", "mode Source\nmode Visual\ntype hello\nclose\nprint", "hello‸\n"},
      {"an empty block appended", "text", "append\nclose\nprint\nappend\ntype more\nclose\nprint",
       "text‸\ntext\n\nmore‸\n"},
      {"chinese and emoji", "中文 😀", "open 0 byte 7\ntype 字\nmove 0\nclose\nprint", "‸中文 字😀\n"},
      {"a command inside the open block", "word", "open 0 byte 2\nformat Strong\nprint\nclose\nprint",
       "format Strong: 19 done\n**⟨word⟩**\n**word‸**\n"},
      {"a block command reaching past the block", "a\n\nb", "open 1 last\ntype c\nblock Quote\nprint",
       "block Quote: 19 done\na\n\n> bc‸\n"},
      {"a refusal that comes back with the job", "```\ncode\n```", "mode Source\ncaret 5\nblock Heading(1)\nprint",
       "block Heading(1): 6 Code\n```\nc‸ode\n```\n"},
      {"preview refuses at once", "a", "mode Preview\nblock Quote", "block Quote: 5 Preview\n"},
      {"a table cell", "|a|b|\n|-|-|\n|c|d|", "open 0 last\ntype |x\nclose\nprint", "|a|b|\n|-|-|\n|c|d\\|x‸|\n"},
      {"undo and redo of a command", "x", "mode Source\nblock Heading(2)\nprint\nundo\nprint\nredo\nprint",
       "block Heading(2): 19 done\n## ‸x\n‸x\n## ‸x\n"},
      {"script errors", "x", "type a\nopen 5 sideways\nmode Nowhere\nblock Nothing",
       "type: nothing is open\nopen: 5 sideways is no block and place\nmode: Nowhere is no mode\nunknown line: block Nothing\n"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    EXPECT_EQ(run(c.script), c.output);
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
