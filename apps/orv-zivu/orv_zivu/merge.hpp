// The three-way line merge of a base, ours and theirs, and the text written from its regions
// with the user's choice for each conflict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu {

enum class MergeRegionKind : std::uint8_t {
  Unchanged = 0,   // neither side changed these base lines
  OursOnly = 1,    // theirs holds the base lines
  TheirsOnly = 2,  // ours holds the base lines
  BothSame = 3,    // both replaced the stretch with the same lines
  Conflict = 4,    // both changed overlapping or touching stretches differently
};

// One stretch of the merge in base order; the lines are copies, breaks included.
struct MergeRegion {
  std::vector<std::string> base;
  std::vector<std::string> ours;
  std::vector<std::string> theirs;
  MergeRegionKind kind = MergeRegionKind::Unchanged;
  bool operator==(const MergeRegion&) const = default;
};

// One per conflict, in region order; a missing one counts as Undecided.
enum class MergeChoice : std::uint8_t { TakeOurs = 0, TakeTheirs = 1, TakeBoth = 2, Undecided = 3 };

struct MergeResult {
  std::string text;
  std::size_t open_conflicts = 0;  // conflicts written with markers
};

// Line ranges of one region in the three texts' line lists.
struct MergeSpan {
  std::size_t base_begin = 0, base_end = 0;
  std::size_t ours_begin = 0, ours_end = 0;
  std::size_t theirs_begin = 0, theirs_end = 0;
  MergeRegionKind kind = MergeRegionKind::Unchanged;
  bool operator==(const MergeSpan&) const = default;
};

// The regions cover every base line once, in order; no Unchanged region is empty or follows
// another. Touching hunks of the two sides count as overlapping.
std::vector<MergeRegion> merge_texts(std::string_view base, std::string_view ours, std::string_view theirs);

// The same walk on lines already cut, as ranges.
std::vector<MergeSpan> merge_spans(const std::vector<std::string_view>& base, const std::vector<std::string_view>& ours,
                                   const std::vector<std::string_view>& theirs);

// Copies a span's lines out of the three line lists; a range outside its list stops the program.
MergeRegion merge_three_way(const MergeSpan& span, const std::vector<std::string_view>& base,
                            const std::vector<std::string_view>& ours, const std::vector<std::string_view>& theirs);

inline constexpr std::string_view kOursMarker = "<<<<<<< ours";
inline constexpr std::string_view kMiddleMarker = "=======";
inline constexpr std::string_view kTheirsMarker = ">>>>>>> theirs";

// Writes the merge; undecided conflicts become marker blocks whose breaks follow the texts'.
MergeResult merged_text(const std::vector<MergeRegion>& regions, const std::vector<MergeChoice>& choices);

}  // namespace orv_zivu
