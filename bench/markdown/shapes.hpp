// The pathological shapes of Markdown text the parser must read in linear time: nested brackets
// and containers, emphasis runs, backticks, link references and wide tables, each made at any size.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orv_bench_md {

// `unit` repeated until the text holds `bytes`, then `tail`.
inline std::string repeated(std::string_view unit, size_t bytes, std::string_view tail = "x\n") {
  std::string out;
  // The loop stops at the first unit that reaches the size, so the text can pass `bytes` by up to
  // one unit less a byte, and this reserve covers that. With "[a", the default tail and 7 bytes,
  // three units and the tail make 8. An empty unit would never end the loop while the tail is
  // shorter than `bytes`.
  out.reserve(bytes + unit.size() + tail.size());
  while (out.size() + tail.size() < bytes) out += unit;
  return out += tail;
}

// `open` k times, `middle`, `close` k times: `bytes` in all.
inline std::string nested(std::string_view open, std::string_view middle, std::string_view close, size_t bytes) {
  // The test keeps the unsigned subtraction from wrapping when `middle` alone fills the size; k is
  // then 0 and only `middle` is written. Division rounds down: "[^", "a", "]" at 10 bytes give k =
  // 9 / 3 = 3. The two markers must not both be empty.
  size_t k = bytes > middle.size() ? (bytes - middle.size()) / (open.size() + close.size()) : 0;
  std::string out;
  out.reserve(bytes + 1);
  for (size_t i = 0; i < k; ++i) out += open;
  out += middle;
  // `close` is repeated as it stands, so a marker of several characters has to come already
  // mirrored, as "*_" with "_*".
  for (size_t i = 0; i < k; ++i) out += close;
  return out += '\n';
}

// The header and delimiter rows are written whole whatever `bytes` says; body rows then fill up to
// it. With 1,000 columns those two rows take 2 * 4,002 = 8,004 bytes, so a smaller size gives no
// body. `row` must not be empty and brings its own newline.
inline std::string table_of(size_t head_columns, std::string_view row, size_t bytes) {
  std::string out;
  for (size_t i = 0; i < head_columns; ++i) out += "| h ";
  out += "|\n";
  for (size_t i = 0; i < head_columns; ++i) out += "|---";
  out += "|\n";
  while (out.size() < bytes) out += row;
  return out;
}

struct Shape {
  const char* name;
  // A plain function pointer, so a maker in the table below must be a lambda without captures.
  std::string (*make)(size_t bytes);
};

inline const Shape kShapes[] = {
    {"nested brackets", [](size_t n) { return nested("[", "a", "]", n); }},
    {"link openers", [](size_t n) { return repeated("[a", n); }},
    {"link closers", [](size_t n) { return repeated("a]", n); }},
    {"nested footnote calls", [](size_t n) { return nested("[^", "a", "]", n) + "\n[^a]: n\n"; }},
    {"image brackets", [](size_t n) { return repeated("![[]()", n); }},
    {"bracket parentheses", [](size_t n) { return repeated("[ (](", n); }},
    {"unclosed links <", [](size_t n) { return repeated("[a](<b", n); }},
    {"unclosed links", [](size_t n) { return repeated("[a](b", n); }},
    {"nested block quotes", [](size_t n) { return repeated("> ", n); }},
    {"nested block quotes >", [](size_t n) { return repeated(">", n); }},
    {"nested lists", [](size_t n) { return repeated("- ", n); }},
    {"nested quotes and lists", [](size_t n) { return repeated("> - ", n); }},
    {"lists by indentation",
     [](size_t n) {
       std::string s;
       // Item i is indented by 2i spaces, one level deeper than the last, so k items take k² + 3k
       // bytes and depth grows with the square root of n: 999 levels at 1,000,000 bytes.
       for (size_t i = 0; s.size() < n; ++i) s.append(2 * i, ' ') += "- a\n";
       return s;
     }},
    {"emphasis \"*\" runs", [](size_t n) { return nested("*", "a", "*", n); }},
    {"emphasis \"_\" runs", [](size_t n) { return nested("_", "a", "_", n); }},
    {"emphasis mixed runs", [](size_t n) { return nested("*_", "a", "_*", n); }},
    {"nested strong and emphasis", [](size_t n) { return nested("*a **a ", "b", " a** a*", n); }},
    {"emphasis openers", [](size_t n) { return repeated("_a ", n); }},
    {"emphasis closers", [](size_t n) { return repeated("a_ ", n); }},
    {"mismatched openers and closers", [](size_t n) { return repeated("*a_ ", n); }},
    {"openers and closers multiple of 3", [](size_t n) { return "a**b" + repeated("c* ", n); }},
    {"link openers and emphasis closers", [](size_t n) { return repeated("[ a_", n); }},
    {"strikethrough runs", [](size_t n) { return repeated("~a ~~b ", n); }},
    {"\"*\"", [](size_t n) { return repeated("*", n); }},
    {"\"*a\"", [](size_t n) { return repeated("*a", n); }},
    {"\"_a*\"", [](size_t n) { return repeated("_a*", n); }},
    {"\"~a\"", [](size_t n) { return repeated("~a", n); }},
    {"\"[a](\"", [](size_t n) { return repeated("[a](", n); }},
    {"\"![\"", [](size_t n) { return repeated("![", n); }},
    {"addresses over \"_\"", [](size_t n) { return repeated("a@b.c_.d _", n); }},
    {"backtick runs",
     [](size_t n) {
       std::string s;
       // Each run is one backtick longer than the one before. A code span closes only at a run of
       // equal length, so no opener here finds its match.
       for (size_t i = 1; s.size() < n; ++i) s.append("e").append(i, '`');
       return s;
     }},
    {"backtick pairs", [](size_t n) { return repeated("`a``", n); }},
    {"dollar runs", [](size_t n) { return repeated("$a$$", n); }},
    {"unclosed comments", [](size_t n) { return "</" + repeated("<!--", n); }},
    {"link references",
     [](size_t n) {
       std::string s;
       for (size_t i = 0; s.size() < n / 2; ++i) s += fmt::format("[r{}]: /u{}\n", i, i);
       // The blank line ends the definitions, so the calls start a paragraph of their own.
       s += '\n';
       // 7919 shares no factor with 1000, so the calls go through all 1,000 labels in scattered
       // order (0, 919, 838, ...) before one repeats. The first half defines that many labels once
       // n is about 27,500 bytes.
       for (size_t i = 0; s.size() < n; ++i) s += fmt::format("[r{}] ", i * 7919 % 1000);
       return s;
     }},
    {"one reference called often", [](size_t n) { return "[x]: /u\n\n" + repeated("[x]", n); }},
    {"rows wider than one column", [](size_t n) { return table_of(1, std::string(50, '|').append("a\n"), n); }},
    {"rows of 50 cells under 1", [](size_t n) {
       std::string row;
       for (int i = 0; i < 50; ++i) row += "a|";
       return table_of(1, row + "\n", n);
     }},
    {"1,000 columns", [](size_t n) {
       std::string row;
       for (int i = 0; i < 1000; ++i) row += "a|";
       return table_of(1000, row + "\n", n);
     }},
    {"1,000 columns, short rows", [](size_t n) { return table_of(1000, "a\n", n); }},
};

}  // namespace orv_bench_md
