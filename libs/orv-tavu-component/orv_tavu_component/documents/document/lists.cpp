#include <orv_tavu_component/documents/document/lists.hpp>

#include <orv_tavu_component/documents/document/toolkit.hpp>
#include <orv_tavu_component/documents/markdown.hpp>

#include <fmt/core.h>

#include <charconv>
#include <limits>
#include <tuple>
#include <vector>

namespace orv_tavu_component::documents::document {

namespace {

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

bool line_break_at(std::string_view text, size_t p) { return p == text.size() || text[p] == '\r' || text[p] == '\n'; }

// The parser ends an item that holds only its marker at the marker, before the blank typed
// after it; the item still reaches to the end of those blanks.
size_t item_end(std::string_view text, const Node& item) {
  size_t e = node_end(item);
  while (e < text.size() && space_or_tab(text[e])) ++e;
  return e;
}

const Node* innermost_item(std::string_view text, const Node& root, size_t caret, bool& in_code) {
  std::vector<const Node*> nodes;
  markdown::walk_syntax_tree(root, nodes);
  const Node* best = nullptr;
  size_t best_length = std::numeric_limits<size_t>::max();
  for (const Node* n : nodes) {
    bool item = n->kind == NodeKind::ListItem;
    size_t s = node_start(*n);
    size_t e = item ? item_end(text, *n) : node_end(*n);
    if (caret < s || caret > e) continue;
    if (n->kind == NodeKind::Code || n->kind == NodeKind::Math) in_code = true;
    // The first in pre-order wins among items of the same length.
    if (item && e - s < best_length) {
      best = n;
      best_length = e - s;
    }
  }
  return best;
}

// The marker after an item's continuation and where the written one ends; none for a marker
// that is neither a bullet nor 1 to 9 digits with "." or ")".
std::optional<std::pair<std::string, size_t>> next_marker(std::string_view text, size_t m) {
  if (m >= text.size()) return std::nullopt;
  char c = text[m];
  if (c == '-' || c == '*' || c == '+') return std::pair{std::string(1, c), m + 1};
  size_t d = m;
  while (d < text.size() && d - m < 10 && text[d] >= '0' && text[d] <= '9') ++d;
  size_t digits = d - m;
  if (digits == 0 || digits > 9 || d >= text.size() || (text[d] != '.' && text[d] != ')')) return std::nullopt;
  uint64_t n = 0;
  std::from_chars(text.data() + m, text.data() + d, n);
  return std::pair{fmt::format("{}{}", n + 1, text[d]), d + 1};
}

// What stands before the marker on its line, with every character that is not a blank or ">"
// turned into one space, so that nested markers line up under their parents' content.
std::string marker_prefix(std::string_view text, size_t line, size_t m) {
  std::string out;
  for (size_t i = line; i < m; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    out += space_or_tab(text[i]) || c == '>' ? text[i] : ' ';
  }
  return out;
}

// Whether the line that ends just before `line` holds only blanks and quote marks.
bool line_is_blank_before(std::string_view text, size_t line) {
  size_t end = line;
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end > 0 && text[end - 1] == '\r') --end;
  for (size_t i = line_start(text, end); i < end; ++i)
    if (!space_or_tab(text[i]) && text[i] != '>') return false;
  return true;
}

bool begins_with_box(std::string_view body) {
  return body.starts_with("[ ]") || body.starts_with("[x]") || body.starts_with("[X]");
}

std::string_view trim_front(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (is_blank(s[i]) || s[i] == '\r' || s[i] == '\n')) ++i;
  return s.substr(i);
}

}  // namespace

std::optional<BlockEdit> continue_list(std::string_view text, size_t caret, std::string_view line_break) {
  caret = normalise_caret(text, std::min(caret, text.size()), std::min(caret, text.size())).first;
  markdown::ParseOptions options = markdown::markdown_parse_options();
  // A list at the top is never taken for the end of front matter.
  options.constructs.frontmatter = false;
  Node root = markdown::parse_markdown(text, options);
  bool in_code = false;
  const Node* item = innermost_item(text, root, caret, in_code);
  if (in_code || !item) return std::nullopt;
  size_t m = node_start(*item);
  while (m < text.size() && space_or_tab(text[m])) ++m;
  auto marker = next_marker(text, m);
  // Enter before the marker's end would cut the marker in two.
  if (!marker || caret < marker->second) return std::nullopt;
  size_t gap_end = marker->second;
  while (gap_end < text.size() && space_or_tab(text[gap_end])) ++gap_end;
  std::string_view gap = text.substr(marker->second, gap_end - marker->second);
  size_t end = std::max(item_end(text, *item), marker->second);
  std::string_view body = trim_front(text.substr(marker->second, end - marker->second));
  bool task = item->checked.has_value();
  if (begins_with_box(body)) {
    task = true;
    body = body.substr(3);
  }
  if (!trim_front(body).empty()) {
    std::string inserted = fmt::format("{}{}{}{}{}", line_break, marker_prefix(text, line_start(text, m), m),
                                       marker->first, gap.empty() ? std::string_view(" ") : gap, task ? "[ ] " : "");
    return BlockEdit{caret, caret, std::move(inserted)};
  }
  // An empty item ends the list, but only when Enter comes at the end of its line.
  if (!line_break_at(text, caret)) return std::nullopt;
  size_t line = line_start(text, m);
  if (line == 0 || line_is_blank_before(text, line)) return BlockEdit{m, caret, ""};
  // Right under an item a typed line would join that item as its continuation, so the list
  // ends with a blank line (keeping any quote marks) and the caret goes below it.
  std::string prefix = marker_prefix(text, line, m);
  std::string blank = prefix;
  while (!blank.empty() && space_or_tab(blank.back())) blank.pop_back();
  return BlockEdit{line, caret, fmt::format("{}{}{}", blank, line_break, prefix)};
}

ShiftedLines shift_lines(std::string_view text, size_t start, size_t end, Shift direction) {
  start = std::min(start, text.size());
  end = std::min(std::max(start, end), text.size());
  // A position between CR and LF stands before the CR: no spaces go between the two.
  std::tie(start, end) = normalise_caret(text, start, end);
  ShiftedLines out{{}, start, end};
  size_t last = line_start(text, end);
  size_t copied = 0;
  for (size_t p = line_start(text, start);;) {
    out.text.append(text, copied, p - copied);
    copied = p;
    if (direction == Shift::Indent) {
      out.text += "    ";
      if (p <= start) out.start += 4;
      if (p <= end) out.end += 4;
    } else {
      size_t q = p;
      size_t columns = 0;
      while (q < text.size() && space_or_tab(text[q])) {
        size_t width = text[q] == '\t' ? 4 : 1;
        if (columns + width > 4) break;
        columns += width;
        ++q;
      }
      size_t removed = q - p;
      if (start > p) out.start -= std::min(removed, start - p);
      if (end > p) out.end -= std::min(removed, end - p);
      copied = q;
    }
    if (p >= last) break;
    auto next = next_line_start(text, p);
    if (!next) break;
    p = *next;
  }
  out.text.append(text, copied);
  return out;
}

}  // namespace orv_tavu_component::documents::document
