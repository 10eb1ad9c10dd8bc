// Lists and their items: markers, the indentation items keep, task markers, and loose or tight.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

namespace orv_markdown::detail {

using namespace scan;

bool BlockParser::list_item(int container, bool in_paragraph) {
  size_t i = first_nonspace_;
  char c = peek(i);
  bool ordered = false;
  char marker = 0;
  uint32_t number = 0;
  if (c == '*' || c == '+' || c == '-') {
    marker = c;
    ++i;
  } else if (is_ascii_digit(c)) {
    size_t d = 0;
    while (i < line_end_ && is_ascii_digit(text_[i]) && d < 10) {
      number = number * 10 + uint32_t(text_[i] - '0');
      ++i;
      ++d;
    }
    if (d > 9 || i >= line_end_ || (text_[i] != '.' && text_[i] != ')')) return false;
    marker = text_[i];
    ordered = true;
    ++i;
  } else {
    return false;
  }
  if (i < line_end_ && !is_space_or_tab(text_[i])) return false;
  bool rest_blank = true;
  for (size_t k = i; k < line_end_; ++k)
    if (!is_space_or_tab(text_[k])) {
      rest_blank = false;
      break;
    }
  if (in_paragraph && (rest_blank || (ordered && number != 1))) return false;
  close_unmatched();
  size_t marker_start = first_nonspace_;
  int marker_offset = indent_;
  advance_to_first_nonspace();
  advance(i - first_nonspace_, true);
  size_t marker_width = i - marker_start;
  int save_col = column_;
  size_t save_off = offset_;
  bool save_partial = partial_tab_;
  int spaces = 0;
  while (spaces <= 5 && is_space_or_tab(peek(offset_))) {
    advance(1, true);
    ++spaces;
  }
  int padding;
  if (spaces >= 5 || spaces < 1 || rest_blank) {
    padding = int(marker_width) + 1;
    column_ = save_col;
    offset_ = save_off;
    partial_tab_ = save_partial;
    if (is_space_or_tab(peek(offset_))) advance(1, true);
  } else {
    padding = int(marker_width) + spaces;
  }
  Block& cont = block(container);
  bool same_list = cont.kind == BlockKind::List && cont.ordered == ordered && cont.marker == marker;
  if (!same_list) {
    int l = add_block(BlockKind::List, container, marker_start);
    block(l).ordered = ordered;
    block(l).marker = marker;
    block(l).number = number;
    container = l;
  }
  int item = add_block(BlockKind::Item, container, marker_start);
  Block& it = block(item);
  it.marker_offset = marker_offset;
  it.padding = padding;
  it.end = marker_start + marker_width;
  return true;
}

// "[ ]" or "[x]" and a space or tab open the item's first paragraph: the item is a task, and the
// text after the marker, which may begin on the next line, is the paragraph. An item of the
// marker alone is a task with nothing in it.
void BlockParser::task_marker(int id) {
  if (!c_.gfm_task_list_item) return;
  Block& p = block(id);
  if (p.parent < 0 || block(p.parent).kind != BlockKind::Item) return;
  Block& item = block(p.parent);
  if (item.children.empty() || item.children.front() != id) return;
  const std::string& t = p.content().text;
  if (t.size() < 3 || t[0] != '[' || t[2] != ']' || (t[1] != ' ' && t[1] != 'x' && t[1] != 'X')) return;
  // The paragraph's text ends trimmed: the source says whether a blank followed the marker.
  size_t after = p.content().map.end_of(3);
  char next = t.size() > 3 ? t[3] : after < text_.size() ? text_[after] : '\n';
  if (!is_ascii_whitespace(next) || is_eol(next)) return;
  size_t k = 3;
  while (k < t.size() && is_space_or_tab(t[k])) ++k;
  if (k < t.size() && is_eol(t[k])) {
    k += t[k] == '\r' && k + 1 < t.size() && t[k + 1] == '\n' ? 2 : 1;
    while (k < t.size() && is_space_or_tab(t[k])) ++k;
  }
  item.checked = t[1] != ' ';
  if (k >= t.size()) {
    item.end = std::max(item.end, p.end);
    p.kind = BlockKind::Definition;
    p.dropped = true;
    p.line_starts().clear();
    return;
  }
  p.content() = slice(p.content(), k, t.size());
  for (size_t& ls : p.line_starts()) ls = ls >= k ? ls - k : 0;
  p.start = p.content().map.start_of(0);
}

// Whether the block's last line is blank, looking into the last child of lists and items.
// Asked once the list is closed, when nothing below can change: remembered, so that deeply
// nested lists cost no more than flat ones.
bool BlockParser::ends_with_blank(int id) {
  std::vector<int> path;
  bool result = false;
  for (;;) {
    Block& b = block(id);
    if (b.ends_blank >= 0) {
      result = b.ends_blank == 1;
      break;
    }
    path.push_back(id);
    if (b.last_line_blank) {
      result = true;
      break;
    }
    if ((b.kind == BlockKind::List || b.kind == BlockKind::Item) && !b.children.empty()) {
      id = b.children.back();
      continue;
    }
    break;
  }
  for (int k : path) block(k).ends_blank = result ? 1 : 0;
  return result;
}

void BlockParser::finish_list(int id) {
  Block& l = block(id);
  bool loose = false;
  for (size_t k = 0; k < l.children.size(); ++k) {
    int item = l.children[k];
    bool has_next = k + 1 < l.children.size();
    if (has_next && ends_with_blank(item)) loose = true;
    const auto& kids = block(item).children;
    for (size_t j = 0; j < kids.size(); ++j) {
      bool sub_next = j + 1 < kids.size();
      if (ends_with_blank(kids[j]) && (has_next || sub_next)) {
        loose = true;
        if (sub_next) block(item).spread = true;
      }
    }
  }
  block(id).spread = loose;
}

}  // namespace orv_markdown::detail
