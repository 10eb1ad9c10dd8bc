// The plain-text writer: blocks as text without markers, joined by blank lines.
#include <orv_zivu/output/plain.hpp>

#include <gtest/gtest.h>

namespace orv_zivu::output {
namespace {

// Runs export_plain over pairs of Markdown and expected text, each covering one kind of block or a
// mix of them. The comparison is exact, so spacing and the closing newline count as well.
TEST(OutputPlain, WritesBlocksWithoutMarkers) {
  struct Case {
    const char* markdown;
    const char* text;
  };
  // Even an empty document gives one newline. A referenced note takes its number, so [^n] becomes
  // a superscript 1 and its text starts with [1], while an unreferenced one keeps its label, as in
  // [free]. [toc] becomes the list of headings, or nothing when there are none.
  const Case cases[] = {
      {"", "\n"},
      {"# Title\n\nA paragraph.\n", "Title\n\nA paragraph.\n"},
      {"- [x] done\n- [ ] open\n", "done\nopen\n"},
      {"- a\n  - b\n    1. c\n- d\n", "a\nb\nc\nd\n"},
      {"| a | b |\n|---|---|\n| c | **d** |\n", "a\tb\nc\td\n"},
      {"x[^n]\n\n[^n]: First.\n\n    Second.  \n", "x\xC2\xB9\n\n[1] First.\n\nSecond.\n"},
      {"[^free]: Unreferenced.\n", "[free] Unreferenced.\n"},
      {"> [!CAUTION]\n> Hot.\n", "Caution\n\nHot.\n"},
      {"> quote\n>\n> two\n", "quote\n\ntwo\n"},
      {"a\n\n***\n\n[r]: http://x\n\nb\n", "a\n\nb\n"},
      {"---\nt: 1\n---\nbody\n", "body\n"},
      {"```mermaid\nflowchart LR\n```\n\n$$\nx^2\n$$\n", "flowchart LR\n\nx^2\n"},
      {"$$y$$\n", "y\n"},
      {"**strong** [link](http://x) `code` $t$ ![alt](p.png)\nsoft\\\nhard\n", "strong link code t alt soft\nhard\n"},
      {"# A\n\n[toc]\n\n## B\n", "A\n\nA\nB\n\nB\n"},
      {"[toc]\n", "\n"},
      {"<div>\n<p>one</p>\n<p>two &amp; more</p>\n</div>\n", "one\ntwo & more\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_plain(c.markdown), c.text) << c.markdown;
}

}  // namespace
}  // namespace orv_zivu::output
