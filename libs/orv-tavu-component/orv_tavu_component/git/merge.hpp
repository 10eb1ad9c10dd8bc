// The three-way line merge of a base, ours and theirs, and the text written from its regions
// with the user's choice for each conflict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::git {

enum class RegionKind : std::uint8_t {
  Unchanged = 0,   // neither side changed these base lines
  Ours = 1,        // theirs holds the base lines
  Theirs = 2,      // ours holds the base lines
  Both = 3,        // both replaced the stretch with the same lines
  Conflict = 4,    // both changed overlapping or touching stretches differently
};

// One stretch of the merge in base order; the lines are copies, breaks included.
struct MergeRegion {
  std::vector<std::string> base;
  std::vector<std::string> ours;
  std::vector<std::string> theirs;
  RegionKind kind = RegionKind::Unchanged;
  bool operator==(const MergeRegion&) const = default;
};

// The side taken for a conflict.
enum class TakeSide : std::uint8_t { Ours = 0, Theirs = 1, Both = 2 };
// Choices are one value per conflict, in region order: a side's value, or this one while the
// conflict is open; a missing entry (or any other value) counts as open too.
inline constexpr std::uint8_t kUndecided = 3;
using MergeChoices = std::vector<std::uint8_t>;

struct MergedText {
  std::string text;
  std::size_t open_conflicts = 0;  // conflicts written with markers
};

// Line ranges of one region in the three texts' line lists.
struct MergeSpan {
  std::size_t base_begin = 0, base_end = 0;
  std::size_t ours_begin = 0, ours_end = 0;
  std::size_t theirs_begin = 0, theirs_end = 0;
  RegionKind kind = RegionKind::Unchanged;
  bool operator==(const MergeSpan&) const = default;
};

// The regions cover every base line once, in order; no Unchanged region is empty or follows
// another. Touching hunks of the two sides count as overlapping.
std::vector<MergeRegion> merge_three_way(std::string_view base, std::string_view ours, std::string_view theirs);

// The same walk on lines already cut, as ranges.
std::vector<MergeSpan> merge_spans(const std::vector<std::string_view>& base, const std::vector<std::string_view>& ours,
                                   const std::vector<std::string_view>& theirs);

// Copies a span's lines out of the three line lists; a range outside its list stops the program.
MergeRegion region_of(const MergeSpan& span, const std::vector<std::string_view>& base,
                            const std::vector<std::string_view>& ours, const std::vector<std::string_view>& theirs);

inline constexpr std::string_view kOursMarker = "<<<<<<< ours";
inline constexpr std::string_view kMiddleMarker = "=======";
inline constexpr std::string_view kTheirsMarker = ">>>>>>> theirs";

// Writes the merge; undecided conflicts become marker blocks whose breaks follow the texts'.
MergedText merged_text(const std::vector<MergeRegion>& regions, const MergeChoices& choices);

}  // namespace orv_tavu_component::git
