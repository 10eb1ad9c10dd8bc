// Block commands over the source: headings and paragraphs, quotes and lists, inserted and deleted
// blocks, each as marked text before and after.
#include "command_cases.hpp"

#include <string>
#include <string_view>

namespace orv_tavu_component::documents::document::testing {
namespace {

// Column counts in the nesting test rest on this: three copies of "1. " make nine bytes, the same
// as the 3 * n blanks expected below them.
std::string repeated_text(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Cuts blanks off the end and stops at another character or at an empty string. Expected blank
// lines inside quotes need it: two copies of ">      " end in six blanks, and the cut leaves ">
// >".
std::string without_trailing_spaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Promote and Demote walk a ladder whose lowest rung is the paragraph: promoting a paragraph gives
// level 6, demoting level 6 gives a paragraph, and promoting level 1 changes nothing. An
// underlined heading keeps its underline form at levels 1 and 2; level 3 has none, so the lines
// "x" and "y" are joined into "### x y".
TEST(HeadingCommands, AtxAndSetext) {
  // Several rows guard against text being read differently after the edit. "1. Item" without its #
  // would start a list, so the dot is escaped; a last # would count as a closing sequence, so it
  // is escaped too. A heading turned paragraph needs a blank line after a paragraph above, which
  // would absorb it, and before a --- below, which would underline it.
  run_command_cases({
      {"Ti‸tle", "block Heading(2)", "## Ti‸tle"},
      {"a\nb‸\nc", "block Heading(2)", "a\n## b‸\nc"},
      {"## ‸x", "block Promote", "# ‸x"},
      {"# ‸x", "block Promote", "# ‸x"},
      {"‸x", "block Promote", "###### ‸x"},
      {"###### ‸x", "block Demote", "‸x"},
      {"## ‸x", "block Demote", "### ‸x"},
      {"x‸\n---", "block Heading(1)", "x‸\n==="},
      {"x‸\ny\n===", "block Heading(3)", "### x‸ y"},
      {"# 1. It‸em", "block Paragraph", "1\\. It‸em"},
      {"## a‸\n---", "block Paragraph", "a‸\n\n---"},
      {"para\n## he‸ad", "block Paragraph", "para\n\nhe‸ad"},
      {"x‸\n===", "block Paragraph", "x‸"},
      {"> ‸", "block Heading(2)", "> ## ‸"},
      {"", "block Heading(1)", "# ‸"},
      {"- a\n  - b\n‸\n    c", "block Heading(2)", "- a\n  - b\n    ## ‸\n    c"},
      {"<div>\nx\n</div>\n‸\n\nb", "block Heading(2)", "", code_of(Refusal::Misread)},
      {"a #‸", "block Heading(1)", "# a \\#‸"},
      {"> a\nb‸", "block Heading(1)", "> a\n> # b‸"},
      {"> a‸\nb", "block Heading(1)", "> # a‸\n> b"},
      {"# 中文‸", "block Heading(3)", "### 中文‸"},
      {"a‸\r\n===\r\n", "block Heading(2)", "a‸\r\n---\r\n"},
      {"para\r## he‸ad\r", "block Paragraph", "para\r\rhe‸ad\r"},
  });
}

// The command matters as well as the place: in a math block Promote is refused, while Heading(1)
// succeeds by opening an empty line below the block for the caret, with no # written.
TEST(HeadingCommands, RefusalsAndOtherBlocks) {
  run_command_cases({
      {"```\nco‸de\n```", "block Heading(1)", "", code_of(Refusal::Code)},
      {"---\nt‸: 1\n---", "block Heading(1)", "", code_of(Refusal::FrontMatter)},
      {"$$\nx‸\n$$", "block Promote", "", code_of(Refusal::Math)},
      {"$$\nx‸\n$$", "block Heading(1)", "$$\nx\n$$\n\n‸"},
      {"<div>\nx‸\n</div>", "block Demote", "", code_of(Refusal::Html)},
      {"|a|\n|-|\n|b‸|", "block Promote", "", code_of(Refusal::Table)},
      {"a\n\n***‸", "block Heading(1)", "", code_of(Refusal::Outside)},
      {"- [ ] ta‸sk", "block Heading(1)", "", code_of(Refusal::Outside)},
  });
}

// Quote wraps outside a quote and unwraps inside one. The blank line between two wrapped
// paragraphs gets its own >, or they would become two quotes. Unwrapping directly below a
// paragraph adds a blank line, or the two would merge. [!NOTE] goes with the quote when alone on
// its line, but stays as text when words follow it.
TEST(QuoteCommands, WrapAndUnquote) {
  run_command_cases({
      {"‸a", "block Quote", "> ‸a"},
      {"> ‸a", "block Quote", "‸a"},
      {"⟨a\n\nb⟩", "block Quote", "> ⟨a\n>\n> b⟩"},
      {"> [!NOTE]\n> te‸xt", "block Quote", "te‸xt"},
      {"para\n> q‸", "block Quote", "para\n\nq‸"},
      {"> a\n> b‸", "block Quote", "a\nb‸"},
      {"‸", "block Quote", "> ‸"},
      {"- a\n\n  b\n‸\n  c", "block Quote", "- a\n\n  b\n  > ‸\n  c"},
      {"- a\n\n  ‸b", "block Quote", "- a\n\n  > ‸b"},
      {"> ‸a\r\n> b\r\n", "block Quote", "‸a\r\nb\r\n"},
      {"> [!NOTE] sh‸ared", "block Quote", "[!NOTE] sh‸ared"},
      {"- [ ] ‸x", "block Quote", "", code_of(Refusal::Outside)},
      {"a\n\n***‸\n\nb", "block Quote", "a\n\n> ***‸\n\nb"},
  });
}

// Asking for the kind a list already has removes the list; another kind converts it, renumbering
// from 1. Continuation lines follow the marker's width: "1. " to "- " moves "more" from three
// blanks to two. Text behind a task box such as "# a" was no heading, so it is escaped once the
// box is gone.
TEST(ListCommands, ToggleConvertAndWrap) {
  run_command_cases({
      {"a\n⟨b⟩", "block BulletList", "- a\n- ⟨b⟩"},
      {"‸a\nb", "block BulletList", "- ‸a\n- b"},
      {"- ‸a\n- b", "block BulletList", "‸a\n\nb"},
      {"- ‸a\n- b", "block OrderedList", "1. ‸a\n2. b"},
      {"- ‸a", "block TaskList", "- [ ] ‸a"},
      {"- [x] ‸a", "block BulletList", "- ‸a"},
      {"- [ ] # ‸a", "block TaskList", "\\# ‸a"},
      {"```\nco‸de\n```", "block TaskList", "", code_of(Refusal::Code)},
      {"> ‸", "block OrderedList", "> 1. ‸"},
      {"- ‸a\n  cont", "block BulletList", "‸a\ncont"},
      {"3. ‸a\n4. b", "block BulletList", "- ‸a\n- b"},
      {"- ‸a\n- b", "block OrderedList", "1. ‸a\n2. b"},
      {"1. ‸a\n   more", "block BulletList", "- ‸a\n  more"},
      {"- ‸中文\r\n- 😀\r\n", "block OrderedList", "1. ‸中文\r\n2. 😀\r\n"},
      {"‸", "block TaskList", "- [ ] ‸"},
      // A task of its box alone has no text: its box goes with the task.
      {"- [ ] ‸", "block BulletList", "- ‸"},
      {"- [x]‸ \n- b", "block OrderedList", "1. ‸\n2. b"},
      {"-\n  [ ] ‸", "block OrderedList", "1. \n   ‸"},
      {"- [ ] ‸", "block TaskList", "‸"},
      // A task whose text starts below its box: the box goes, the text stays on its line.
      {"- [x] \n  ‸a", "block OrderedList", "1. \n   ‸a"},
      {"- [x] \n  ‸a", "block TaskList", "‸a"},
      {"-\n  [ ] ‸", "block TaskList", "\n‸"},
      {"- [ ] \n  a‸", "block BulletList", "- \n  a‸"},
      {"- [x] \n  a‸\n- b", "block OrderedList", "1. \n   a‸\n2. b"},
      {"1. [ ]\t\n   a‸\n   more", "block BulletList", "- \n  a‸\n  more"},
      {"- [ ] \r\n  a‸", "block TaskList", "a‸"},
      // Inside a quote the quote's marker is kept once.
      {"> -\n>   a‸", "block BulletList", "> a‸"},
      {"> - [ ] \n>   a‸", "block TaskList", "> a‸"},
  });
}

// A caret inside a paragraph splits it, and the blank at the cut is dropped. Strong text is closed
// before the rule and reopened after it, but a link or code span cannot be cut and gives Across.
// Each half is escaped for its new place: "Step #" now ends its heading, and "1. two" now starts a
// line. A code fence outgrows its content: three backticks inside need four outside.
TEST(InsertCommands, BetweenAndAfterBlocks) {
  run_command_cases({
      {"one ‸two", "block Rule", "one\n\n---\n\n‸two"},
      {"**bold ‸text**", "block Rule", "**bold**\n\n---\n\n**‸text**"},
      {"## ‸Title", "block Rule", "---\n\n## ‸Title"},
      {"## Step #‸ two", "block Rule", "## Step \\#\n\n---\n\n## ‸two"},
      {"see ‸1. two", "block Rule", "see\n\n---\n\n‸1\\. two"},
      {"a\n‸b", "block Rule", "a\n\n---\n\n‸b"},
      {"a ‸\n> b", "block Toc", "a\n\n[toc]‸\n> b"},
      {"> one ‸\n> two", "block Rule", "> one\n>\n> ---\n>\n> ‸two"},
      {"one ⟨mid⟩ two", "block Rule", "one\n\n---\n\n‸two"},
      {"a\n\n‸\n\nb", "block CodeBlock", "a\n\n```\n‸\n```\n\nb"},
      {"", "block CodeBlock", "```\n‸\n```"},
      {"⟨a ```x```⟩", "block CodeBlock", "````\n‸a ```x```\n````"},
      {"```\nx‸\n```", "block Rule", "```\nx\n```\n\n---\n\n‸"},
      {"‸", "block Toc", "[toc]‸"},
      {"a[^1] b[^2]\n\n‸\n\n[^1]: x\n[^2]: y", "block Footnote",
       "a[^1] b[^2]\n\n[^3]: ‸\n\n[^1]: x\n[^2]: y"},
      {"⟨Docs here⟩", "block LinkDefinition", "[Docs]: ‸"},
      {"⟨/a/b⟩", "block LinkDefinition", "[‸]: /a/b"},
      {"> ‸", "block MathBlock", "> $$\n> ‸\n> $$"},
      {"> a\n> ‸", "block CodeBlock", "> a\n>\n> ```\n> ‸\n> ```"},
      {"|a|\n|-|\n|⟨b⟩|", "block Rule", "", code_of(Refusal::Table)},
      {"⟨a\n\nb⟩", "block Rule", "", code_of(Refusal::Across)},
      {"a `c‸d` b", "block Rule", "", code_of(Refusal::Across)},
      {"a [li‸nk](/u) b", "block Rule", "", code_of(Refusal::Across)},
      {"one ‸two\r\n", "block Rule", "one\r\n\r\n---\r\n\r\n‸two\r\n"},
      {"中文‸字", "block Rule", "中文\n\n---\n\n‸字"},
  });
}

// Front matter goes to the top wherever the caret stands, and a second one is refused. A paragraph
// put before an item's text takes the marker's line, so "item" moves below it, indented by two.
TEST(InsertCommands, FrontMatterAndParagraphsBeside) {
  run_command_cases({
      {"# ‸T", "block FrontMatter", "---\n‸\n---\n\n# T"},
      {"", "block FrontMatter", "---\n‸\n---\n"},
      {"---\na: 1\n---\n\n‸x", "block FrontMatter", "", code_of(Refusal::Present)},
      {"a\r\n‸", "block FrontMatter", "---\r\n‸\r\n---\r\n\r\na\r\n"},
      {"a\n\nla‸st", "block ParagraphAfter", "a\n\nlast\n\n‸"},
      {"fi‸rst\n\nb", "block ParagraphAfter", "first\n\n‸\n\nb"},
      {"fi‸rst", "block ParagraphBefore", "‸\n\nfirst"},
      {"- [ ] ‸task", "block ParagraphBefore", "", code_of(Refusal::Outside)},
      {"- ‸item", "block ParagraphBefore", "- ‸\n  item"},
      {"> ‸q", "block ParagraphAfter", "> q\n>\n> ‸"},
      {"‸", "block ParagraphAfter", "", code_of(Refusal::Outside)},
  });
}

// The blank line after a deleted block goes too, and the caret lands on what follows. A container
// left with nothing is removed with its content, as the quote around the code block shows.
TEST(DeleteCommands, WholeBlocks) {
  run_command_cases({
      {"a\n\n‸b\n\nc", "block Delete", "a\n\n‸c"},
      {"- ‸a", "block Delete", "‸"},
      {"- a\n- ‸b\n- c", "block Delete", "- a\n‸- c"},
      {"> ```\n> co‸de\n> ```\n\nx", "block Delete", "‸x"},
      {"a\n\n‸", "block Delete", "", code_of(Refusal::Outside)},
      {"a\n---\n‸b", "block Delete", "a\n---\n‸"},
      {"‸", "block Delete", "", code_of(Refusal::Outside)},
      {"a\r\n\r\n‸b\r\n\r\nc", "block Delete", "a\r\n\r\n‸c"},
  });
}

// Containers opened on one line far deeper than anyone writes them: each level's prefix is read
// once, so a nesting thousands deep gets the same edit as a shallow one, as soon.
TEST(BlockCommands, NestingsDeepOnOneLine) {
  for (size_t n : {size_t{3}, size_t{3000}}) {
    SCOPED_TRACE(n);
    // Below the first line a quote repeats its > while a list marker turns into blanks of the same
    // width. So "> 1. - " continues as > and six blanks, seven columns both times, and "* > "
    // continues as two blanks and "> ".
    std::string quoted = repeated_text("> 1. - ", n), stars = repeated_text("* > ", n), ordered = repeated_text("1. ", n);
    std::string quoted_line = repeated_text(">      ", n), star_line = repeated_text("  > ", n);
    // In the last row only the innermost list changes kind. With n = 3 the text starts at column 9
    // under "1. 1. 1. " and at column 8 under "1. 1. - ", hence 3 * n - 1 blanks before b.
    run_command_cases({
        {repeated_text("- ", n) + "a‸", "block Heading(2)", repeated_text("- ", n) + "## a‸"},
        {quoted + "a‸", "block ParagraphAfter", quoted + "a\n" + without_trailing_spaces(quoted_line) + "\n" + quoted_line + "‸"},
        {ordered + "a‸", "block ParagraphAfter", ordered + "a\n\n" + std::string(3 * n, ' ') + "‸"},
        {stars + "a‸", "block Rule",
         stars + "a\n" + without_trailing_spaces(star_line) + "\n" + star_line + "---\n" + without_trailing_spaces(star_line) + "\n" + star_line + "‸"},
        // The continuation line's blanks up to the content column are read with the column carried.
        {ordered + "a‸\n" + std::string(3 * n, ' ') + "b", "block BulletList",
         repeated_text("1. ", n - 1) + "- a‸\n" + std::string(3 * n - 1, ' ') + "b"},
    });
  }
}

// A paragraph of thousands of short emphases split by a rule: the styles of its text are read in
// one sweep, not every emphasis at every character.
TEST(BlockCommands, ParagraphOfManyEmphases) {
  for (size_t n : {size_t{2}, size_t{10000}}) {
    SCOPED_TRACE(n);
    std::string half = repeated_text("**a** ", n);
    // Both halves end in a blank. The first loses it because the cut falls there; the second keeps
    // it, as the edit does not reach the end of the text.
    run_command_cases({{half + "‸" + half, "block Rule", without_trailing_spaces(half) + "\n\n---\n\n‸" + half}});
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::document::testing
