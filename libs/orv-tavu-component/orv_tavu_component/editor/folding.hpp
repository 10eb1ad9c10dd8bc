// Folding by indentation: the fold regions of a text, the editor's set of folded start lines,
// the fold toggle that moves cursors out of a body it hides, and the rules that keep the set
// in step with the cursors and the text.
#pragma once

#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace orv_tavu_component::editor {

// The lines start + 1 to end (both included) form the body that folding hides.
struct FoldRegion {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const FoldRegion&, const FoldRegion&) = default;
};

// The start lines of the folded regions, ascending.
using FoldSet = std::set<std::uint64_t>;

// Every region of the text, ascending by start; regions nest.
std::vector<FoldRegion> fold_regions(const TextBuffer& buffer);

// A line's entry in an indentation profile: its indent, or `blank_line` when it is blank.
inline constexpr std::uint64_t blank_line = ~std::uint64_t{0};
std::uint64_t indent_profile(const TextBuffer& buffer, std::uint64_t line);
// The regions of a text given by the profile of its lines.
void fold_regions_of_profile(std::span<const std::uint64_t> profile, std::vector<FoldRegion>& out);

// Unfolds the region starting at `line` when it is folded, else folds it, turning every cursor
// whose head lies in the body into a caret at the end of the start line. Returns false, having
// changed nothing, when the line starts no region.
bool toggle_fold_at_line(const TextBuffer& buffer, FoldSet& folds, std::vector<Selection>& cursors,
                         std::uint64_t line);
bool toggle_fold_at_line(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                         std::vector<Selection>& cursors, std::uint64_t line);

// Run whenever the cursors are set: drops folds whose line no longer starts a region and folds
// whose body holds a cursor's head. Returns whether the set changed.
bool unfold_around_cursors(const TextBuffer& buffer, FoldSet& folds, std::span<const Selection> cursors);
bool unfold_around_cursors(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                           std::span<const Selection> cursors);

// Run after an edit: drops folds at or past the line count.
void drop_folds_past(FoldSet& folds, std::uint64_t line_count);

// The fold command: folds the innermost region holding the primary cursor's line unless it is
// folded already. Returns whether anything changed.
bool fold_at_primary_cursor(const TextBuffer& buffer, FoldSet& folds, std::vector<Selection>& cursors);
bool fold_at_primary_cursor(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                            std::vector<Selection>& cursors);

// The unfold command: unfolds the region whose start line holds the primary cursor, if folded.
bool unfold_at_primary_cursor(const TextBuffer& buffer, FoldSet& folds, std::vector<Selection>& cursors);
bool unfold_at_primary_cursor(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                              std::vector<Selection>& cursors);

}  // namespace orv_tavu_component::editor
