/*
 * Reads one JSON document into a tree of Value nodes, each carrying the line and column where it
 * begins. parse runs a Reader whose document method calls value, and value hands objects and
 * arrays to methods that call it again for their contents, so the recursion follows the nesting.
 * They all share one cursor that only advance moves, and on success each leaves it just past what
 * it read. The first error ends the reading and comes back with the cursor's position.
 */
#include <orv_platform/update/json_tree.hpp>

#include <orv/utf8_append.hpp>

#include <fmt/core.h>

namespace orv_platform::update::json {

namespace {

// Deeper documents are refused rather than read with an ever deeper stack.
constexpr int max_depth = 64;

// Meant for one pass over one text. It keeps only a view, so the text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  orv::Result<Value> document() {
    skip_space();
    Value v = ORV_TRY(value(0));
    skip_space();
    if (pos_ != s_.size()) return fail_here("unexpected text after the value");
    return v;
  }

 private:
  // Reports where the cursor stands when the fault is noticed, which can be well past the start of
  // the value.
  orv::Unexpected fail_here(std::string what) const {
    return orv::fail(orv::ErrorKind::InvalidData, "{} at line {} column {}", what, line_, column_);
  }

  // Moves one byte and keeps line and column in step, so pos_ must not be changed any other way.
  // Callers make sure a byte is left.
  void advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(s_[pos_]) & 0xc0) != 0x80) {
      ++column_;  // columns count characters, not the bytes inside one
    }
    ++pos_;
  }
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  void skip_space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) advance();
  }

  // Call it before consuming anything, or the recorded position is not the value's beginning.
  Value start(Kind k) const {
    Value v;
    v.kind = k;
    v.line = line_;
    v.column = column_;
    return v;
  }

  // Chooses the reader by the first character; the caller has already skipped blanks.
  orv::Result<Value> value(int depth) {
    if (pos_ >= s_.size()) return fail_here("the text ends where a value should be");
    char c = s_[pos_];
    if (c == '{' || c == '[') {
      // Only containers are limited. The outermost has depth 0, so 64 nested arrays pass and the
      // 65th, at depth 64, fails; a plain value at depth 64 is still read.
      if (depth >= max_depth) return fail_here(fmt::format("values nest deeper than {}", max_depth));
      return c == '{' ? object(depth) : array(depth);
    }
    if (c == '"') {
      Value v = start(Kind::String);
      v.text = ORV_TRY(string());
      return v;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    for (auto [word, kind] : {std::pair{"true", Kind::Bool}, {"false", Kind::Bool}, {"null", Kind::Null}}) {
      // Matches a prefix only. In "truex" the word true is read and the caller then refuses the
      // "x".
      if (s_.substr(pos_).starts_with(word)) {
        Value v = start(kind);
        v.text = word;
        for (size_t i = 0; word[i]; ++i) advance();
        return v;
      }
    }
    return fail_here("no JSON value here");
  }

  orv::Result<Value> object(int depth) {
    Value v = start(Kind::Object);
    advance();
    skip_space();
    if (at('}')) {
      advance();
      return v;
    }
    for (;;) {
      skip_space();
      if (!at('"')) return fail_here("an object key must be a string");
      std::string key = ORV_TRY(string());
      skip_space();
      if (!at(':')) return fail_here("a ':' must follow an object key");
      advance();
      skip_space();
      Value member = ORV_TRY(value(depth + 1));
      // Members keep the order of the text, and a repeated key is added again rather than
      // replacing the first.
      v.members.emplace_back(std::move(key), std::move(member));
      skip_space();
      if (at(',')) {
        // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is an
        // error.
        advance();
        continue;
      }
      if (at('}')) {
        advance();
        return v;
      }
      return fail_here("a ',' or '}' must follow an object member");
    }
  }

  orv::Result<Value> array(int depth) {
    Value v = start(Kind::Array);
    advance();
    skip_space();
    if (at(']')) {
      advance();
      return v;
    }
    for (;;) {
      skip_space();
      // After a comma a value must follow: in "[1,]" value meets the "]" and fails.
      v.items.push_back(ORV_TRY(value(depth + 1)));
      skip_space();
      if (at(',')) {
        advance();
        continue;
      }
      if (at(']')) {
        advance();
        return v;
      }
      return fail_here("a ',' or ']' must follow an array element");
    }
  }

  // Checks the form and keeps the digits as written, without converting, so no precision or range
  // is lost here.
  orv::Result<Value> number() {
    Value v = start(Kind::Number);
    size_t begin = pos_;
    auto digits = [&] {
      size_t n = 0;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') advance(), ++n;
      return n;
    };
    if (at('-')) advance();
    // A leading zero stands alone: "01" yields "0", and the caller then fails on the "1".
    if (at('0')) advance();
    else if (digits() == 0) return fail_here("a number needs digits");
    if (at('.')) {
      advance();
      if (digits() == 0) return fail_here("a number needs digits after its point");
    }
    if (at('e') || at('E')) {
      advance();
      if (at('+') || at('-')) advance();
      if (digits() == 0) return fail_here("a number needs digits in its exponent");
    }
    v.text = std::string(s_.substr(begin, pos_ - begin));
    return v;
  }

  orv::Result<unsigned> hex4() {
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) return fail_here("a cut \\u escape");
      char c = s_[pos_];
      // 16 is no hexadecimal digit value, so it marks a bad character. For "00e9" u goes 0, 0, 14,
      // then 14 * 16 + 9 = 233.
      unsigned d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
      if (d == 16) return fail_here("a \\u escape needs four hexadecimal digits");
      u = u * 16 + d;
      advance();
    }
    return u;
  }

  // Expects the cursor on the opening quote; used for keys and string values alike. Bytes from
  // 0x20 up are copied as they are, with no UTF-8 check here.
  orv::Result<std::string> string() {
    advance();  // the opening quote
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) return fail_here("a string is not closed");
      char c = s_[pos_];
      if (c == '"') {
        advance();
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) return fail_here("a control character inside a string");
      if (c != '\\') {
        out += c;
        advance();
        continue;
      }
      advance();
      if (pos_ >= s_.size()) return fail_here("a string is not closed");
      char e = s_[pos_];
      advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t u = ORV_TRY(hex4());
          if (u >= 0xdc00 && u <= 0xdfff) return fail_here("a lone low surrogate in a \\u escape");
          if (u >= 0xd800 && u <= 0xdbff) {
            // Looks for the second escape before the two advances step over its backslash and "u".
            if (!s_.substr(pos_).starts_with("\\u")) return fail_here("a lone high surrogate in a \\u escape");
            advance();
            advance();
            char32_t low = ORV_TRY(hex4());
            if (low < 0xdc00 || low > 0xdfff) return fail_here("a lone high surrogate in a \\u escape");
            u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
          }
          orv::append_utf8(out, u);
          break;
        }
        default:
          return fail_here(fmt::format("an unknown escape \\{}", e));
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t column_ = 1;
};

}  // namespace

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  // Reached only by a Kind outside the listed ones; the switch has no default.
  return "a value";
}

orv::Result<Value> parse(std::string_view text) { return Reader(text).document(); }

// For faults found once the tree is built: same wording as the Reader's errors, but with the
// position stored in the value.
orv::Error error_at(const Value& v, std::string what) {
  return orv::Error(orv::ErrorKind::InvalidData, fmt::format("{} at line {} column {}", what, v.line, v.column));
}

}  // namespace orv_platform::update::json
