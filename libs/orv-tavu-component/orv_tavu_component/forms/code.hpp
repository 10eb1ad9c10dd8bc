// The library's one lexer for colouring program text: `tokenize_line` splits a line into
// strings, comments, numbers, words and single punctuation characters under a language
// definition; `classify_code_tokens` gives each token a colour of the theme's code colours. One
// built-in definition, a mix of common programming words and SQL, serves every text.
#pragma once

#include <orv_tavu_component/theme/palette.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orv_tavu_component::forms {

struct LanguageDefinition {
  std::string_view line_comment;
  std::span<const std::string_view> keywords;   // exact, case-sensitive
  std::span<const std::string_view> constants;  // exact, case-sensitive
  // A marker that is not at the line's start opens a comment only after white space.
  bool comment_after_space = false;
};

// "//" comments, 85 keywords, 11 constants.
const LanguageDefinition& builtin_language();

enum class TokenKind : std::uint8_t { Comment = 0, String = 1, Number = 2, Word = 3, Punct = 4 };

struct Token {
  std::size_t start = 0;  // byte offsets into the line, on character boundaries
  std::size_t end = 0;
  TokenKind kind = TokenKind::Punct;
  friend bool operator==(const Token&, const Token&) = default;
};

// White space never becomes a token. Strings and comments end at the first line feed; a
// backslash right before a line feed does not carry the string over it.
std::vector<Token> tokenize_line(std::string_view line, const LanguageDefinition& language);

// A token's range with its one colour; nothing else of the text style is set.
struct CodeSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  theme::Hsla color;
  friend bool operator==(const CodeSpan&, const CodeSpan&) = default;
};

// Appends one span per token of `run`. `all` is the line's whole token list and `first` the index
// of run's first token in it: a word followed by "(" is a call, so the next token matters.
void classify_code_tokens(std::span<const Token> run, std::string_view line, const theme::Syntax& syntax,
                          std::span<const std::string_view> keywords, std::span<const std::string_view> constants,
                          std::span<const Token> all, std::size_t first, std::vector<CodeSpan>& out);

}  // namespace orv_tavu_component::forms
