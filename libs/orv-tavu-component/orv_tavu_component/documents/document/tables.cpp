/*
 * Edits pipe tables by rewriting their source text. apply_table_command parses the document, reads
 * the table around the caret into a grid of cell strings, changes that grid and its alignments,
 * and has write_table lay out the whole table again as one replacement. find_table_cell and
 * step_cell work on single cells: they parse just the block they are given and translate between
 * bytes and cell indexes. An edited cell's text goes back through cell_line_facts, then
 * written_cell_text and written_caret_offset, which must be given the same facts to agree on the
 * caret. No state is kept between calls, so positions refer to the text passed in.
 */
#include <orv_tavu_component/documents/document/tables.hpp>

#include <orv_tavu_component/documents/document/toolkit.hpp>
#include <orv_tavu_component/documents/tree/chars.hpp>

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

namespace orv_tavu_component::documents::document {

namespace {

tree::Alignment to_alignment(orv_markdown::Align a) {
  switch (a) {
    case orv_markdown::Align::Left: return tree::Alignment::Left;
    case orv_markdown::Align::Right: return tree::Alignment::Right;
    case orv_markdown::Align::Center: return tree::Alignment::Center;
    default: return tree::Alignment::None;
  }
}

// The source of a cell's inline content. The parser starts a cell's text after the backslash of a
// leading "\|", which must stay with the cell or the written row gains a border.
std::pair<size_t, size_t> cell_content(std::string_view text, const Node& cell) {
  // The cell must have children, which callers test first: front and back of an empty list are
  // undefined.
  size_t s = node_start(cell.children.front());
  size_t e = node_end(cell.children.back());
  if (s > node_start(cell) && s < text.size() && text[s] == '|' && text[s - 1] == '\\') --s;
  return {s, e};
}

// Takes the source bytes as they stand, so escapes and inline marks survive a rewrite of the
// table.
std::string cell_text(std::string_view text, const Node& cell) {
  if (cell.children.empty()) return {};
  auto [s, e] = cell_content(text, cell);
  return std::string(text.substr(s, e - s));
}

// Both ends count as inside, so a caret right after the last pipe still finds the table.
const Node* table_at(const std::vector<const Node*>& nodes, size_t caret) {
  for (const Node* n : nodes) {
    if (n->kind == NodeKind::Table && node_start(*n) <= caret && caret <= node_end(*n)) return n;
  }
  return nullptr;
}

std::string table_line_break(std::string_view t) { return document_line_break(t); }

// The pointers in tables lead into root, so they hold only as long as root is alive and unchanged.
struct ParsedTables {
  Node root;
  std::vector<const Node*> tables;
};

// Node positions are relative to part, not to the source it was cut from; callers shift by the
// block's start.
ParsedTables parse_tables(std::string_view part) {
  ParsedTables out{markdown::parse_markdown(part, markdown::markdown_parse_options()), {}};
  std::vector<const Node*> all;
  markdown::walk_syntax_tree(out.root, all);
  for (const Node* n : all) {
    if (n->kind == NodeKind::Table) out.tables.push_back(n);
  }
  return out;
}

// The parser takes a table line that lacks the container marks of the line before as a lazy line
// of a paragraph. A paragraph around the caret whose lines, given back their marks, read as a
// table is a table whose lines differ in their marks, not text outside any table.
bool table_with_mixed_marks(std::string_view text, const std::vector<const Node*>& nodes, size_t caret) {
  for (const Node* n : nodes) {
    if (n->kind != NodeKind::Paragraph || node_start(*n) > caret || caret > node_end(*n)) continue;
    size_t ps = node_start(*n);
    size_t pe = node_end(*n);
    // With no marks before the paragraph the prefix is empty, each line matches it, and lazy stays
    // false.
    std::string_view prefix = text.substr(line_start(text, ps), ps - line_start(text, ps));
    std::string inner;
    bool lazy = false;
    size_t from = ps;
    // Rebuilds the paragraph without its marks. For a first line "> | a |" followed by "| - |",
    // the second line lacks "> ", so it is copied whole and sets lazy; the result reads as a
    // table.
    for (auto next = next_line_start(text, ps); next && *next < pe; next = next_line_start(text, *next)) {
      inner += text.substr(from, *next - from);
      from = *next;
      if (text.substr(from, prefix.size()) == prefix) from += prefix.size();
      else lazy = true;
    }
    if (from < pe) inner += text.substr(from, pe - from);
    return lazy && !parse_tables(inner).tables.empty();
  }
  return false;
}

size_t trailing_backslashes(std::string_view t) {
  size_t n = 0;
  while (n < t.size() && t[t.size() - 1 - n] == '\\') ++n;
  return n;
}

}  // namespace

size_t display_width(std::string_view text) {
  size_t w = 0;
  for (size_t i = 0; i < text.size();) {
    auto [c, len] = tree::chars::decode_at(text, i);
    i += len;
    const auto u = static_cast<UChar32>(c);
    // Marks sit on the letter before them; format characters (joiners, direction marks) take no cell.
    const int8_t category = u_charType(u);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) continue;
    // Characters of ambiguous width are neither wide nor fullwidth here and so take 1.
    const auto east_asian = static_cast<UEastAsianWidth>(u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH));
    w += east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
  }
  return w;
}

// Measures the columns first and then writes row by row, with the delimiter line after row 0.
// Cells must already have their pipes escaped, as they are written unchanged. Cells beyond the
// alignments are still written, without padding.
WrittenTable write_table(const std::vector<std::vector<std::string>>& rows,
                         const std::vector<tree::Alignment>& alignments, std::optional<TableCaret> caret,
                         std::string_view prefix, std::string_view line_break) {
  size_t c = alignments.size();
  // The floor of 4 also keeps w - 1 and w - 2 in the delimiters below from wrapping; the shortest
  // centred one is ":--:".
  std::vector<size_t> widths(c, 4);
  for (const auto& row : rows) {
    for (size_t j = 0; j < c && j < row.size(); ++j) widths[j] = std::max(widths[j], display_width(row[j]));
  }
  // The cap limits padding and delimiters, not text: a cell of 80 columns is written whole and
  // just pushes its own border out.
  for (size_t& w : widths) w = std::min<size_t>(w, 60);
  WrittenTable out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      out.text += line_break;
      out.text += prefix;
    }
    out.text += "|";
    for (size_t j = 0; j < rows[i].size(); ++j) {
      const std::string& cell = rows[i][j];
      size_t w = j < c ? widths[j] : 0;
      size_t d = display_width(cell);
      // A cell wider than its column gets no padding; the test keeps the unsigned difference from
      // wrapping.
      size_t p = w > d ? w - d : 0;
      tree::Alignment a = j < c ? alignments[j] : tree::Alignment::None;
      // Centring gives the odd space to the right: width 7 and a cell of 4 leave p = 3, so 1 goes
      // left and 2 right.
      size_t left = a == tree::Alignment::Right ? p : a == tree::Alignment::Center ? p / 2 : 0;
      out.text += " ";
      out.text.append(left, ' ');
      // Taken after the left padding and before the cell, so the offset counts from the cell's
      // first byte.
      if (caret && caret->row == i && caret->column == j) out.caret = out.text.size() + caret->offset;
      out.text += cell;
      out.text.append(p - left, ' ');
      out.text += " |";
    }
    if (i == 0) {
      out.text += line_break;
      out.text += prefix;
      out.text += "|";
      for (size_t j = 0; j < c; ++j) {
        size_t w = widths[j];
        std::string delim;
        switch (alignments[j]) {
          case tree::Alignment::Left: delim = ":" + std::string(w - 1, '-'); break;
          case tree::Alignment::Right: delim = std::string(w - 1, '-') + ":"; break;
          case tree::Alignment::Center: delim = ":" + std::string(w - 2, '-') + ":"; break;
          case tree::Alignment::None: delim = std::string(w, '-'); break;
        }
        out.text += " " + delim + " |";
      }
    }
  }
  return out;
}

// Works in three steps: find the table and check its line prefixes, read it into grid while
// locating the caret as row k, column j and offset o, then change grid and aligns together and
// write them out. A refusal returns before any edit is planned.
Planned apply_table_command(std::string_view text, size_t caret, TableCommand command) {
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  std::vector<const Node*> nodes;
  markdown::walk_syntax_tree(root, nodes);
  const Node* table = table_at(nodes, caret);
  if (!table) return tl::unexpected(table_with_mixed_marks(text, nodes, caret) ? Refusal::CellsMixed : Refusal::CellsOutside);
  size_t ts = node_start(*table);
  size_t te = node_end(*table);
  std::string prefix(text.substr(line_start(text, ts), ts - line_start(text, ts)));
  // write_table puts one prefix before each line after the first, so a table whose lines differ
  // from that prefix byte for byte is refused rather than silently changed.
  for (auto next = next_line_start(text, ts); next && *next < te; next = next_line_start(text, *next)) {
    if (text.substr(*next, prefix.size()) != prefix) return tl::unexpected(Refusal::CellsMixed);
  }
  // Taken from the table's own span, so the rewritten lines follow the table rather than the rest
  // of the document.
  std::string b = table_line_break(text.substr(ts, te - ts));

  std::vector<std::vector<std::string>> grid;
  std::vector<tree::Alignment> aligns;
  for (orv_markdown::Align a : table->align()) aligns.push_back(to_alignment(a));
  size_t c = aligns.size();
  size_t k = 0;
  size_t j = 0;
  size_t o = 0;
  for (size_t ri = 0; ri < table->children.size(); ++ri) {
    const Node& row = table->children[ri];
    std::vector<std::string> cells;
    // Short rows are filled up with empty cells to c, so the column commands can index any column
    // below c in each row. Longer rows keep their extra cells.
    for (const Node& cell : row.children) cells.push_back(cell_text(text, cell));
    while (cells.size() < c) cells.emplace_back();
    grid.push_back(std::move(cells));
    // The last row starting at or before the caret wins. A caret on the delimiter line therefore
    // belongs to the head, row 0.
    if (node_start(row) <= caret) {
      k = ri;
      j = 0;
      o = 0;
      for (size_t ci = 0; ci < row.children.size(); ++ci) {
        const Node& cell = row.children[ci];
        // A caret just before a cell's opening pipe still ends the cell on its left.
        size_t opens = node_start(cell) + (text[node_start(cell)] == '|' ? 1 : 0);
        if (ci > 0 && opens > caret) break;
        j = ci;
        o = 0;
        if (!cell.children.empty()) {
          auto [s, e] = cell_content(text, cell);
          size_t len = e - s;
          // A caret in the padding is pulled to the nearer end of the content: offset 0 before it,
          // len after it.
          o = caret < s ? 0 : std::min(caret - s, len);
        }
      }
    }
  }
  size_t r = grid.size();
  auto empty_row = [&] { return std::vector<std::string>(c); };
  // A head with more cells than the delimiter line has columns would not read as a table, so such
  // a row may not become the head.
  auto head_too_long = [&](size_t becomes_head) { return grid[becomes_head].size() > c; };
  TableCaret after{k, j, o};
  switch (command) {
    case TableCommand::RowAbove:
    case TableCommand::RowBelow: {
      // No row can go above the head, so RowAbove on row 0 inserts at 1, just as RowBelow does.
      size_t at = command == TableCommand::RowBelow ? k + 1 : (k == 0 ? 1 : k);
      grid.insert(grid.begin() + static_cast<long>(at), empty_row());
      // The caret may stand in an extra cell at or beyond c, a column the new row does not have.
      after = {at, std::min(j, c - 1), 0};
      break;
    }
    case TableCommand::ColumnLeft:
    case TableCommand::ColumnRight: {
      if (j >= c) return tl::unexpected(Refusal::CellsBeyond);
      size_t at = command == TableCommand::ColumnRight ? j + 1 : j;
      for (auto& row : grid) row.insert(row.begin() + static_cast<long>(std::min(at, row.size())), std::string());
      aligns.insert(aligns.begin() + static_cast<long>(at), tree::Alignment::None);
      after = {k, at, 0};
      break;
    }
    case TableCommand::DeleteRow:
      if (k == 0) return tl::unexpected(Refusal::CellsKept);
      grid.erase(grid.begin() + static_cast<long>(k));
      // Deleting the last row leaves the caret in the row above. The head cannot be deleted, so
      // grid is not empty here.
      after = {std::min(k, grid.size() - 1), std::min(j, c - 1), 0};
      break;
    case TableCommand::DeleteColumn:
      if (j >= c) return tl::unexpected(Refusal::CellsBeyond);
      if (c == 1) return tl::unexpected(Refusal::CellsKept);
      for (auto& row : grid) {
        if (j < row.size()) row.erase(row.begin() + static_cast<long>(j));
      }
      aligns.erase(aligns.begin() + static_cast<long>(j));
      // c is still the count before the deletion, so c - 2 is the last column left: with 3 columns
      // and j = 2 the caret goes to 1.
      after = {k, std::min(j, c - 2), 0};
      break;
    case TableCommand::MoveRowUp:
      if (k == 0) return tl::unexpected(Refusal::CellsEdge);
      // Row 1 would become the head here; MoveRowDown from row 0 makes the same swap and the same
      // test.
      if (k == 1 && head_too_long(1)) return tl::unexpected(Refusal::CellsBeyond);
      std::swap(grid[k - 1], grid[k]);
      after = {k - 1, j, o};
      break;
    case TableCommand::MoveRowDown:
      if (k + 1 >= r) return tl::unexpected(Refusal::CellsEdge);
      if (k == 0 && head_too_long(1)) return tl::unexpected(Refusal::CellsBeyond);
      std::swap(grid[k], grid[k + 1]);
      after = {k + 1, j, o};
      break;
    case TableCommand::MoveColumnLeft:
    case TableCommand::MoveColumnRight: {
      if (j >= c) return tl::unexpected(Refusal::CellsBeyond);
      bool left = command == TableCommand::MoveColumnLeft;
      if (left ? j == 0 : j + 1 >= c) return tl::unexpected(Refusal::CellsEdge);
      // x is the left one of the two columns, which lets one swap of x and x + 1 serve both
      // directions.
      size_t x = left ? j - 1 : j;
      for (auto& row : grid) std::swap(row[x], row[x + 1]);
      std::swap(aligns[x], aligns[x + 1]);
      after = {k, left ? j - 1 : j + 1, o};
      break;
    }
    // The unchanged grid is written again, which is what evens out the padding.
    case TableCommand::Tidy: break;
    case TableCommand::Delete: return tl::unexpected(Refusal::CellsKept);
  }
  WrittenTable written = write_table(grid, aligns, after, prefix, b);
  // The table's first line keeps its prefix in the source before ts, so the edit starts at ts and
  // the caret is shifted by it.
  return plan_edits({BlockEdit{ts, te, std::move(written.text)}}, ts + written.caret);
}

// The tree made here just checks that the caret is in a table; run_block_command parses the text
// again and plans the deletion.
Planned delete_table(std::string_view text, size_t caret) {
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  std::vector<const Node*> nodes;
  markdown::walk_syntax_tree(root, nodes);
  if (!table_at(nodes, caret)) return tl::unexpected(Refusal::CellsOutside);
  return run_block_command(text, caret, caret, static_cast<uint8_t>(BlockCommandKind::Delete), 0);
}

// Resolves the point to a table, row and column inside the block, then reads that cell's content
// range. Returns none when the block has no table or the point names no cell.
std::optional<FoundCell> find_table_cell(std::string_view source, size_t block_start, size_t block_end,
                                         const CellPoint& point) {
  std::string_view part = source.substr(block_start, block_end - block_start);
  ParsedTables parsed = parse_tables(part);
  if (parsed.tables.empty()) return std::nullopt;
  CellIndex at;
  std::optional<size_t> byte;
  // FirstCell matches none of these branches and keeps the index of zeros that at starts with.
  if (const auto* p = std::get_if<CellIndex>(&point)) {
    at = *p;
  } else if (std::holds_alternative<LastCell>(point)) {
    at.table = parsed.tables.size() - 1;
    const Node& t = *parsed.tables.back();
    if (t.children.empty()) return std::nullopt;
    at.row = t.children.size() - 1;
    if (t.children.back().children.empty()) return std::nullopt;
    at.column = t.children.back().children.size() - 1;
  } else if (const auto* b = std::get_if<CellByte>(&point)) {
    if (b->offset < block_start) return std::nullopt;
    size_t off = b->offset - block_start;
    byte = off;
    bool found = false;
    for (size_t ti = 0; ti < parsed.tables.size() && !found; ++ti) {
      const Node& t = *parsed.tables[ti];
      if (t.children.empty()) continue;
      if (node_start(t.children.front()) > off || off > node_end(t.children.back())) continue;
      found = true;
      at = CellIndex{ti, 0, 0};
      // Picks the last row, and below the last cell, that starts at or before the byte. A byte on
      // the delimiter line thus gives the head, and one before the first cell gives column 0.
      for (size_t ri = 0; ri < t.children.size(); ++ri) {
        if (node_start(t.children[ri]) > off) break;
        at.row = ri;
      }
      const Node& row = t.children[at.row];
      for (size_t ci = 0; ci < row.children.size(); ++ci) {
        if (node_start(row.children[ci]) > off) break;
        at.column = ci;
      }
    }
    if (!found) return std::nullopt;
  }
  // An index handed in by the caller may be out of date, so table, row and column are all checked
  // before use.
  if (at.table >= parsed.tables.size()) return std::nullopt;
  const Node& t = *parsed.tables[at.table];
  if (at.row >= t.children.size() || at.column >= t.children[at.row].children.size()) return std::nullopt;
  const Node& cell = t.children[at.row].children[at.column];
  FoundCell out;
  out.at = at;
  // An empty cell has no child to take a range from. Its content is placed after the opening pipe
  // and one blank: a cell spanning "|   " from byte 0 gets 2 for both ends.
  if (cell.children.empty()) {
    size_t s = node_start(cell);
    size_t e = node_end(cell);
    if (s < e && part[s] == '|') ++s;
    if (s < e && is_blank(part[s])) ++s;
    out.content_start = out.content_end = s;
  } else {
    std::tie(out.content_start, out.content_end) = cell_content(part, cell);
  }
  size_t len = out.content_end - out.content_start;
  // A byte outside the content is clamped to its nearer end; a point given without a byte puts the
  // caret at the end.
  out.caret = byte ? std::clamp(*byte, out.content_start, out.content_end) - out.content_start : len;
  // Shifted last, because byte and the content range had to share block-relative positions above.
  out.content_start += block_start;
  out.content_end += block_start;
  return out;
}

// Next and Previous run on across row ends, while Up and Down keep the column. Leaving the table
// gives none.
std::optional<CellIndex> step_cell(std::string_view source, size_t block_start, size_t block_end, CellIndex at,
                                   CellStep step) {
  ParsedTables parsed = parse_tables(source.substr(block_start, block_end - block_start));
  if (at.table >= parsed.tables.size()) return std::nullopt;
  const Node& t = *parsed.tables[at.table];
  if (at.row >= t.children.size()) return std::nullopt;
  auto cells = [&](size_t row) { return t.children[row].children.size(); };
  size_t row = at.row;
  size_t column = at.column;
  switch (step) {
    case CellStep::Next:
      if (column + 1 < cells(row)) {
        ++column;
      } else {
        ++row;
        column = 0;
      }
      break;
    case CellStep::Previous:
      if (column > 0) {
        --column;
      } else {
        if (row == 0) return std::nullopt;
        --row;
        column = cells(row) == 0 ? 0 : cells(row) - 1;
      }
      break;
    case CellStep::Up:
      if (row == 0) return std::nullopt;
      --row;
      break;
    case CellStep::Down: ++row; break;
  }
  // The row is tested first, since cells may not be asked about a row past the end.
  if (row >= t.children.size() || cells(row) == 0) return std::nullopt;
  // A shorter row takes the caret in its last cell.
  return CellIndex{at.table, row, std::min(column, cells(row) - 1)};
}

// Looks at the rest of the line on both sides of the content. In "a | b", the cell "b" at 4 to 5
// has a pipe before it, none after it and none directly following.
CellLineFacts cell_line_facts(std::string_view text, size_t start, size_t end) {
  size_t ls = text.rfind('\n', start == 0 ? 0 : start - 1);
  ls = (ls == std::string_view::npos || start == 0) ? 0 : ls + 1;
  size_t le = text.find('\n', end);
  if (le == std::string_view::npos) le = text.size();
  CellLineFacts f;
  f.pipe_follows = end < le && text[end] == '|';
  f.no_pipe_before = text.substr(ls, start - ls).find('|') == std::string_view::npos;
  f.no_pipe_after = text.substr(end, le - end).find('|') == std::string_view::npos;
  return f;
}

// A pipe after an even run of backslashes is a bare border, so it gets one more; after an odd run
// it is escaped already. Text passed through twice is therefore not escaped twice.
std::string escape_cell_pipes(std::string_view text) {
  std::string out;
  size_t run = 0;
  for (char c : text) {
    if (c == '|' && run % 2 == 0) out += '\\';
    out += c;
    run = c == '\\' ? run + 1 : 0;
  }
  return out;
}

std::string written_cell_text(std::string_view text, const CellLineFacts& facts) {
  std::string u = escape_cell_pipes(text);
  // An odd run of backslashes at the end would escape the border that follows and join two cells;
  // one more makes the run even.
  if (facts.pipe_follows && trailing_backslashes(u) % 2 == 1) {
    u += '\\';
  } else if (u.empty() && (facts.no_pipe_before || facts.no_pipe_after)) {
    // Emptying "a" in "a | b" would leave " | b", where the pipe reads as the outer border and "b"
    // slides into the first column. Writing "|" gives "| | b", which keeps the empty cell.
    u = "|";
  }
  return u;
}

size_t written_caret_offset(std::string_view text, size_t caret, const CellLineFacts& facts) {
  // Escaping a character depends just on what stands before it, so the escaped head of the text is
  // as long as it is within the whole.
  if (caret < text.size()) return escape_cell_pipes(text.substr(0, caret)).size();
  // A pipe added to an empty cell that has one before it closes the cell, so the caret stays ahead
  // of it; otherwise it opens the cell and the caret goes after it.
  if (text.empty() && !facts.no_pipe_before) return 0;
  return written_cell_text(text, facts).size();
}

}  // namespace orv_tavu_component::documents::document
