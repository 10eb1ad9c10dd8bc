// GitHub extension rules checked case by case: each source with the HTML the installed cmark-gfm
// (tables, strikethrough, autolinks, task lists) gives for it.
#include "html_writer.hpp"

#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace orv_markdown::testing {
namespace {

struct GfmCase {
  // Test names and failure messages show the case by its name.
  friend std::ostream& operator<<(std::ostream& os, const GfmCase& c) { return os << c.name; }
  const char* name;
  std::string markdown;
  std::string html;
};

class GfmCases : public ::testing::TestWithParam<GfmCase> {};

TEST_P(GfmCases, RenderAsTheOracle) {
  ParseOptions options = full_options();
  options.constructs.math_flow = options.constructs.math_text = options.constructs.frontmatter = false;
  auto root = parse(GetParam().markdown, options);
  ASSERT_TRUE(root);
  EXPECT_EQ(write_html(*root), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GfmCases,
    ::testing::Values(
        // A task marker and a blank make a task, whatever follows, even nothing.
        GfmCase{"EmptyTaskBullet", "- [ ] \n",
                "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> </li>\n</ul>\n"},
        GfmCase{"EmptyTaskOrdered", "1. [ ] \n",
                "<ol>\n<li><input type=\"checkbox\" disabled=\"\" /> </li>\n</ol>\n"},
        GfmCase{"EmptyTaskChecked", "- [x] \n- [ ] b\n",
                "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> </li>\n<li><input type=\"checkbox\" disabled=\"\" /> b</li>\n</ul>\n"},
        GfmCase{"TaskMarkerWithoutBlankIsText", "- [ ]\n",
                "<ul>\n<li>[ ]</li>\n</ul>\n"},
        GfmCase{"TaskTextOnNextLine", "- [ ] \n  b\n",
                "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> b</li>\n</ul>\n"},
        GfmCase{"EmptyTaskInLooseList", "- [ ] \n\n- b\n",
                "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> </li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
        // Addresses with "mailto:" or "xmpp:" link their whole text; an xmpp one with its resource.
        GfmCase{"XmppWithResource", "xmpp:a@b.c/r\n",
                "<p><a href=\"xmpp:a@b.c/r\">xmpp:a@b.c/r</a></p>\n"},
        GfmCase{"XmppResourceTrailingDot", "xmpp:a@b.c/r.\n",
                "<p><a href=\"xmpp:a@b.c/r\">xmpp:a@b.c/r</a>.</p>\n"},
        GfmCase{"XmppResourceWithAtIsText", "xmpp:a@b.c/r@x\n",
                "<p>xmpp:a@b.c/r@x</p>\n"},
        GfmCase{"XmppEmptyResourceIsText", "xmpp:a@b.c/\n",
                "<p>xmpp:a@b.c/</p>\n"},
        GfmCase{"MailtoWholeText", "mailto:a@b.c\n",
                "<p><a href=\"mailto:a@b.c\">mailto:a@b.c</a></p>\n"},
        GfmCase{"MailtoAfterLetterIsPlain", "amailto:a@b.c\n",
                "<p>amailto:<a href=\"mailto:a@b.c\">a@b.c</a></p>\n"},
        GfmCase{"MailtoTakesNoResource", "mailto:a@b.c/r\n",
                "<p><a href=\"mailto:a@b.c\">mailto:a@b.c</a>/r</p>\n"},
        // Domains of www and http links, and where their trailing punctuation ends.
        GfmCase{"WwwBeforePipe", "www.|x\n",
                "<p><a href=\"http://www.%7Cx\">www.|x</a></p>\n"},
        GfmCase{"WwwTrailingDotsTrimmedIntoDomain", "www..\n",
                "<p><a href=\"http://www\">www</a>..</p>\n"},
        GfmCase{"WwwUnderscoreAtContentEnd", "www.a_\n",
                "<p><a href=\"http://www.a\">www.a</a>_</p>\n"},
        GfmCase{"WwwUnderscoreInLastParts", "www.a_b.c www.a.b_c www.a_b.c.d\n",
                "<p>www.a_b.c www.a.b_c <a href=\"http://www.a_b.c.d\">www.a_b.c.d</a></p>\n"},
        GfmCase{"HttpHostStartsWithDash", "http://-\n",
                "<p>http://-</p>\n"},
        GfmCase{"HttpUnderscoreTrimmed", "http://a_\n",
                "<p><a href=\"http://a\">http://a</a>_</p>\n"},
        // The local part of a bare address, and the letter an address ends in.
        GfmCase{"SlashBeforeEmail", "/u@b.co\n",
                "<p>/<a href=\"mailto:u@b.co\">u@b.co</a></p>\n"},
        GfmCase{"UnderscoreOpensEmail", "_a@b.co\n",
                "<p><a href=\"mailto:_a@b.co\">_a@b.co</a></p>\n"},
        GfmCase{"UnderscoreClosedBeforeAt", "_a_@b.co\n",
                "<p><em>a</em>@b.co</p>\n"},
        GfmCase{"EmailInEmphasis", "__a@b.co_\n",
                "<p>_<em><a href=\"mailto:a@b.co\">a@b.co</a></em></p>\n"},
        GfmCase{"EmailEndingInDigit", "a@b.c2 a@b.c2d a@b.c-2\n",
                "<p>a@b.c2 <a href=\"mailto:a@b.c2d\">a@b.c2d</a> a@b.c-2</p>\n"},
        // Table rows.
        GfmCase{"LonePipeEndsTable", "| a |\n| - |\n| b |\n|\n| c |\n",
                "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b</td>\n</tr>\n</tbody>\n</table>\n<p>|\n| c |</p>\n"},
        GfmCase{"RowWiderThanHead", "| a |\n| - |\n| b | c | d |\n",
                "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b</td>\n</tr>\n</tbody>\n</table>\n"},
        // Escaped pipes in several cells of a row, at a cell's edges, in code, and in cells
        // past the head's count.
        GfmCase{"EscapedPipesAcrossCells", "| a \\| b | c | d \\| e \\| f |\n| - | - | - |\n| \\|x | y\\| | `z\\|w` |\n",
                "<table>\n<thead>\n<tr>\n<th>a | b</th>\n<th>c</th>\n<th>d | e | f</th>\n</tr>\n</thead>\n<tbody>\n"
                "<tr>\n<td>|x</td>\n<td>y|</td>\n<td><code>z|w</code></td>\n</tr>\n</tbody>\n</table>\n"},
        GfmCase{"EscapedPipesInQuotedTable", "> | a | b \\| c |\n> | - | - |\n> | d \\| e | f |\n",
                "<blockquote>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b | c</th>\n</tr>\n</thead>\n<tbody>\n"
                "<tr>\n<td>d | e</td>\n<td>f</td>\n</tr>\n</tbody>\n</table>\n</blockquote>\n"},
        GfmCase{"EscapedPipesPastTheHead", "| a |\n| - |\n| b \\| c | d \\| e |\n",
                "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b | c</td>\n</tr>\n</tbody>\n</table>\n"}),
    [](const ::testing::TestParamInfo<GfmCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv_markdown::testing
