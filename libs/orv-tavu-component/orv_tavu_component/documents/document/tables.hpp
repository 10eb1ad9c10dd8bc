// Pipe tables edited through their source: the grid of cell texts, the commands that add, remove
// and move rows and columns, the tidy writing of a whole table, and the rule by which an open
// cell's text goes back into its row.
#pragma once

#include <orv_tavu_component/documents/document/commands.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_tavu_component::documents::document {

// Columns a text takes in a fixed-width font: East Asian wide and fullwidth characters count 2,
// marks and format characters 0, all others 1.
size_t display_width(std::string_view text);

struct TableCaret {
  size_t row = 0;
  size_t column = 0;
  size_t offset = 0;
};

struct WrittenTable {
  std::string text;
  size_t caret = 0;  // offset of the caret in text, 0 when no cell holds it
};

// The first line carries no prefix: it already stands in the source before the table.
WrittenTable write_table(const std::vector<std::vector<std::string>>& rows,
                         const std::vector<tree::Alignment>& alignments, std::optional<TableCaret> caret,
                         std::string_view prefix, std::string_view line_break);

Planned apply_table_command(std::string_view text, size_t caret, TableCommand command);
Planned delete_table(std::string_view text, size_t caret);

// A table cell by the number of its table in the text, its row (0 the head) and its column.
struct CellIndex {
  size_t table = 0;
  size_t row = 0;
  size_t column = 0;
  bool operator==(const CellIndex&) const = default;
};

// Where a cell is looked for: a byte of the source, a cell by index, the first or the last cell.
struct CellByte {
  size_t offset = 0;
};
struct FirstCell {};
struct LastCell {};
using CellPoint = std::variant<CellByte, CellIndex, FirstCell, LastCell>;

struct FoundCell {
  size_t content_start = 0;  // in the source
  size_t content_end = 0;
  CellIndex at;
  size_t caret = 0;  // inside the content
};
std::optional<FoundCell> find_table_cell(std::string_view source, size_t block_start, size_t block_end,
                                         const CellPoint& point);

enum class CellStep : uint8_t { Next = 0, Previous = 1, Up = 2, Down = 3 };
std::optional<CellIndex> step_cell(std::string_view source, size_t block_start, size_t block_end, CellIndex at,
                                   CellStep step);

struct CellLineFacts {
  bool pipe_follows = false;
  bool no_pipe_before = false;
  bool no_pipe_after = false;
};
CellLineFacts cell_line_facts(std::string_view text, size_t start, size_t end);
std::string escape_cell_pipes(std::string_view text);
std::string written_cell_text(std::string_view text, const CellLineFacts& facts);
size_t written_caret_offset(std::string_view text, size_t caret, const CellLineFacts& facts);

}  // namespace orv_tavu_component::documents::document
