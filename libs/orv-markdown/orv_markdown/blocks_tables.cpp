// Tables: a paragraph's last line and a delimiter row start one; each line after is a row of cells.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

namespace orv_markdown::detail {

using namespace scan;

// GitHub table: the paragraph's last line is the head row, this line the delimiter row.
bool BlockParser::table_start(int container) {
  // A paragraph left empty by its definitions (a setext underline took them out) has no row.
  if (block(container).line_starts().empty() || block(container).content().text.empty()) return false;
  std::string_view line = text_.substr(first_nonspace_, line_end_ - first_nonspace_);
  std::vector<Align> align;
  {
    std::vector<RowCell> cells = split_row(line);
    if (cells.empty()) return false;
    for (const RowCell& rc : cells) {
      size_t s = rc.start, e = rc.end;
      std::string_view cell = line.substr(s, e - s);
      if (cell.empty()) return false;
      bool left = cell.front() == ':';
      bool right = cell.back() == ':';
      size_t a = left ? 1 : 0, z = cell.size() - (right ? 1 : 0);
      if (a >= z) return false;
      for (size_t k = a; k < z; ++k)
        if (cell[k] != '-') return false;
      align.push_back(left && right ? Align::Center : left ? Align::Left : right ? Align::Right : Align::None);
    }
    if (line.find('|') == std::string_view::npos && cells.size() == 1 && block(container).line_starts().size() >= 1) {
      // Without any pipe the line is a setext underline or a break, not a table.
      return false;
    }
  }
  Block& p = block(container);
  size_t head_at = p.line_starts().back();
  std::string_view head = std::string_view(p.content().text).substr(head_at);
  while (!head.empty() && is_eol(head.back())) head.remove_suffix(1);
  auto head_cells = split_row(head);
  if (head_cells.size() != align.size()) return false;
  // A head row of one lone pipe holds no cell at all.
  if (is_lone_pipe(head)) return false;
  // Earlier lines stay a paragraph of their own.
  Content head_content = slice(p.content(), head_at, p.content().text.size());
  int parent = p.parent;
  if (head_at == 0) {
    p.kind = BlockKind::Table;
    p.content() = Content{};
    p.line_starts().clear();
    p.children.clear();
    p.start = head_content.map.start_of(0);
  } else {
    p.content() = slice(p.content(), 0, head_at);
    p.line_starts().pop_back();
    p.end = p.content().map.end_of(p.content().text.size());
    trim_content_end(p.content());
    p.end = past_blanks(p.content().map.end_of(p.content().text.size()));
    close(container);
    tip_ = parent;
    container = add_block(BlockKind::Table, parent, head_content.map.start_of(0));
  }
  Block& t = block(container);
  t.edit_fields().align = std::move(align);
  tip_ = container;
  add_row_from(container, ContentView{head_content.text, head_content.map.view()});
  block(container).end = line_end_;
  return true;
}

bool BlockParser::is_lone_pipe(std::string_view line) {
  size_t a = 0, z = line.size();
  while (a < z && is_space_or_tab(line[a])) ++a;
  while (z > a && is_space_or_tab(line[z - 1])) --z;
  return z == a + 1 && line[a] == '|';
}

std::vector<BlockParser::RowCell> BlockParser::split_row(std::string_view line) {
  std::vector<RowCell> cells;
  split_row(line, cells);
  return cells;
}

// Cells of a row; escaped pipes do not split.
void BlockParser::split_row(std::string_view line, std::vector<RowCell>& cells, size_t limit) {
  cells.clear();
  size_t i = 0, n = line.size();
  while (n > 0 && is_space_or_tab(line[n - 1])) --n;
  while (i < n && is_space_or_tab(line[i])) ++i;
  size_t outer = i;
  if (i < n && line[i] == '|') ++i;
  size_t cell_start = i;
  bool trailing_pipe = false;
  for (; i <= n && cells.size() < limit; ++i) {
    if (i == n || line[i] == '|') {
      if (i == n && trailing_pipe) break;
      size_t s = cell_start, e = i;
      while (s < e && is_space_or_tab(line[s])) ++s;
      while (e > s && is_space_or_tab(line[e - 1])) --e;
      cells.push_back({s, e, outer, i});
      outer = i;
      cell_start = i + 1;
      trailing_pipe = i + 1 == n;
      if (i == n) break;
    } else if (line[i] == '\\' && i + 1 < n) {
      ++i;
    }
  }
  // The last cell runs to the end of the line, unless cells past it were dropped.
  if (!cells.empty() && (cells.back().outer_end >= n || trailing_pipe)) cells.back().outer_end = line.size();
}

// A row is read straight from its line in the text: one piece maps it.
void BlockParser::add_row(int table) {
  find_first_nonspace();
  Piece whole{0, uint32_t(first_nonspace_), false};
  add_row_from(table, ContentView{text_.substr(first_nonspace_, line_end_ - first_nonspace_), MapView{&whole, 1}});
  block(table).end = line_end_;
}

// Appends content bytes [from, to) with their map to out.
void BlockParser::append_range(Content& out, const ContentView& c, size_t from, size_t to) {
  const Piece* ps = c.map.pieces;
  const Piece* end = ps + c.map.count;
  const Piece* it = std::upper_bound(ps, end, from, [](size_t b, const Piece& p) { return b < p.buf; });
  if (it != ps) --it;
  size_t base = out.text.size();
  bool mapped = false;
  for (; it != end && it->buf < to; ++it) {
    size_t b = std::max(size_t(it->buf), from);
    size_t src = it->virtual_bytes ? it->src : it->src + (b - it->buf);
    out.map.add(base + (b - from), src, it->virtual_bytes);
    mapped = true;
  }
  if (!mapped) out.map.add(base, c.map.start_of(from));
  out.text.append(c.text.substr(from, to - from));
}

// The row is made into nodes at once: the cells' inline content is parsed now, or waits in the
// queue when it may call a definition; the cells never move again, so the queue may point at them.
void BlockParser::add_row_from(int table, const ContentView& line) {
  std::string_view text = line.text;
  while (!text.empty() && is_eol(text.back())) text.remove_suffix(1);
  Block& t = block(table);
  // A row runs to the end of its line, trailing white space included.
  Node row(NodeKind::TableRow);
  row.position = positions_.span(line.map.start_of(0), line.map.end_of(text.size()));
  // Rows come one a line: their scratch lists serve every row of the text.
  std::vector<RowCell>& cells = row_cells_;
  split_row(text, cells, t.fields ? t.fields->align.size() : size_t(-1));
  row.children.reserve(cells.size());
  Content& cb = cell_text_;
  // The next escaped pipe, searched for once a row rather than once a cell.
  size_t escaped = text.find("\\|");
  for (const RowCell& rc : cells) {
    size_t s = rc.start, ce = rc.end;
    Node& cell = row.children.emplace_back(NodeKind::TableCell);
    cell.position = positions_.span(line.map.start_of(rc.outer_start), line.map.end_of(rc.outer_end));
    cb.text.clear();
    cb.map.pieces.clear();
    // "\|" stands for a pipe inside a cell, even in code.
    size_t k = s;
    while (k < ce) {
      if (escaped != std::string_view::npos && escaped < k) escaped = text.find("\\|", k);
      size_t bar = escaped == std::string_view::npos || escaped >= ce ? ce : escaped;
      if (bar > k) append_range(cb, line, k, bar);
      if (bar >= ce) break;
      k = bar + 1;  // keep the pipe, drop the backslash
      if (k >= ce) break;
    }
    queue_inlines(cb, cell);
  }
  t.rows().push_back(std::move(row));
  tip_ = table;
}

}  // namespace orv_markdown::detail
