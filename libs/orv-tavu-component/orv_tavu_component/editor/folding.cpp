/*
 * Derives fold regions from line indents and keeps the set of folded start lines consistent with
 * the cursors. The overloads without a region list compute it from the whole buffer on each call
 * and pass it on; the others expect a list sorted by start, as fold_regions_of_profile leaves it.
 * The fold and unfold commands pick a line from the primary cursor and leave the change to
 * toggle_fold_at_line.
 */
#include <orv_tavu_component/editor/folding.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace orv_tavu_component::editor {
namespace {

constexpr std::string_view folding_log_target = "orv_tavu_component::editor";

// A binary search, so regions must ascend by start.
std::optional<FoldRegion> region_starting_at(std::span<const FoldRegion> regions, std::uint64_t line) {
  auto it = std::lower_bound(regions.begin(), regions.end(), line,
                             [](const FoldRegion& r, std::uint64_t l) { return r.start < l; });
  if (it != regions.end() && it->start == line) return *it;
  return std::nullopt;
}

}  // namespace

std::uint64_t indent_profile(const TextBuffer& buffer, std::uint64_t line) {
  return buffer.is_blank_line(line) ? blank_line : buffer.line_indent(line);
}

void fold_regions_of_profile(std::span<const std::uint64_t> profile, std::vector<FoldRegion>& regions) {
  // One pass with a stack of open lines: a non-blank line of indent i closes every open line
  // whose indent is not below i, and each closed line's body ends at the last non-blank line
  // before it. Equal to walking the lines after every line, without the quadratic walk.
  struct Open {
    std::uint64_t line;
    std::uint64_t indent;
  };
  std::vector<Open> open;
  regions.clear();
  std::uint64_t last_non_blank = 0;
  auto close = [&](const Open& o) {
    if (last_non_blank != o.line) regions.push_back({o.line, last_non_blank});
  };
  for (std::uint64_t line = 0; line < profile.size(); ++line) {
    const std::uint64_t indent = profile[line];
    // blank_line is the largest value, so without this skip a blank line would be stacked as the
    // deepest indent and become the end of a body.
    if (indent == blank_line) continue;
    while (!open.empty() && open.back().indent >= indent) {
      close(open.back());
      open.pop_back();
    }
    open.push_back({line, indent});
    last_non_blank = line;
  }
  while (!open.empty()) {
    close(open.back());
    open.pop_back();
  }
  // Inner lines close before outer ones, so the list has to be sorted for the searches that rely
  // on ascending starts.
  std::sort(regions.begin(), regions.end(), [](const FoldRegion& a, const FoldRegion& b) { return a.start < b.start; });
}

std::vector<FoldRegion> fold_regions(const TextBuffer& buffer) {
  std::vector<std::uint64_t> profile(buffer.line_count());
  for (std::uint64_t line = 0; line < profile.size(); ++line) profile[line] = indent_profile(buffer, line);
  std::vector<FoldRegion> regions;
  fold_regions_of_profile(profile, regions);
  return regions;
}

bool toggle_fold_at_line(const TextBuffer& buffer, FoldSet& folds, std::vector<Selection>& cursors,
                         std::uint64_t line) {
  return toggle_fold_at_line(buffer, fold_regions(buffer), folds, cursors, line);
}

bool unfold_around_cursors(const TextBuffer& buffer, FoldSet& folds, std::span<const Selection> cursors) {
  if (folds.empty()) return false;
  return unfold_around_cursors(buffer, fold_regions(buffer), folds, cursors);
}

bool fold_at_primary_cursor(const TextBuffer& buffer, FoldSet& folds, std::vector<Selection>& cursors) {
  return fold_at_primary_cursor(buffer, fold_regions(buffer), folds, cursors);
}

bool unfold_at_primary_cursor(const TextBuffer& buffer, FoldSet& folds, std::vector<Selection>& cursors) {
  return unfold_at_primary_cursor(buffer, fold_regions(buffer), folds, cursors);
}

bool toggle_fold_at_line(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                         std::vector<Selection>& cursors, std::uint64_t line) {
  // A successful erase is the unfold, done without consulting the regions, so a fold whose line no
  // longer starts a region can still be removed. Cursors stay as they are.
  if (!folds.erase(line)) {
    std::optional<FoldRegion> region = region_starting_at(regions, line);
    if (!region) return false;
    std::uint64_t rest = buffer.line_end(region->start);
    for (Selection& s : cursors) {
      std::uint64_t head_line = buffer.line_of_offset(s.head);
      if (head_line > region->start && head_line <= region->end) s = Selection::caret(rest);
    }
    // Several cursors may have landed on the same offset, so the list is normalized again.
    cursors = normalize_cursors(std::move(cursors));
    folds.insert(line);
  }
  orv::log_info(folding_log_target, "code editor: folded {{{}}}", fmt::join(folds, ", "));
  return true;
}

bool unfold_around_cursors(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                           std::span<const Selection> cursors) {
  if (folds.empty()) return false;
  std::vector<std::uint64_t> head_lines;
  head_lines.reserve(cursors.size());
  for (const Selection& s : cursors) head_lines.push_back(buffer.line_of_offset(s.head));
  std::sort(head_lines.begin(), head_lines.end());
  bool changed = false;
  for (auto it = folds.begin(); it != folds.end();) {
    std::optional<FoldRegion> region = region_starting_at(regions, *it);
    bool keep = false;
    if (region) {
      // Finds the nearest head below the start line; if that one is past the end, none is inside.
      // For region 2 to 5, heads 1, 2, 7 find 7 and keep the fold, while 1, 4 find 4 and drop it.
      auto head = std::upper_bound(head_lines.begin(), head_lines.end(), region->start);
      keep = head == head_lines.end() || *head > region->end;
    }
    if (keep) {
      ++it;
    } else {
      it = folds.erase(it);
      changed = true;
    }
  }
  return changed;
}

void drop_folds_past(FoldSet& folds, std::uint64_t line_count) { folds.erase(folds.lower_bound(line_count), folds.end()); }

bool fold_at_primary_cursor(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                            std::vector<Selection>& cursors) {
  std::uint64_t line = buffer.line_of_offset(primary_cursor(cursors).head);
  std::optional<FoldRegion> innermost;
  for (const FoldRegion& r : regions) {
    if (r.start > line) break;
    if (line <= r.end) innermost = r;
  }
  if (!innermost || folds.contains(innermost->start)) return false;
  return toggle_fold_at_line(buffer, regions, folds, cursors, innermost->start);
}

bool unfold_at_primary_cursor(const TextBuffer& buffer, std::span<const FoldRegion> regions, FoldSet& folds,
                              std::vector<Selection>& cursors) {
  std::uint64_t line = buffer.line_of_offset(primary_cursor(cursors).head);
  // Without this check the toggle would fold an open region instead.
  if (!folds.contains(line)) return false;
  return toggle_fold_at_line(buffer, regions, folds, cursors, line);
}

}  // namespace orv_tavu_component::editor
