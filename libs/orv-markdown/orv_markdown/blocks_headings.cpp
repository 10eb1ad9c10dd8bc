// Block quotes, headings (ATX and setext) and thematic breaks: what a line starts by its first
// characters.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

namespace orv_markdown::detail {

using namespace scan;

void BlockParser::open_quote(int& container) {
  close_unmatched();
  size_t s = first_nonspace_;
  advance_to_first_nonspace();
  advance(1, true);
  if (is_space_or_tab(peek(offset_))) advance(1, true);
  container = add_block(BlockKind::Quote, container, s);
  block(container).end = offset_;
}

bool BlockParser::atx_heading(int container) {
  size_t i = first_nonspace_;
  int level = 0;
  while (i < line_end_ && text_[i] == '#' && level < 7) {
    ++i;
    ++level;
  }
  if (level > 6 || (i < line_end_ && !is_space_or_tab(text_[i]))) return false;
  close_unmatched();
  int h = add_block(BlockKind::Heading, container, first_nonspace_);
  Block& b = block(h);
  b.depth = level;
  size_t s = i;
  while (s < line_end_ && is_space_or_tab(text_[s])) ++s;
  size_t e = line_end_;
  while (e > s && is_space_or_tab(text_[e - 1])) --e;
  // The heading runs to the end of its line, trailing white space included.
  b.end = line_end_;
  // An optional closing run of "#" preceded by white space.
  size_t k = e;
  while (k > s && text_[k - 1] == '#') --k;
  if (k < e && (k == s || is_space_or_tab(text_[k - 1]))) {
    e = k;
    while (e > s && is_space_or_tab(text_[e - 1])) --e;
  }
  if (e > s) b.content().append(text_.substr(s, e - s), s);
  close(h);
  tip_ = container;
  return true;
}

bool BlockParser::setext(int container) {
  char c = peek(first_nonspace_);
  size_t i = first_nonspace_;
  while (i < line_end_ && text_[i] == c) ++i;
  size_t j = i;
  while (j < line_end_ && is_space_or_tab(text_[j])) ++j;
  if (j != line_end_) return false;
  extract_definitions(container);
  if (block(container).content().text.empty()) {
    // Only definitions came before: this line begins what is left of the paragraph.
    block(container).start = first_nonspace_;
    return false;
  }
  Block& b = block(container);
  b.kind = BlockKind::Heading;
  b.depth = c == '=' ? 1 : 2;
  b.end = line_end_;
  trim_content_end(b.content());
  close(container);
  tip_ = b.parent;
  return true;
}

// For "*", "-" and "_": the offset from which the rest of the line holds only that character,
// spaces and tabs. Found once a line, so that nested list markers ("- - - ...") do not scan the
// line again at every level.
size_t BlockParser::clean_tail_from(char c) {
  int k = c == '*' ? 0 : c == '-' ? 1 : 2;
  if (clean_line_ != line_begin_ + 1) {
    clean_line_ = line_begin_ + 1;
    for (int j = 0; j < 3; ++j) {
      char ch = "*-_"[j];
      size_t e = line_end_;
      while (e > line_begin_ && (text_[e - 1] == ch || is_space_or_tab(text_[e - 1]))) --e;
      clean_from_[j] = e;
    }
  }
  return clean_from_[k];
}

bool BlockParser::thematic_break() {
  char c = peek(first_nonspace_);
  if (first_nonspace_ < clean_tail_from(c)) return false;
  int count = 0;
  for (size_t i = first_nonspace_; i < line_end_; ++i) {
    if (text_[i] == c) {
      ++count;
    } else if (!is_space_or_tab(text_[i])) {
      return false;
    }
  }
  return count >= 3;
}

void BlockParser::add_thematic_break(int container) {
  close_unmatched();
  int t = add_block(BlockKind::Thematic, container, first_nonspace_);
  block(t).end = line_end_;
  close(t);
  tip_ = container;
}

}  // namespace orv_markdown::detail
