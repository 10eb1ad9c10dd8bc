// The rules of the gutter cell that need no element: which diagnostic's icon a line shows, what its
// number reads, and what colours its change strip.
#pragma once

#include <orv_tavu_component/editor/decorations.hpp>
#include <orv_tavu_component/editor/display_rows.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv_tavu_component::editor {

// The three forms of the cell: a text line, a removed line of a diff hunk, and every other row.
enum class GutterForm : std::uint8_t { Line = 0, Removed = 1, Blank = 2 };

// Severities 0 to 3 rank 1, 0, 2, 3: a hint gives way to information.
int diagnostic_rank(std::uint8_t severity);

// The severity shown for the line spanning bytes first..last (its "\n" counted): the first
// overlapping diagnostic, replaced by each later one of an equal or higher rank.
std::optional<std::uint8_t> marker_severity(std::span<const Diagnostic> diagnostics, std::uint64_t first,
                                            std::uint64_t last);

// Mode 0 the line's number; mode 1 the distance to the current line, which shows its own number.
std::string line_number_text(std::uint8_t mode, std::uint64_t line, std::uint64_t current);

// The strip's mark kind: 0 (added) inside a hunk's replacement, else the first line mark's kind.
std::optional<std::uint8_t> change_kind(std::span<const DiffHunk> hunks, std::span<const LineMark> marks,
                                        std::uint64_t line);

}  // namespace orv_tavu_component::editor
