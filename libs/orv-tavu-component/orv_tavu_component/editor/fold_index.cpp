/*
 * Keeps one indent entry per line in step with the buffer, and rebuilds the regions, raising the
 * generation, only when sync found a changed entry or line count.
 */
#include <orv_tavu_component/editor/fold_index.hpp>

#include <algorithm>

namespace orv_tavu_component::editor {

const std::vector<FoldRegion>& FoldIndex::regions(const TextBuffer& buffer) {
  sync(buffer);
  if (stale_) {
    fold_regions_of_profile(profile_, regions_);
    stale_ = false;
    ++generation_;
  }
  return regions_;
}

void FoldIndex::sync(const TextBuffer& buffer) {
  if (built_ && version_ == buffer.version()) return;
  // Before the first build, or when the buffer returns no edit list, every line is read again.
  const std::optional<std::span<const BufferEdit>> edits = built_ ? buffer.edits_since(version_) : std::nullopt;
  version_ = buffer.version();
  if (!edits) {
    profile_.resize(buffer.line_count());
    for (std::uint64_t line = 0; line < profile_.size(); ++line) profile_[line] = indent_profile(buffer, line);
    built_ = true;
    stale_ = true;
    return;
  }
  // The lines each edit touched, in the coordinates of the text after all of them: the lines an
  // edit covers are replaced by those it leaves, and the ranges of earlier edits below it move.
  struct Touched {
    std::uint64_t first, end;
  };
  std::vector<Touched> touched;
  for (const BufferEdit& e : *edits) {
    const std::uint64_t old_end = e.first_line + e.removed_breaks + 1, new_end = e.first_line + e.added_breaks + 1;
    const auto at = profile_.begin() + static_cast<std::ptrdiff_t>(e.first_line);
    if (e.added_breaks > e.removed_breaks) {
      profile_.insert(at + static_cast<std::ptrdiff_t>(e.removed_breaks + 1), e.added_breaks - e.removed_breaks, blank_line);
      stale_ = true;
    } else if (e.added_breaks < e.removed_breaks) {
      profile_.erase(at + static_cast<std::ptrdiff_t>(e.added_breaks + 1), at + static_cast<std::ptrdiff_t>(e.removed_breaks + 1));
      stale_ = true;
    }
    for (Touched& t : touched) {
      if (t.first >= old_end) {
        // Adding before subtracting keeps the unsigned value from wrapping when the edit shrinks
        // the text.
        t.first = t.first + new_end - old_end;
        t.end = t.end + new_end - old_end;
      } else if (t.end > e.first_line) {
        t.first = std::min(t.first, e.first_line);
        t.end = std::max(new_end, t.end >= old_end ? t.end + new_end - old_end : new_end);
      }
    }
    touched.push_back({e.first_line, new_end});
  }
  for (const Touched& t : touched) {
    for (std::uint64_t line = t.first; line < t.end && line < profile_.size(); ++line) {
      const std::uint64_t now = indent_profile(buffer, line);
      if (profile_[line] != now) {
        profile_[line] = now;
        stale_ = true;
      }
    }
  }
}

}  // namespace orv_tavu_component::editor
