// Colouring of Markdown source lines.
#include <orv_tavu_component/documents/markdown/highlight.hpp>

#include <gtest/gtest.h>

#include <cctype>

#include <fmt/format.h>

namespace orv_tavu_component::documents::markdown {
namespace {

// Indexed by the number of a HighlightKind, so the order must follow that enum. A kind added there
// needs a name here, or the index in styled runs past the array.
const char* kKinds[] = {"strong", "emphasis", "strike", "code", "link", "heading", "quote", "marker"};

// "kind:start-end" per span, with the colour's palette name, weight, italic and strike marks.
std::string styled(const std::string& text) {
  theme::Palette p = theme::build_light_palette(false).palette;
  // Distinct colours, so that each can be named back.
  const std::pair<const char*, theme::Hsla*> named[] = {{"fg", &p.fg},         {"muted", &p.fg_muted},
                                                        {"subtle", &p.fg_subtle}, {"link", &p.link},
                                                        {"sunken", &p.sunken}};
  float hue = 0.05f;
  // The hue grows by 0.1 before it is stored, so fg gets 0.15, muted 0.25 and so on up to 0.55 for
  // sunken. If two of them shared a colour, the first name in the list would be given for both. A
  // colour that matches none of the five is named "?".
  for (const auto& [n, c] : named) *c = theme::Hsla{hue += 0.1f, 0.5f, 0.5f, 1.0f};
  auto name = [&](const theme::Hsla& c) -> std::string {
    for (const auto& [n, v] : named)
      if (*v == c) return n;
    return "?";
  };
  // The kind is read from the raw span at the same index as the styled one, so both lists must
  // have the same order and length. The range printed is that of the styled span.
  std::vector<HighlightSpan> raw = highlight_spans(text);
  std::vector<StyledSpan> spans = styled_source_spans(text, p);
  std::string out;
  for (size_t i = 0; i < spans.size(); ++i) {
    const StyledSpan& s = spans[i];
    // Marks that are not set add nothing: a code span gives "code:0-3 fg on sunken", with no
    // weight, italic or strike.
    out += fmt::format("{}{}:{}-{} {}{}{}{}{}", out.empty() ? "" : "; ", kKinds[static_cast<int>(raw[i].kind)], s.start,
                       s.end, name(s.color), s.weight ? fmt::format(" w{}", *s.weight) : "", s.italic ? " i" : "",
                       s.strikethrough ? " x" : "", s.background ? " on " + name(*s.background) : "");
  }
  return out;
}

struct Case {
  std::string text;
  std::string expected;
};
class HighlightCases : public ::testing::TestWithParam<Case> {};
TEST_P(HighlightCases, ColourTheSource) { EXPECT_EQ(styled(GetParam().text), GetParam().expected); }
// A construct's span covers its marks, and the marks follow as spans of their own; strike differs,
// with 2-3 for the bare letter. A heading's marker takes in the blank after the signs, and level 6
// is muted where level 1 is fg. In "***a***" the outer emphasis owns one star on each side and the
// strong inside it two.
INSTANTIATE_TEST_SUITE_P(
    Lines, HighlightCases,
    ::testing::Values(Case{"# Title", "heading:0-7 fg w700; marker:0-2 subtle"},
                      Case{"###### Six **x**",
                           "heading:0-16 muted w700; marker:0-7 subtle; strong:11-16 muted w700; marker:11-13 subtle; "
                           "marker:14-16 subtle"},
                      Case{"#Title", ""}, Case{"**a**", "strong:0-5 fg w700; marker:0-2 subtle; marker:3-5 subtle"},
                      Case{"~~a~~", "strike:2-3 muted x; marker:0-2 subtle; marker:3-5 subtle"},
                      Case{"`a`", "code:0-3 fg on sunken; marker:0-1 subtle; marker:2-3 subtle"},
                      Case{"[a](b)", "link:0-6 link; marker:0-1 subtle; marker:2-6 subtle"},
                      Case{"> quote", "quote:0-7 muted; marker:0-2 subtle"}, Case{"plain text", ""}, Case{"", ""},
                      Case{"\\(x\\)", ""},
                      Case{"***a***", "emphasis:0-7 fg i; marker:0-1 subtle; marker:6-7 subtle; strong:1-6 fg w700; "
                                      "marker:1-3 subtle; marker:4-6 subtle"}));

// An edit of the field's text, at the first `at` in `before`: `cut` bytes there become `put`.
struct Edit {
  const char* name;
  std::string before;
  std::string at;
  size_t cut;
  std::string put;
  bool moved;  // the spans are moved rather than parsed again
};

// Lines of plain words between an edit and the marks it pairs with.
std::string filler() {
  // No blank line is among these 40 lines, so the text around them stays one paragraph and a mark
  // before them can pair with one after them.
  std::string s;
  for (int i = 0; i < 40; ++i) s += fmt::format("filler line {} of text\n", i);
  return s;
}
// A paragraph whose last line holds a closer, a backtick and a link's end for a far opener.
std::string far_marks() { return "start word here\n" + filler() + "tail open* and tick` and brack](/u) end"; }

// An edit is made at the first place its words occur, so a word added here can move an edit
// elsewhere. For example, "me *" is found in "Some *emph*" and "line" in the heading.
const std::string marked = "# Head line\n\nSome *emph* and **strong** words, `a code span` and [a link](/u \"t one two\") here.\n"
                           "> quote word\n\nTitle\n===\n\nplain words end";

class EditedHighlights : public ::testing::TestWithParam<Edit> {};
// The result must equal a fresh parse whether the spans were moved or parsed again. `moved` pins
// which of the two happened, so a shift that gives up where it need not fails as well, though its
// spans would be right.
TEST_P(EditedHighlights, AreWhatAFreshParseGives) {
  const Edit& e = GetParam();
  const size_t at = e.before.find(e.at);
  // std::string::replace throws for a position past the end, so words that are not found must stop
  // the case here.
  ASSERT_NE(at, std::string::npos) << e.name;
  std::string after = e.before;
  after.replace(at, e.cut, e.put);
  // One object serves both calls, in this order: the first text's spans are what the second call
  // can move, and parsed() is asked about the second.
  KeptHighlightSpans kept;
  EXPECT_EQ(kept.of(e.before), highlight_spans(e.before)) << e.name;
  EXPECT_EQ(kept.of(after), highlight_spans(after)) << e.name;
  EXPECT_EQ(!kept.parsed(), e.moved) << e.name;
  // The free function must make the same choice, giving no value where a parse is needed.
  EXPECT_EQ(shifted_highlight_spans(e.before, highlight_spans(e.before), after).has_value(), e.moved) << e.name;
}
// Spans can be moved when the edit stays in a plain word and no mark changes its meaning. In "go
// ww now" a third w still makes no link, as no dot follows. A letter put right after the closing
// stars of "strong" is parsed again, since the characters beside a mark decide whether it can
// close.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditedHighlights,
    ::testing::Values(
        // Inside a plain word: the spans after it move.
        Edit{"a letter inside a word", marked, "me *", 0, "x", true},
        Edit{"a letter right after a closing mark", marked, " words,", 0, "x", false},
        Edit{"a letter at a word's end", marked, "plain", 5, "plainly", true},
        Edit{"a letter at a word's start", marked, "Some", 0, "x", true},
        Edit{"a letter gone from a word", marked, "quote", 1, "", true},
        Edit{"the last word of the text", marked, "end", 3, "ending", true},
        Edit{"a word inside a code span", marked, "code", 2, "", true},
        Edit{"a word of a link's title", marked, "one", 1, "n", true},
        Edit{"the end of a heading", marked, "line", 4, "lines", true},
        Edit{"a setext heading's text", marked, "Title", 1, "", true},
        Edit{"a word of a quote", marked, "word\n", 2, "", true},
        Edit{"a word far from marks", far_marks(), "word", 0, "x", true},
        Edit{"a word that reads as www", "go ww now", "ww", 0, "w", true},
        Edit{"the same text", marked, "Some", 0, "", true},
        // Anything else is parsed: marks paired far from the edit, words that come or go, words
        // in HTML and link labels.
        Edit{"a star opens an emphasis far away", far_marks(), "start", 0, "*", false},
        Edit{"a star closes an emphasis far away", "*start word\n" + filler() + "tail open end", "open", 4, "open*", false},
        Edit{"a backtick opens a code span far away", far_marks(), "word", 0, "`", false},
        Edit{"a bracket opens a link far away", far_marks(), "here", 0, "[", false},
        Edit{"a letter inside an emphasis", marked, "emph", 1, "x", false},
        Edit{"a word's only letter goes", "one a two\n", "a", 1, "", false},
        Edit{"a word comes between blanks", "one  two\n", "  ", 1, " a", false},
        Edit{"a digit of a list's number", "123456789. item\n", "1", 0, "0", false},
        Edit{"a link label's word with a definition", "see [foo bar baz]\n\n[foo bar baz]: /u\n", "bar", 1, "bx", false},
        Edit{"an HTML attribute's name", "<span a b c>*x*</span>\n", "b c", 0, "1", false},
        Edit{"a blank line parts the paragraph", marked, " words", 1, "\n\n", false}),
    [](const ::testing::TestParamInfo<Edit>& info) {
      // GoogleTest takes letters, digits and underscores in such a name, so "the same text"
      // becomes "the_same_text". The cast keeps std::isalnum defined for bytes above 127.
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Every one-byte edit at every place of texts full of constructs: where the spans are moved,
// they are those of a fresh parse.
TEST(EditedHighlights, MovedOnlyWhereTheParseIsTheSame) {
  const std::string texts[] = {
      marked,
      "---\ntitle: a b\n---\n\n- [ ] task one\n- item two\n\n1. first\n12. next\n\n| a | b c |\n| - | --- |\n| x y | z |\n\n"
      "Mail me at a@b.co or see www.example.com and http://x.org now.\n\n$a b$ and $$\nx y\n$$\n\n    code line\n\n"
      "```js one\nlet a = 1\n```\n\nSome ~strike~ and ~~more~~ and &amp; and \\* and _under score_ x_y_z.\n\n"
      "Text  \nbroken line\nand **bold\nover lines** end\n\nSetext\n---\n\n***\n\n> quote\nlazy line\n",
      "see [^1] and [foo bar] here\n\n[^1]: note words\n\n[foo bar]: /u\n\n<div a b>\n*x*\n</div>\n\n<em c d>*y*</em>\n"};
  for (const std::string& text : texts) {
    // Of these texts just the last has a `<`, and it also holds the link and footnote definitions,
    // so this one test stands for both.
    const bool html_or_definitions = text.find('<') != std::string::npos;
    size_t moves = 0;
    // Parsed once per text, as each edit below starts from the same unedited text.
    const std::vector<HighlightSpan> before = highlight_spans(text);
    // The end counts as a place too: a byte can be put there, while the deletion finds none to
    // take and is skipped.
    for (size_t at = 0; at <= text.size(); ++at) {
      for (const char* put : {"x", "7", ""}) {
        std::string after = text;
        if (*put) after.insert(at, put);
        else if (at < text.size()) after.erase(at, 1);
        else continue;
        if (auto moved = shifted_highlight_spans(text, before, after)) {
          ++moves;
          EXPECT_EQ(*moved, highlight_spans(after)) << "at " << at << " put '" << put << "' in:\n" << text;
        }
      }
    }
    // The counts keep the loop from passing by doing nothing, since a shift that always gave up
    // would compare no spans. Three edits are tried at nearly each place, and more of them than
    // the text has bytes must be moved; in the text with HTML and definitions none may be.
    if (html_or_definitions) EXPECT_EQ(moves, 0u) << text;
    else EXPECT_GT(moves, text.size()) << text;
  }
}

// The kind limits the run: emphasis takes one star even where three stand, strong takes two. The
// half keeps the opening and closing marks from overlapping: "**" is 2 bytes long, so its marker
// is 1.
TEST(MarkerWidth, TakesTheLeadingRunUpToHalfTheSpan) {
  EXPECT_EQ(marker_width("**a**", HighlightKind::Strong), 2u);
  EXPECT_EQ(marker_width("*a*", HighlightKind::Emphasis), 1u);
  EXPECT_EQ(marker_width("***a***", HighlightKind::Emphasis), 1u);
  EXPECT_EQ(marker_width("``a``", HighlightKind::Code), 2u);
  EXPECT_EQ(marker_width("~~a~~", HighlightKind::Strike), 2u);
  EXPECT_EQ(marker_width("**", HighlightKind::Strong), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::markdown
