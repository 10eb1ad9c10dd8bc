// The code lexer: token tables for strings, comments, numbers, words and punctuation, and the
// colour each token takes.
#include <orv_tavu_component/forms/code.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::forms {
namespace {

// Tokens written as "kind:text", kinds C S N W P.
std::vector<std::string> lex(std::string_view line) {
  std::vector<std::string> out;
  for (const Token& t : tokenize_line(line, builtin_language())) {
    // A token covers at least one byte; an empty one would show up here even if its text matched.
    EXPECT_LT(t.start, t.end);
    // The letter is picked by the kind's number, so the letters have to stay in the order of the
    // enum. Start and end are byte offsets, which is why a token with multi-byte letters compares
    // whole.
    out.push_back(std::string(1, "CSNWP"[static_cast<int>(t.kind)]) + ":" +
                  std::string(line.substr(t.start, t.end - t.start)));
  }
  return out;
}

using V = std::vector<std::string>;

TEST(CodeLexer, TokenTable) {
  struct Case {
    std::string_view line;
    V tokens;
  };
  // White space gives no token, and a comment marker inside a string does not start a comment. A
  // string without its closing quote runs to the end of the line. An escaped backslash does not
  // hide the quote after it, but an escaped quote does not end the string.
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"x//y", {"W:x", "C://y"}},
      {"a = \"//\" // c", {"W:a", "P:=", "S:\"//\"", "C:// c"}},
      {"'it\\'s' x", {"S:'it\\'s'", "W:x"}},
      {"\"open to the end", {"S:\"open to the end"}},
      {"`a \"b\" 'c'` d", {"S:`a \"b\" 'c'`", "W:d"}},
      {"\"a\\\\\" b", {"S:\"a\\\\\"", "W:b"}},
      {"// \"not a string", {"C:// \"not a string"}},
      {"1.5e10 0xFF 1_000 1.2.3 1a", {"N:1.5e10", "N:0xFF", "N:1_000", "N:1.2.3", "N:1a"}},
      {".5", {"P:.", "N:5"}},
      {"$scope _x1", {"W:$scope", "W:_x1"}},
      {"==;", {"P:=", "P:=", "P:;"}},
      {"größe = ½", {"W:größe", "P:=", "P:½"}},
      {"x² ²x", {"W:x²", "P:²", "W:x"}},
      {"日本語(1)", {"W:日本語", "P:(", "N:1", "P:)"}},
      {"a\u00a0b\u3000c", {"W:a", "W:b", "W:c"}},
      {"→ é", {"P:→", "W:é"}},
  };
  // A number starts at a digit and is not checked: ".5" splits into "." and 5, while "1.2.3" and
  // "1a" stay whole. "²" may continue a word but not start one, so "x²" is one token and "²x" is
  // two. The no-break and ideographic spaces separate words like a plain space.
  for (const Case& c : cases) EXPECT_EQ(lex(c.line), c.tokens) << c.line;
}

TEST(CodeLexer, StringsAndCommentsEndAtALineFeed) {
  // The string stops before the line feed, "cd" becomes a word, and the last quote opens a new
  // string that is left unclosed.
  EXPECT_EQ(lex("\"ab\ncd\""), (V{"S:\"ab", "W:cd", "S:\""}));
  EXPECT_EQ(lex("x // y\nz"), (V{"W:x", "C:// y", "W:z"}));
  // A backslash before the line feed does not carry the string over it.
  EXPECT_EQ(lex("'a\\\nb'"), (V{"S:'a\\", "W:b", "S:'"}));
}

TEST(CodeLexer, CommentAfterSpaceNeedsWhiteSpaceBeforeTheMarker) {
  const std::string_view none[] = {"x"};
  // The last field turns on the rule under test: the marker starts a comment at the start of the
  // line or after white space.
  LanguageDefinition shell{"#", none, none, true};
  auto kinds = [&](std::string_view line) {
    std::string out;
    for (const Token& t : tokenize_line(line, shell)) out += "CSNWP"[static_cast<int>(t.kind)];
    return out;
  };
  EXPECT_EQ(kinds("#all"), "C");
  // Without white space before it the marker is ordinary punctuation, and the text after it is
  // lexed as usual.
  EXPECT_EQ(kinds("a#b"), "WPW");
  EXPECT_EQ(kinds("a #b"), "WC");
}

// Each token of the line coloured, written as "text=colour name".
std::vector<std::string> colours(std::string_view line) {
  theme::Syntax s;
  // Distinct hues stand for the colour names.
  const char* names[] = {"keyword", "string",  "number",   "comment", "function",    "type_name", "constant",
                         "property", "tag",    "attribute", "operator", "punctuation", "variable"};
  // Paired with `names` by position, so a colour added to one list has to go in the same place in
  // the other.
  theme::Hsla* fields[] = {&s.keyword,   &s.string, &s.number,    &s.comment,  &s.function,
                           &s.type_name, &s.constant, &s.property, &s.tag,      &s.attribute,
                           &s.operator_, &s.punctuation, &s.variable};
  // Gives field i the hue i / 13, so no two are equal. The lookup below compares hues exactly,
  // which works because the classifier passes the colour on unchanged.
  for (int i = 0; i < 13; ++i) fields[i]->h = static_cast<float>(i) / 13.0f;
  std::vector<Token> tokens = tokenize_line(line, builtin_language());
  std::vector<CodeSpan> spans;
  const LanguageDefinition& lang = builtin_language();
  // Two runs, as a painter that splits a line does, so the call test looks across the split.
  size_t half = tokens.size() / 2;
  // Each run comes with the whole token list and its own start index. For "foo(" the first run
  // holds just "foo", and the "(" that makes it a function is found in the whole list.
  classify_code_tokens(std::span(tokens).first(half), line, s, lang.keywords, lang.constants, tokens, 0, spans);
  // Adds to the spans of the first run, so the result covers the line in order.
  classify_code_tokens(std::span(tokens).subspan(half), line, s, lang.keywords, lang.constants, tokens, half, spans);
  std::vector<std::string> out;
  for (const CodeSpan& sp : spans) {
    int k = 0;
    while (k < 13 && !(fields[k]->h == sp.color.h)) ++k;
    out.push_back(std::string(line.substr(sp.start, sp.end - sp.start)) + "=" + names[k]);
  }
  return out;
}

TEST(CodeLexer, ColourTable) {
  struct Case {
    std::string_view line;
    V spans;
  };
  // Case matters for keywords here: "SELECT" is one and "select" is not. A keyword wins over a
  // call, so "if (" stays a keyword, and a call wins over a type name, so "Foo(" is a function.
  // Spaces before the parenthesis do not stop a call, and a capital outside ASCII also makes a
  // type name.
  const Case cases[] = {
      {"SELECT select", {"SELECT=keyword", "select=variable"}},
      {"NULL null None true", {"NULL=constant", "null=constant", "None=constant", "true=constant"}},
      {"Foo foo", {"Foo=type_name", "foo=variable"}},
      {"foo(", {"foo=function", "(=punctuation"}},
      {"foo (", {"foo=function", "(=punctuation"}},
      {"Foo(", {"Foo=function", "(=punctuation"}},
      {"if (", {"if=keyword", "(=punctuation"}},
      {"Élan Ωmega ßig", {"Élan=type_name", "Ωmega=type_name", "ßig=variable"}},
      {"a == b;", {"a=variable", "==operator", "==operator", "b=variable", ";=punctuation"}},
      {"x.y, [1] {2} // c 'q'",
       {"x=variable", ".=punctuation", "y=variable", ",=punctuation", "[=punctuation", "1=number",
        "]=punctuation", "{=punctuation", "2=number", "}=punctuation", "// c 'q'=comment"}},
      {"\"s\" 'c' `t`", {"\"s\"=string", "'c'=string", "`t`=string"}},
  };
  for (const Case& c : cases) EXPECT_EQ(colours(c.line), c.spans) << c.line;
}

}  // namespace
}  // namespace orv_tavu_component::forms
