// The values every document command speaks: refusal codes, the block, table and format commands
// with their text forms and actions, the command text a job works on, and the plans jobs return.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::documents::document {

// The outcome byte of an accepted command; every other outcome is a Refusal value.
inline constexpr uint8_t kDone = 19;

// The window maps these values to notices, so each keeps its number.
enum class Refusal : uint8_t {
  CellsOutside = 0,
  CellsKept = 1,
  CellsBeyond = 2,
  CellsMixed = 3,
  CellsEdge = 4,
  Preview = 5,
  Code = 6,
  Math = 7,
  Html = 8,
  FrontMatter = 9,
  Outside = 10,
  Table = 11,
  NoImage = 12,
  Present = 13,
  Across = 14,
  TooLong = 15,
  Busy = 16,
  Changed = 17,
  Misread = 18,
};

// "Cells(Outside)", "Preview", ...
std::string_view refusal_name(Refusal r);
// "zivu.table.none", "zivu.refused.code", ...
std::string_view refusal_notice_key(Refusal r);

enum class BlockCommandKind : uint8_t {
  Heading = 0,
  Paragraph = 1,
  Promote = 2,
  Demote = 3,
  Quote = 4,
  OrderedList = 5,
  BulletList = 6,
  TaskList = 7,
  Rule = 8,
  CodeBlock = 9,
  MathBlock = 10,
  Toc = 11,
  FrontMatter = 12,
  Footnote = 13,
  LinkDefinition = 14,
  ParagraphBefore = 15,
  ParagraphAfter = 16,
  Delete = 17,
};
inline constexpr uint8_t kBlockCommandCount = 18;

struct BlockCommand {
  BlockCommandKind kind = BlockCommandKind::Paragraph;
  uint8_t level = 0;  // Heading only, 1 to 6
  bool operator==(const BlockCommand&) const = default;
};

// "Heading(2)", "Quote", ...
std::string block_command_name(BlockCommand c);
// "zivu::Heading2", "zivu::CodeFences", ...
std::string block_command_action(BlockCommand c);

enum class TableCommand : uint8_t {
  RowAbove = 0,
  RowBelow = 1,
  ColumnLeft = 2,
  ColumnRight = 3,
  DeleteRow = 4,
  DeleteColumn = 5,
  MoveRowUp = 6,
  MoveRowDown = 7,
  MoveColumnLeft = 8,
  MoveColumnRight = 9,
  Tidy = 10,
  Delete = 11,
};
inline constexpr uint8_t kTableCommandCount = 12;
std::string_view table_command_name(TableCommand c);
std::string_view table_command_action(TableCommand c);

enum class InlineFormat : uint8_t {
  Strong = 0,
  Emphasis = 1,
  Code = 2,
  Strike = 3,
  Underline = 4,
  Link = 5,
  Image = 6,
  Clear = 7,
};
inline constexpr uint8_t kInlineFormatCount = 8;
std::string_view inline_format_name(InlineFormat f);
std::string_view inline_format_action(InlineFormat f);

// The document as a command sees it: the source with the open block or cell put back in place.
struct CommandText {
  std::string text;
  uint64_t block_start = 0;
  uint64_t selection_start = 0;
  uint64_t selection_end = 0;
  bool operator==(const CommandText&) const = default;
};

// One replacement of the byte range [start, end) of the unedited text.
struct BlockEdit {
  size_t start = 0;
  size_t end = 0;
  std::string text;
  bool operator==(const BlockEdit&) const = default;
};

// Sorted, non-overlapping edits and the caret in the text after them.
struct EditPlan {
  std::vector<BlockEdit> edits;
  size_t caret_start = 0;
  size_t caret_end = 0;
  bool operator==(const EditPlan&) const = default;
};

using Planned = tl::expected<EditPlan, Refusal>;

// Sorts the edits (stable); overlapping edits stop the program.
EditPlan plan_edits(std::vector<BlockEdit> edits, size_t caret);
EditPlan plan_edits_mapped(std::vector<BlockEdit> edits, size_t caret_start, size_t caret_end);
// A position of the unedited text carried through sorted edits: inside a replaced range it goes to
// the range's start, at an insertion point after the inserted text.
size_t map_through_edits(const std::vector<BlockEdit>& edits, size_t p);
// The text after the plan's edits.
std::string apply_plan(std::string_view text, const EditPlan& plan);
// The edits that take the edited text back to the original one.
std::vector<BlockEdit> inverse_edits(std::string_view original, const std::vector<BlockEdit>& edits);

// Moves each end that sits between a CR and its LF back onto the CR.
std::pair<size_t, size_t> normalise_caret(std::string_view text, size_t start, size_t end);

}  // namespace orv_tavu_component::documents::document
