// Pairing display characters with the source bytes they came from.
#include <orv_tavu_component/documents/tree/chars.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>
#include <orv_tavu_component/documents/tree/html_tag.hpp>

#include <orv_markdown/references.hpp>

#include <orv/utf8_append.hpp>

namespace orv_tavu_component::documents::tree {
namespace {

// One character the source can yield: offset is where its spelling starts, plain is false when an
// escape or reference spelled it, and skippable marks the quote or indent prefix of a continuation
// line.
struct Unit {
  size_t offset;
  char32_t ch;
  bool plain;
  bool skippable;
};

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A Markdown character reference at text[0] == '&': its text and length.
std::optional<std::pair<std::string, size_t>> markdown_reference(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  if (text[1] == '#') {
    bool hex = text[2] == 'x' || text[2] == 'X';
    size_t i = hex ? 3 : 2;
    size_t begin = i;
    uint32_t v = 0;
    // The digit caps keep v far from overflow: at most 0xFFFFFF in hex and 9999999 in decimal. One
    // digit more leaves a digit where ';' must stand, so the whole reference is refused.
    while (i < text.size() && i - begin < (hex ? 6u : 7u) && (hex ? is_hex(text[i]) : (text[i] >= '0' && text[i] <= '9'))) {
      char c = text[i];
      // Setting bit 0x20 folds the case, so 'F' and 'f' both give 15.
      uint32_t d = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
      v = v * (hex ? 16 : 10) + d;
      ++i;
    }
    if (i == begin || i >= text.size() || text[i] != ';') return std::nullopt;
    // Zero, surrogates and values past the last code point still count as a reference, but read as
    // U+FFFD.
    char32_t c = (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? 0xFFFD : char32_t(v);
    std::string out;
    orv::append_utf8(out, c);
    return std::pair{out, i + 1};
  }
  size_t i = 1;
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z') ||
                             (text[i] >= '0' && text[i] <= '9')))
    ++i;
  if (i == 1 || i >= text.size() || text[i] != ';') return std::nullopt;
  auto t = orv_markdown::named_reference(text.substr(1, i - 1));
  if (!t) return std::nullopt;
  return std::pair{std::string(*t), i + 1};
}

// A reference may decode to several characters; each gets the offset of its '&', so all of them
// lead back to the same source byte.
void push_decoded(std::vector<Unit>& units, size_t offset, std::string_view decoded) {
  for (size_t k = 0; k < decoded.size();) {
    auto [c, n] = chars::decode_at(decoded, k);
    units.push_back(Unit{offset, c, false, false});
    k += n;
  }
}

std::vector<Unit> read_units(std::string_view source, PieceKind kind) {
  std::vector<Unit> units;
  for (size_t i = 0; i < source.size();) {
    char c = source[i];
    if (kind == PieceKind::Markdown && c == '\\' && i + 1 < source.size() && is_ascii_punct(source[i + 1])) {
      units.push_back(Unit{i, char32_t(source[i + 1]), false, false});
      i += 2;
      continue;
    }
    // Inside a table cell's code span the pipe is the one character a backslash escapes; other
    // backslashes stay literal.
    if (kind == PieceKind::CellCode && c == '\\' && i + 1 < source.size() && source[i + 1] == '|') {
      units.push_back(Unit{i, U'|', false, false});
      i += 2;
      continue;
    }
    if (c == '&' && (kind == PieceKind::Markdown || kind == PieceKind::Html)) {
      auto r = kind == PieceKind::Markdown ? markdown_reference(source.substr(i)) : decode_reference(source.substr(i), false);
      if (r) {
        push_decoded(units, i, r->first);
        i += r->second;
        continue;
      }
    }
    auto [ch, n] = chars::decode_at(source, i);
    // The prefix of a continuation line inside quotes and lists.
    bool skippable = false;
    // The mark passes from one unit to the next: in "a\n> b" the '>' follows a line end and the
    // space follows a skippable unit, while 'b' ends the run.
    if ((ch == U'\t' || ch == U' ' || ch == U'>') && !units.empty()) {
      const Unit& prev = units.back();
      skippable = prev.skippable || prev.ch == U'\n' || prev.ch == U'\r';
    }
    units.push_back(Unit{i, ch, true, skippable});
    i += n;
  }
  return units;
}

bool is_break_space(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r' || c == U' '; }

}  // namespace

// Walks both texts from their ends towards their starts, so the anchors come out with falling
// display offsets. The first character without a partner ends the walk, and the anchors found up
// to then are returned.
std::vector<Anchor> align_piece(std::string_view display, std::string_view source, PieceKind kind) {
  std::vector<Unit> units = read_units(source, kind);
  std::vector<Anchor> anchors;
  size_t cursor = units.size();
  size_t end = display.size();
  while (end > 0) {
    size_t at = chars::previous_start(display, end);
    char32_t c = chars::decode_at(display, at).first;
    // A display space may stand for a source line break, so white characters also match a line
    // feed or carriage return.
    bool white = c == U'\v' || chars::is_unicode_space(c);
    std::optional<size_t> match;
    for (size_t i = cursor; i-- > 0;) {
      const Unit& u = units[i];
      // A continuation line's prefix is never a partner.
      if (u.skippable) continue;
      if (u.ch == c || (white && (u.ch == U'\n' || u.ch == U'\r'))) {
        match = i;
        break;
      }
      // White space the display dropped is passed over; any other unmatched source character ends
      // the alignment.
      if (is_break_space(u.ch)) continue;
      return anchors;
    }
    if (!match) return anchors;
    size_t i = *match;
    // A CRLF shown as one break is anchored at its '\r', so the pair is used up together. When the
    // display has its own '\r' before this character, that one is left to match by itself.
    if (units[i].ch == U'\n' && !display.substr(0, at).ends_with('\r') && i > 0 && units[i - 1].ch == U'\r' &&
        units[i - 1].plain == units[i].plain)
      --i;
    anchors.push_back(Anchor{at, units[i].offset});
    cursor = i;
    end = at;
  }
  return anchors;
}

namespace {
struct Line {
  size_t start;
  size_t end;
};
// Line ends are left out of the ranges and CRLF counts as one: "a\r\nb" gives [0, 1) and [3, 4).
// Empty text still gives one empty line.
std::vector<Line> split_lines(std::string_view t) {
  std::vector<Line> lines;
  size_t s = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n' || t[i] == '\r') {
      lines.push_back({s, i});
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      s = i + 1;
    }
  }
  lines.push_back({s, t.size()});
  return lines;
}
}  // namespace

// Pairs lines by index and matches each pair from the right, since a container's prefix or indent
// changes only the left side. Lines beyond the shorter text get no entry.
LineMap line_map(std::string_view value, std::string_view source) {
  std::vector<Line> vl = split_lines(value);
  std::vector<Line> sl = split_lines(source);
  LineMap map;
  for (size_t k = 0; k < vl.size() && k < sl.size(); ++k) {
    std::string_view v = value.substr(vl[k].start, vl[k].end - vl[k].start);
    std::string_view s = source.substr(sl[k].start, sl[k].end - sl[k].start);
    size_t common = 0;
    if (s.ends_with(v)) {
      common = v.size();
    } else {
      while (common < v.size() && common < s.size() && v[v.size() - 1 - common] == s[s.size() - 1 - common]) ++common;
      // Never split a character.
      while (common > 0 && common < v.size() && (static_cast<unsigned char>(v[v.size() - common]) & 0xC0) == 0x80)
        --common;
    }
    // For the value line "code" and the source line "> code", common is 4, prefix is 2 and the
    // fallback is column 1.
    size_t prefix = s.size() - common;
    map.push_back(LineMapEntry{vl[k].start, vl[k].end, sl[k].start, prefix, common, prefix > 0 ? prefix - 1 : 0});
  }
  return map;
}

std::optional<size_t> map_value_offset(const LineMap& map, size_t value_offset) {
  for (const LineMapEntry& m : map) {
    // value_end is included so that a position at the end of a line maps too. An offset between
    // the '\r' and '\n' of a value has no line and gives nullopt.
    if (value_offset < m.value_start || value_offset > m.value_end) continue;
    size_t column = value_offset - m.value_start;
    // Columns left of the common tail have no exact source byte and share the fallback. With value
    // "  a" and source ">\ta", head is 2, so column 0 goes to source column 1 and column 2 to 2 +
    // 2 - 2 = 2.
    size_t head = (m.value_end - m.value_start) - m.common;
    return m.source_start + (column < head ? m.fallback : column + m.prefix - head);
  }
  return std::nullopt;
}

}  // namespace orv_tavu_component::documents::tree
