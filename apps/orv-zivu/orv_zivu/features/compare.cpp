/*
 * Holds the state of a three-way comparison and turns the user's picks into a text. Building the
 * dialog runs the merge once and makes one undecided choice per conflict region; picks then
 * overwrite single choices, and the merged text is computed afresh from regions and choices on
 * each call.
 */
#include <orv_zivu/features/compare.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_zivu::features {

namespace git = orv_tavu_component::git;

std::string_view compare_choice_name(CompareChoice choice) {
  switch (choice) {
    case CompareChoice::Disk:
      return "Disk";
    case CompareChoice::Mine:
      return "Mine";
    case CompareChoice::Merged:
      return "Merged";
  }
  orv::stop("a compare choice is one of three");
}

CompareDialog build_compare(TabId tab, DiskRead disk, std::string_view base, std::string_view mine) {
  auto regions = std::make_shared<std::vector<git::MergeRegion>>(git::merge_three_way(base, mine, disk.file.text));
  // Counted before `regions` is moved into the dialog; choices follow the order of the conflicts,
  // not of all regions.
  git::MergeChoices choices(conflict_count(*regions), git::kUndecided);
  return CompareDialog{std::move(disk), std::move(regions), std::move(choices), tab};
}

std::size_t conflict_count(const std::vector<git::MergeRegion>& regions) {
  return static_cast<std::size_t>(std::count_if(regions.begin(), regions.end(), [](const git::MergeRegion& r) {
    return r.kind == git::RegionKind::Conflict;
  }));
}

bool merge_ready(const CompareDialog& dialog) {
  // Values 0 to 2 are settled picks. Without conflicts the list is empty and the merge is ready at
  // once.
  return std::none_of(dialog.choices.begin(), dialog.choices.end(), [](std::uint8_t c) { return c > 2; });
}

void take_side(CompareDialog& dialog, std::uint64_t conflict, git::TakeSide side) {
  if (conflict >= dialog.choices.size()) return;
  dialog.choices[conflict] = static_cast<std::uint8_t>(side);
}

git::MergedText merged_text(const CompareDialog& dialog) {
  // Stands in for a dialog without regions; being static, it can be passed by reference.
  static const std::vector<git::MergeRegion> kNone;
  return git::merged_text(dialog.regions ? *dialog.regions : kNone, dialog.choices);
}

}  // namespace orv_zivu::features
