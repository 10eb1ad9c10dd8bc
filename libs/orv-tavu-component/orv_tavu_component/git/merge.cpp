/*
 * Merges two changed texts with their common base line by line, then writes the result as one
 * text. merge_spans numbers the lines of the three texts, takes the hunks from base to either side
 * and lets Walk go through both hunk lists in base order, giving line ranges marked with who
 * changed them. region_of turns ranges into owned lines, and merged_text joins these, using one
 * choice per conflict in region order. The walk relies on each side's shift: a base line may be
 * mapped only when the hunks before it are taken in and those after it are not.
 */
#include <orv_tavu_component/git/merge.hpp>

#include <orv_tavu_component/git/line_diff.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <optional>

namespace orv_tavu_component::git {
namespace {

using Hunks = std::vector<LineHunk>;

// Both comparisons admit equality, so ranges that only touch count: [2,4) and [4,5) overlap, [2,4)
// and [5,6) do not. Two insertions at one place, [3,3) and [3,3), also meet here, as neither has a
// rule for which goes first.
bool overlaps(std::size_t b1, std::size_t e1, std::size_t b2, std::size_t e2) { return e2 >= b1 && e1 >= b2; }

// One side's hunks and how far the walk has taken them in; `shift` maps a base line outside
// every hunk to the side's line (other = base + shift past the hunks taken in).
struct Side {
  const Hunks& hunks;
  std::size_t next = 0;
  std::ptrdiff_t shift = 0;

  bool more() const { return next < hunks.size(); }
  const LineHunk& current() const { return hunks[next]; }
  void take() {
    const LineHunk& h = hunks[next++];
    shift += static_cast<std::ptrdiff_t>(h.other_end - h.other_begin) - static_cast<std::ptrdiff_t>(h.base_end - h.base_begin);
  }
  std::size_t map(std::size_t base_line) const { return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(base_line) + shift); }
};

// The hunk lists are held by reference through Side and must outlive the walk.
class Walk {
 public:
  Walk(const Hunks& ours, const Hunks& theirs, std::size_t base_lines) : ours_{ours}, theirs_{theirs}, base_lines_(base_lines) {}

  std::vector<MergeSpan> run(const std::vector<std::uint32_t>& ours_ids, const std::vector<std::uint32_t>& theirs_ids) {
    while (ours_.more() || theirs_.more()) {
      if (ours_.more() && theirs_.more() &&
          overlaps(ours_.current().base_begin, ours_.current().base_end, theirs_.current().base_begin, theirs_.current().base_end)) {
        // Takes in at least one hunk of either side, so the loop always moves on.
        both(ours_ids, theirs_ids);
      } else if (!theirs_.more() || (ours_.more() && ours_.current().base_begin < theirs_.current().base_begin)) {
        // Hunks that begin at the same base line overlap and went to both(), so the strict
        // comparison leaves no tie to settle.
        one(ours_, theirs_, RegionKind::Ours);
      } else {
        one(theirs_, ours_, RegionKind::Theirs);
      }
    }
    // The hunks are used up, so what is left of the base up to its last line is the same on both
    // sides.
    unchanged_until(base_lines_);
    return std::move(spans_);
  }

 private:
  // Must run before the hunk at `end` is taken, because both ends are mapped with the shifts of
  // the stretch in front of it. An empty stretch gives no span. done_ is left alone: the caller
  // moves it past the hunk that follows.
  void unchanged_until(std::size_t end) {
    if (end <= done_) return;
    spans_.push_back({done_, end, ours_.map(done_), ours_.map(end), theirs_.map(done_), theirs_.map(end), RegionKind::Unchanged});
  }

  void one(Side& changed, Side& untouched, RegionKind kind) {
    const LineHunk h = changed.current();
    unchanged_until(h.base_begin);
    MergeSpan s{h.base_begin, h.base_end, 0, 0, 0, 0, kind};
    // The untouched side has no hunk here, so its range is as long as the base range, moved by its
    // shift.
    std::size_t kept_begin = untouched.map(h.base_begin), kept_end = untouched.map(h.base_end);
    if (kind == RegionKind::Ours) {
      s.ours_begin = h.other_begin, s.ours_end = h.other_end, s.theirs_begin = kept_begin, s.theirs_end = kept_end;
    } else {
      s.theirs_begin = h.other_begin, s.theirs_end = h.other_end, s.ours_begin = kept_begin, s.ours_end = kept_end;
    }
    changed.take();
    spans_.push_back(s);
    done_ = std::max(done_, h.base_end);
  }

  void both(const std::vector<std::uint32_t>& ours_ids, const std::vector<std::uint32_t>& theirs_ids) {
    std::size_t start = std::min(ours_.current().base_begin, theirs_.current().base_begin);
    std::size_t end = std::max(ours_.current().base_end, theirs_.current().base_end);
    unchanged_until(start);
    // Mapped before any hunk of the group is taken; after take() the shift would already count the
    // group's own lines and the beginnings would be off.
    std::size_t ours_begin = ours_.map(start), theirs_begin = theirs_.map(start);
    // A hunk that moves `end` can reach further hunks of the other side, so the passes repeat
    // until neither side adds one. With ours [1,3) and [6,7) and theirs [3,6), the range starts as
    // [1,6), touches ours [6,7) and ends as [1,7).
    for (bool grew = true; grew;) {
      grew = false;
      for (Side* side : {&ours_, &theirs_}) {
        while (side->more() && overlaps(start, end, side->current().base_begin, side->current().base_end)) {
          end = std::max(end, side->current().base_end);
          side->take();
          grew = true;
        }
      }
    }
    MergeSpan s{start, end, ours_begin, ours_.map(end), theirs_begin, theirs_.map(end), RegionKind::Conflict};
    // The lengths are compared first because std::equal reads as many of theirs as ours has. Equal
    // numbers mean equal lines, since one numbering served all texts. Two sides that both deleted
    // the stretch have empty ranges and count as Both.
    if (s.ours_end - s.ours_begin == s.theirs_end - s.theirs_begin &&
        std::equal(ours_ids.begin() + static_cast<std::ptrdiff_t>(s.ours_begin), ours_ids.begin() + static_cast<std::ptrdiff_t>(s.ours_end),
                   theirs_ids.begin() + static_cast<std::ptrdiff_t>(s.theirs_begin)))
      s.kind = RegionKind::Both;
    spans_.push_back(s);
    done_ = std::max(done_, end);
  }

  Side ours_, theirs_;
  std::size_t base_lines_;
  std::size_t done_ = 0;
  std::vector<MergeSpan> spans_;
};

std::vector<std::string> copy_lines(const std::vector<std::string_view>& lines, std::size_t begin, std::size_t end) {
  ORV_ASSERT(begin <= end && end <= lines.size(), "a region's lines are in its text");
  return {lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end)};
}

void append_joined(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out += line;
}

bool ends_with_break(const std::string& s) { return !s.empty() && (s.back() == '\n' || s.back() == '\r'); }

// The break of the first line that has one, looking at base, ours and theirs of each region.
std::string_view chosen_break(const std::vector<MergeRegion>& regions) {
  for (const MergeRegion& r : regions) {
    for (const auto* lines : {&r.base, &r.ours, &r.theirs}) {
      for (const std::string& line : *lines) {
        // CR LF is tested before LF, because a line ending in CR LF also ends in LF.
        if (line.ends_with("\r\n")) return "\r\n";
        if (line.ends_with("\r")) return "\r";
        if (line.ends_with("\n")) return "\n";
      }
    }
  }
  return "\n";
}

}  // namespace

std::vector<MergeSpan> merge_spans(const std::vector<std::string_view>& base, const std::vector<std::string_view>& ours,
                                   const std::vector<std::string_view>& theirs) {
  // One numbering for all three texts: numbers from separate ones could not be compared between
  // ours and theirs.
  LineNumbering numbering;
  std::vector<std::uint32_t> b = numbering.number(base);
  std::vector<std::uint32_t> o = numbering.number(ours);
  std::vector<std::uint32_t> t = numbering.number(theirs);
  Hunks ours_hunks = diff_lines(b, o);
  Hunks theirs_hunks = diff_lines(b, t);
  return Walk(ours_hunks, theirs_hunks, base.size()).run(o, t);
}

MergeRegion region_of(const MergeSpan& span, const std::vector<std::string_view>& base,
                            const std::vector<std::string_view>& ours, const std::vector<std::string_view>& theirs) {
  return {copy_lines(base, span.base_begin, span.base_end), copy_lines(ours, span.ours_begin, span.ours_end),
          copy_lines(theirs, span.theirs_begin, span.theirs_end), span.kind};
}

std::vector<MergeRegion> merge_three_way(std::string_view base, std::string_view ours, std::string_view theirs) {
  std::vector<std::string_view> b = cut_lines(base), o = cut_lines(ours), t = cut_lines(theirs);
  std::vector<MergeRegion> regions;
  // The regions hold copies, so they stay valid after the cut lines and the three texts are gone.
  for (const MergeSpan& span : merge_spans(b, o, t)) regions.push_back(region_of(span, b, o, t));
  return regions;
}

MergedText merged_text(const std::vector<MergeRegion>& regions, const MergeChoices& choices) {
  const std::string_view line_break = chosen_break(regions);
  MergedText result;
  std::string& out = result.text;
  // Room for the longest output, so the buffer grows once.
  std::size_t room = 0;
  for (const MergeRegion& r : regions) {
    for (const std::string& line : r.ours) room += line.size();
    for (const std::string& line : r.theirs) room += line.size();
    // The three markers take 33 bytes and their breaks, at most six of two bytes each, another 12,
    // so 64 is enough.
    if (r.kind == RegionKind::Conflict) room += 64;
  }
  out.reserve(room);
  auto needed_break = [&] {
    // Keeps a marker or the second side from landing on the end of an unbroken last line. Nothing
    // is added at the very start, where a break would make an empty first line.
    if (!out.empty() && !ends_with_break(out)) out += line_break;
  };
  auto marker = [&](std::string_view m) {
    needed_break();
    out += m;
    out += line_break;
  };
  std::size_t conflict = 0;
  std::string ours, theirs;
  for (const MergeRegion& r : regions) {
    switch (r.kind) {
      case RegionKind::Unchanged:
      case RegionKind::Ours:
      case RegionKind::Both:
        // Ours already holds the merged lines for these three kinds. The `continue` goes on to the
        // next region, so `conflict` counts conflicts alone and stays in step with the choices.
        append_joined(out, r.ours);
        continue;
      case RegionKind::Theirs:
        append_joined(out, r.theirs);
        continue;
      case RegionKind::Conflict:
        break;
    }
    const std::uint8_t choice = conflict < choices.size() ? choices[conflict] : kUndecided;
    ++conflict;
    ours.clear(), theirs.clear();
    append_joined(ours, r.ours);
    append_joined(theirs, r.theirs);
    switch (choice) {
      case static_cast<std::uint8_t>(TakeSide::Ours):
        out += ours;
        break;
      case static_cast<std::uint8_t>(TakeSide::Theirs):
        out += theirs;
        break;
      case static_cast<std::uint8_t>(TakeSide::Both):
        out += ours;
        // With theirs empty no break is added, so an unbroken last line of ours stays as it is.
        if (!theirs.empty()) {
          needed_break();
          out += theirs;
        }
        break;
      default:
        marker(kOursMarker);
        out += ours;
        marker(kMiddleMarker);
        out += theirs;
        marker(kTheirsMarker);
        ++result.open_conflicts;
        break;
    }
  }
  return result;
}

}  // namespace orv_tavu_component::git
