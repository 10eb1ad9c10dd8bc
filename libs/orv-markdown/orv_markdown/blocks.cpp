// The block structure: containers matched line by line, leaf blocks gathered, then converted to
// nodes with their inline content parsed once every definition is known. This file reads the
// lines; each construct's own steps are in a blocks_*.cpp file of its own.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

namespace orv_markdown::detail {

using namespace scan;

void BlockParser::run(Node& root) {
  root_ = &root;
  // Every block of the document starts on a line of its own that is not blank: the document's
  // array is made that large once (untouched room costs no memory), so its nodes never move
  // while the inline queue points at them.
  {
    SparseTreeArrays untouched;
    root.children.reserve(non_blank_lines());
  }
  size_t pos = front_matter();
  while (pos < text_.size()) {
    size_t le = pos;
    while (le < text_.size() && text_[le] != '\n' && text_[le] != '\r') ++le;
    size_t eol = le;
    if (eol < text_.size()) eol += (text_[eol] == '\r' && eol + 1 < text_.size() && text_[eol + 1] == '\n') ? 2 : 1;
    process_line(pos, le, eol);
    ++line_number_;
    pos = eol;
    convert_closed_top();
  }
  take_final_empty_line();
  close_down_to(0);
  convert_closed_top();
  finish(root);
}

// After a final line break the text holds one more, empty line; a fence still open takes it in
// when every container around it would continue over an empty line.
void BlockParser::take_final_empty_line() {
  if (text_.empty() || !is_eol(text_.back())) return;
  for (int b = last_open_child(0); b > 0; b = last_open_child(b)) {
    Block& blk = block(b);
    if (blk.kind == BlockKind::CodeFenced || blk.kind == BlockKind::Math) {
      blk.end = text_.size();
      break;
    }
    bool continues = blk.kind == BlockKind::List || blk.kind == BlockKind::Footnote ||
                     (blk.kind == BlockKind::Item && !blk.children.empty());
    if (!continues) break;
  }
}

// A line goes through three steps: the open blocks it continues, the blocks it opens, and where
// the rest of its text goes.
void BlockParser::process_line(size_t begin, size_t end, size_t eol) {
  start_line(begin, end, eol);
  int matched = match_open_blocks();
  if (matched < 0) return;
  last_matched_ = matched;
  unmatched_closed_ = false;
  LineBlocks line;
  line.container = matched;
  line.tip_was_paragraph = block(tip_).kind == BlockKind::Paragraph && block(tip_).open;
  line.paragraph_tip = tip_;
  if (open_blocks(line)) return finish_line();
  add_rest_of_line(line);
}

void BlockParser::start_line(size_t begin, size_t end, size_t eol) {
  line_begin_ = begin;
  line_end_ = end;
  eol_end_ = eol;
  offset_ = begin;
  column_ = 0;
  partial_tab_ = false;
}

// The deepest open block the line continues, or -1 when a block took the whole line.
int BlockParser::match_open_blocks() {
  int container = 0;
  for (;;) {
    int next = last_open_child(container);
    if (next < 0) return container;
    find_first_nonspace();
    switch (match_block(next)) {
      case Match::Continues:
        container = next;
        break;
      case Match::Stops:
        return container;
      case Match::TakesLine:
        return -1;
    }
  }
}

// Whether the open block id goes on over this line, taking its marker or indentation off.
BlockParser::Match BlockParser::match_block(int id) {
  Block& b = block(id);
  switch (b.kind) {
    case BlockKind::Quote:
      if (!blank_ && indent_ <= 3 && peek(first_nonspace_) == '>') {
        advance_to_first_nonspace();
        advance(1, true);
        if (is_space_or_tab(peek(offset_))) advance(1, true);
        b.end = offset_;
        return Match::Continues;
      }
      return Match::Stops;
    case BlockKind::Item:
      if (indent_ >= b.marker_offset + b.padding) {
        advance(size_t(b.marker_offset + b.padding), true);
        return Match::Continues;
      }
      if (blank_ && !b.children.empty()) {
        advance_to_first_nonspace();
        return Match::Continues;
      }
      return Match::Stops;
    case BlockKind::Footnote:
    case BlockKind::CodeIndented:
      if (indent_ >= 4) {
        advance(4, true);
        return Match::Continues;
      }
      if (blank_) {
        advance_to_first_nonspace();
        return Match::Continues;
      }
      return Match::Stops;
    case BlockKind::CodeFenced:
    case BlockKind::Math: {
      if (!blank_ && indent_ <= 3 && peek(first_nonspace_) == b.fence_char) {
        size_t i = first_nonspace_;
        while (i < line_end_ && text_[i] == b.fence_char) ++i;
        size_t run = i - first_nonspace_;
        size_t j = i;
        while (j < line_end_ && is_space_or_tab(text_[j])) ++j;
        if (int(run) >= b.leaf().fence_len && j == line_end_) {
          b.end = line_end_;
          close(id);
          tip_ = b.parent;
          return Match::TakesLine;
        }
      }
      // The fence's indentation is taken off by columns: a tab counts for the columns it spans.
      int skip = b.leaf().fence_indent;
      while (skip > 0 && is_space_or_tab(peek(offset_))) {
        advance(1, true);
        --skip;
      }
      return Match::Continues;
    }
    case BlockKind::Html:
      return blank_ && (b.html_type == 6 || b.html_type == 7) ? Match::Stops : Match::Continues;
    case BlockKind::Paragraph:
      return blank_ ? Match::Stops : Match::Continues;
    case BlockKind::Table:
      // A line of one pipe is no row: it ends the table and starts a paragraph.
      if (blank_ || is_lone_pipe(text_.substr(first_nonspace_, line_end_ - first_nonspace_))) return Match::Stops;
      return Match::Continues;
    case BlockKind::List:
      return Match::Continues;
    default:
      return Match::Stops;
  }
}

// Opens the blocks the line starts inside line.container; true when one of them took the whole
// line (a heading, a fence's opening, a thematic break, a table's delimiter row).
bool BlockParser::open_blocks(LineBlocks& line) {
  int& container = line.container;
  while (!accepts_lines(block(container).kind)) {
    find_first_nonspace();
    char c = peek(first_nonspace_);
    bool indented = indent_ >= 4;
    // A paragraph that the line may continue lazily (or that this container holds).
    bool in_paragraph = block(container).kind == BlockKind::Paragraph;
    if (!indented && c == '>' && c_.block_quote) {
      open_quote(container);
      line.opened = true;
    } else if (!indented && c == '#' && c_.heading_atx && atx_heading(container)) {
      return true;
    } else if (!indented && (c == '`' || c == '~') && c_.code_fenced && open_fence(container, false)) {
      return true;
    } else if (!indented && c == '$' && c_.math_flow && open_fence(container, true)) {
      return true;
    } else if (!indented && c == '<' && c_.html_flow && open_html(container, in_paragraph)) {
      line.opened = true;
      return false;
    } else if (!indented && in_paragraph && c_.heading_setext && (c == '=' || c == '-') && setext(container)) {
      return true;
    } else if (!indented && in_paragraph && c_.gfm_table && table_start(container)) {
      return true;
    } else if (!indented && (c == '*' || c == '-' || c == '_') && c_.thematic_break && thematic_break()) {
      add_thematic_break(container);
      return true;
    } else if (!indented && c == '[' && c_.gfm_footnote_definition && footnote_start(container)) {
      container = tip_;
      line.opened = true;
    } else if ((!indented || block(container).kind == BlockKind::List) && indent_ < 4 && c_.list_item &&
               list_item(container, in_paragraph)) {
      container = tip_;
      line.opened = true;
    } else if (indented && !(line.tip_was_paragraph && block(line.paragraph_tip).open) && !blank_ && c_.code_indented) {
      open_indented_code(container);
      line.opened = true;
      return false;
    } else {
      return false;
    }
    if (accepts_lines(block(container).kind)) return false;
  }
  return false;
}

// The rest of the line: a lazy continuation of the paragraph, a line of the block that takes
// lines, a row, or a new paragraph.
void BlockParser::add_rest_of_line(const LineBlocks& line) {
  int container = line.container;
  if (!line.opened && !blank_ && line.tip_was_paragraph && block(line.paragraph_tip).open &&
      container == last_matched_ && block(container).kind != BlockKind::Paragraph) {
    // Lazy continuation of a paragraph.
    add_paragraph_line(line.paragraph_tip);
    return;
  }
  close_unmatched();
  Block& b = block(container);
  set_blank(container);
  switch (b.kind) {
    case BlockKind::CodeFenced:
    case BlockKind::Math:
      if (!line.opened) add_raw_line(container);
      return;
    case BlockKind::CodeIndented:
      add_raw_line(container);
      if (!blank_) b.end = line_end_;
      return;
    case BlockKind::Html:
      add_raw_line(container);
      b.end = line_end_;
      if (html_ends(b.html_type)) {
        close(container);
        tip_ = b.parent;
      }
      return;
    case BlockKind::Paragraph:
      if (!blank_) add_paragraph_line(container);
      return;
    case BlockKind::Table:
      if (!blank_) add_row(container);
      return;
    default:
      break;
  }
  if (blank_) return;
  find_first_nonspace();
  int p = add_block(BlockKind::Paragraph, container, first_nonspace_);
  add_paragraph_line(p);
}

// The open blocks the line did not continue are closed once, before the line opens or adds to
// anything.
void BlockParser::close_unmatched() {
  if (unmatched_closed_) return;
  close_down_to(last_matched_);
  unmatched_closed_ = true;
}

size_t BlockParser::non_blank_lines() const {
  size_t count = 0;
  bool blank = true;
  for (char c : text_) {
    if (c == '\n' || c == '\r') {
      count += blank ? 0 : 1;
      blank = true;
    } else if (blank && !is_space_or_tab(c)) {
      blank = false;
    }
  }
  return count + (blank ? 0 : 1);
}

int BlockParser::add_block(BlockKind kind, int parent, size_t start) {
  while (!can_contain(block(parent).kind, kind)) {
    int p = block(parent).parent;
    close(parent);
    parent = p;
  }
  Block b;
  b.kind = kind;
  b.parent = parent;
  b.start = start;
  b.end = start;
  b.start_line = line_number_;
  int id = blocks_.add(std::move(b));
  block(parent).children.push_back(id);
  tip_ = id;
  return id;
}

// Closes every open block below b, then b.
void BlockParser::close_down_to(int keep) {
  while (tip_ != keep) {
    int p = block(tip_).parent;
    close(tip_);
    tip_ = p;
  }
}

void BlockParser::close(int id) {
  Block& b = block(id);
  if (!b.open) return;
  b.open = false;
  switch (b.kind) {
    case BlockKind::Paragraph:
      close_paragraph(id);
      break;
    case BlockKind::CodeIndented:
      close_indented_code(b);
      break;
    case BlockKind::List:
      finish_list(id);
      break;
    default:
      break;
  }
}

// A paragraph gives up its leading definitions; one that held nothing else is dropped.
void BlockParser::close_paragraph(int id) {
  extract_definitions(id);
  Block& p = block(id);
  trim_content_end(p.content());
  if (p.content().text.empty()) {
    p.kind = BlockKind::Definition;
    p.dropped = true;
    p.line_starts().clear();
  } else {
    p.end = past_blanks(p.content().map.end_of(p.content().text.size()));
    task_marker(id);
  }
}

void BlockParser::set_blank(int container) {
  Block& b = block(container);
  bool lb = blank_ && b.kind != BlockKind::Quote && b.kind != BlockKind::Heading && b.kind != BlockKind::Thematic &&
            b.kind != BlockKind::CodeFenced && b.kind != BlockKind::Math &&
            !(b.kind == BlockKind::Item && b.children.empty() && b.start_line == line_number_);
  b.last_line_blank = lb;
  // The blank line also ends the block's last child, as far as list looseness goes.
  if (lb && !b.children.empty()) block(b.children.back()).last_line_blank = true;
  for (int p = block(container).parent; p >= 0; p = block(p).parent) block(p).last_line_blank = false;
}

// Block spans take in the spaces and tabs that end their last line.
size_t BlockParser::past_blanks(size_t at) const {
  while (at < text_.size() && is_space_or_tab(text_[at])) ++at;
  return at;
}

size_t BlockParser::trimmed_line_end() const {
  size_t e = line_end_;
  while (e > first_nonspace_ && is_space_or_tab(text_[e - 1])) --e;
  return e;
}

void BlockParser::add_raw_line(int b) {
  Block& blk = block(b);
  if (partial_tab_) {
    int to_tab = 4 - (column_ % 4);
    blk.content().append_virtual_spaces(size_t(to_tab), offset_);
    ++offset_;
  }
  blk.content().append(text_.substr(offset_, eol_end_ - offset_), offset_);
  if (blk.kind == BlockKind::CodeFenced || blk.kind == BlockKind::Math) blk.end = line_end_;
}

void BlockParser::add_paragraph_line(int p) {
  find_first_nonspace();
  Block& b = block(p);
  b.line_starts().push_back(b.content().text.size());
  b.content().append(text_.substr(first_nonspace_, eol_end_ - first_nonspace_), first_nonspace_);
  b.end = trimmed_line_end();
}

void BlockParser::trim_content_end(Content& c) {
  size_t n = c.text.size();
  while (n > 0 && (is_ascii_whitespace(c.text[n - 1]))) --n;
  c.text.resize(n);
  while (!c.map.pieces.empty() && c.map.pieces.back().buf >= n && c.map.pieces.size() > 1) c.map.pieces.pop_back();
}

Content BlockParser::slice(const Content& c, size_t from, size_t to) {
  Content out;
  out.text = c.text.substr(from, to - from);
  const auto& ps = c.map.pieces;
  auto it = std::upper_bound(ps.begin(), ps.end(), from, [](size_t b, const Piece& p) { return b < p.buf; });
  if (it != ps.begin()) --it;
  for (; it != ps.end() && it->buf < to; ++it) {
    size_t b = std::max(size_t(it->buf), from);
    size_t src = it->virtual_bytes ? it->src : it->src + (b - it->buf);
    out.map.add(b - from, src, it->virtual_bytes);
  }
  if (out.map.pieces.empty()) out.map.add(0, c.map.start_of(from));
  return out;
}

void parse_blocks(std::string_view text, const ParseOptions& options, Node& root) {
  BlockParser(text, options).run(root);
}

}  // namespace orv_markdown::detail
