// The tokens of a formula's source, read one at a time: commands, characters, spaces, and the
// verbatim text of \verb and of addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_texmath::parsing {

struct ParseError {
  std::string message;
  std::optional<std::size_t> pos;  // none where the fault is the formula's as a whole
};

struct Token {
  // Verbatim: the text of \verb (cp 1 for \verb*); Url: the braced address after \href or
  // \url, taken as it stands so that "%" and "#" in it are characters.
  enum Type : std::uint8_t { Command, Character, Space, End, Verbatim, Url };
  Type type = End;
  char32_t cp = 0;
  std::string name;  // command name without the backslash, or the text of Verbatim and Url
  std::size_t pos = 0;

  bool is(char32_t c) const { return type == Character && cp == c; }
  bool is_command(std::string_view n) const { return type == Command && name == n; }
};

inline bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The character at `at` of UTF-8 text, moving `at` past it; `origin` is where `s` starts in the
// formula, for the error's position.
char32_t decode_utf8(std::string_view s, std::size_t& at, std::size_t origin = 0);

// Input quoted in a message, cut after its first characters: a message is read in one line, and
// a runaway name would otherwise repeat the whole formula.
std::string cut(std::string_view s);

// Reads the source one token at a time, so that a formula refused early never has all its tokens
// made; comments are dropped, runs of white space become one space.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // The next token, or none at the end of the source.
  std::optional<Token> next();

 private:
  std::optional<Token> emit(Token t) {
    last_space_ = t.type == Token::Space;
    return t;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool last_space_ = false;
  std::optional<Token> pending_;  // the address after \href or \url
};

// All the tokens of a source, for the bodies of the builtin macros.
std::vector<Token> tokenize(std::string_view s);

}  // namespace orv_texmath::parsing
