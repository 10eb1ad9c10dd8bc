// Comparing a tab's unsaved text with a newer text on disk: the three-way merge of the text last
// loaded or saved (the common ancestor), the user's and the disk's, the user's choice for each
// conflict, and the text a settled merge gives.
#pragma once

#include <orv_zivu/features/outside.hpp>

#include <orv_tavu_component/git/merge.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::features {

inline constexpr std::string_view kCompareTarget = "orv_zivu::compare";

// How the dialog settles; the names show in the log.
enum class CompareChoice : std::uint8_t { Disk = 0, Mine = 1, Merged = 2 };
std::string_view compare_choice_name(CompareChoice choice);

struct CompareDialog {
  DiskRead disk;
  std::shared_ptr<const std::vector<orv_tavu_component::git::MergeRegion>> regions;
  orv_tavu_component::git::MergeChoices choices;  // one per conflict, undecided at first
  TabId tab = 0;
};

// Yours is one side, the disk's the other, the base their ancestor; every choice undecided.
CompareDialog build_compare(TabId tab, DiskRead disk, std::string_view base, std::string_view mine);
std::size_t conflict_count(const std::vector<orv_tavu_component::git::MergeRegion>& regions);
// True when no conflict is left undecided, so the merge can be used.
bool merge_ready(const CompareDialog& dialog);
// The user's take for one conflict; a number past the last conflict changes nothing.
void take_side(CompareDialog& dialog, std::uint64_t conflict, orv_tavu_component::git::TakeSide side);
// The merged text, open conflicts written with markers and counted.
orv_tavu_component::git::MergedText merged_text(const CompareDialog& dialog);

}  // namespace orv_zivu::features
