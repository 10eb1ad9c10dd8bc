/*
 * Caches where each line wraps and cuts a line's paint plan into rows. `breaks_` and `measured_`
 * run parallel, one entry per buffer line, and the two counters beside them must follow every
 * change to either. `sync` sizes them from the buffer and replays its edits, `set_key` drops all
 * results when the width or font changes, and `measure` fills the gaps, so `sync` has to run
 * before `measure` can see new lines. The free functions work on plain break lists and hold no
 * state.
 */
#include <orv_tavu_component/editor/soft_wrap.hpp>

#include <orv_gui/text/text_layout.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::editor {

// Afterwards every line counts as one row, which alters row counts only if some line had wrapped;
// otherwise the generation can stay.
void LineWraps::forget_all(std::uint64_t line_count) {
  breaks_.assign(line_count, RowBreaks{});
  measured_.assign(line_count, 0);
  unmeasured_ = line_count;
  if (wrapped_lines_ > 0) ++generation_;
  wrapped_lines_ = 0;
}

void LineWraps::set_key(const WrapKey& key) {
  if (key == key_) return;
  key_ = key;
  forget_all(breaks_.size());
}

// `line` must be below the cached line count. A break that moves without changing the number of
// rows leaves the generation alone.
void LineWraps::set_breaks(std::uint64_t line, RowBreaks breaks) {
  RowBreaks& was = breaks_[line];
  if (was.size() != breaks.size()) {
    ++generation_;
    if (was.empty()) ++wrapped_lines_;
    else if (breaks.empty()) --wrapped_lines_;
  }
  was = std::move(breaks);
}

void LineWraps::sync(const TextBuffer& buffer) {
  if (built_ && version_ == buffer.version()) return;
  // Stays empty on the first call and when the journal no longer reaches back to the cached
  // version; both lead to a full reset.
  const std::optional<std::span<const BufferEdit>> edits = built_ ? buffer.edits_since(version_) : std::nullopt;
  version_ = buffer.version();
  built_ = true;
  if (!edits) {
    forget_all(buffer.line_count());
    ++generation_;
    return;
  }
  const std::uint64_t lines_before = breaks_.size();
  // The old breaks stay in place until the line is measured again, so `set_breaks` can compare the
  // two and raise the generation only for a different row count.
  auto unmeasure = [&](std::uint64_t line) {
    if (line >= breaks_.size() || !measured_[line]) return;
    measured_[line] = 0;
    ++unmeasured_;
  };
  // Each edit's line number refers to the text as that edit found it, so the edits must be
  // replayed in journal order.
  for (const BufferEdit& e : *edits) {
    const std::uint64_t first = e.first_line;
    // The lines the edit covered give way to those it leaves; the first of them is measured again.
    if (e.removed_breaks > 0) {
      const auto from = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(first + 1, breaks_.size()));
      const auto to = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(first + 1 + e.removed_breaks, breaks_.size()));
      for (auto l = from; l < to; ++l) {
        const auto i = static_cast<std::size_t>(l);
        if (!breaks_[i].empty()) {
          --wrapped_lines_;
          ++generation_;
        }
        // A removed line that was still waiting to be measured must leave the count, or `measure`
        // would keep looking for it.
        if (!measured_[i]) --unmeasured_;
      }
      breaks_.erase(breaks_.begin() + from, breaks_.begin() + to);
      measured_.erase(measured_.begin() + from, measured_.begin() + to);
    }
    if (e.added_breaks > 0) {
      const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(first + 1, breaks_.size()));
      breaks_.insert(breaks_.begin() + at, e.added_breaks, RowBreaks{});
      measured_.insert(measured_.begin() + at, e.added_breaks, 0);
      unmeasured_ += e.added_breaks;
      ++generation_;
    }
    unmeasure(first);
  }
  // A journal that does not add up to the line count is not trusted.
  if (breaks_.size() != buffer.line_count()) forget_all(buffer.line_count());
  // Lines that came or went change the row list even when none of them wrapped.
  if (breaks_.size() != lines_before) ++generation_;
}

// Inside the body `measure` is the callback, not this method. With nothing unmeasured it returns
// at once, so calling it every frame is cheap.
void LineWraps::measure(const std::function<RowBreaks(std::uint64_t line)>& measure) {
  if (unmeasured_ == 0) return;
  for (std::uint64_t line = 0; line < breaks_.size(); ++line) {
    if (measured_[line]) continue;
    // Without a positive width the callback is not asked: the line gets no breaks and still counts
    // as measured.
    set_breaks(line, key_.width > 0 ? measure(line) : RowBreaks{});
    measured_[line] = 1;
  }
  unmeasured_ = 0;
}

std::span<const std::uint32_t> LineWraps::breaks(std::uint64_t line) const {
  // A line not cached yet reads as unwrapped, which makes `row_count` 1.
  if (line >= breaks_.size()) return {};
  return breaks_[line];
}

std::uint64_t row_part_of(std::span<const std::uint32_t> breaks, std::uint64_t at) {
  // For breaks 10 and 20, byte 9 is in row 0, byte 10 in row 1 and byte 25 in row 2.
  return static_cast<std::uint64_t>(std::upper_bound(breaks.begin(), breaks.end(), at) - breaks.begin());
}

std::uint64_t caret_row_part(std::span<const std::uint32_t> breaks, std::uint64_t at, Affinity affinity) {
  const std::uint64_t part = row_part_of(breaks, at);
  // With a break at 10, an upstream caret at 10 goes from row 1 to row 0; at 12 the affinity
  // changes nothing.
  return affinity == Affinity::Upstream && part > 0 && breaks[part - 1] == at ? part - 1 : part;
}

std::pair<std::uint32_t, std::uint32_t> row_part_bytes(std::span<const std::uint32_t> breaks, std::uint64_t part,
                                                       std::uint64_t length) {
  const auto len = static_cast<std::uint32_t>(length);
  // Parts past the last row give the last row, and the clamps below serve breaks that are older
  // than the text: breaks 10 and 20 with length 15 give 10..15 for row 1 and the empty 15..15 for
  // row 2.
  part = std::min<std::uint64_t>(part, breaks.size());
  const std::uint32_t start = part == 0 ? 0 : std::min(breaks[part - 1], len);
  const std::uint32_t end = part < breaks.size() ? std::min(breaks[part], len) : len;
  return {start, std::max(start, end)};
}

RowBreaks wrap_breaks(std::shared_ptr<const orv_gui::ShapedLine> shaped, float width) {
  RowBreaks out;
  // Written as a negation so that a NaN width also means no wrapping.
  if (!shaped || !(width > 0)) return out;
  const orv_gui::WrappedText wrapped = orv_gui::wrap_shaped(std::move(shaped), orv_gui::WrapOptions{width, 0, {}});
  // Row 0 starts at byte 0 and has no entry, hence the start at 1.
  for (std::size_t i = 1; i < wrapped.line_count(); ++i) out.push_back(wrapped.lines()[i].start);
  return out;
}

LinePaint cut_paint_to_row(LinePaint plan, std::uint64_t part, std::uint32_t start, std::uint32_t end, bool last,
                           float right_edge) {
  const orv_gui::ShapedLine* shaped = plan.shaped.shaped.get();
  const float x0 = shaped ? shaped->x_of(std::min<std::uint32_t>(start, static_cast<std::uint32_t>(shaped->text.size()))) : 0;
  // The last row has no right limit, so whatever is painted beyond the text's end stays with it.
  const float x1 = last || !shaped ? std::numeric_limits<float>::infinity()
                                   : shaped->x_of(std::min<std::uint32_t>(end, static_cast<std::uint32_t>(shaped->text.size())));
  plan.slice_start = start;
  plan.slice_end = last ? std::nullopt : std::optional<std::uint32_t>(end);
  plan.slice_x = x0;
  plan.slice_width = x1 - x0;
  // The row's stretch in the plan's x positions, which start one inset before column 0.
  const float lo = plan.text_x + x0, hi = plan.text_x + x1;
  auto cut = [&](std::vector<PaintRect>& rects, bool run_on) {
    std::vector<PaintRect> kept;
    for (PaintRect r : rects) {
      const float l = std::max(r.x, lo);
      float h = std::min(r.x + r.width, hi);
      // `x0` is added because it is subtracted again below, which lands the edge on `right_edge`
      // in the row's own coordinates. With lo 110, hi 210, x0 100 and right edge 250, a selection
      // 150..250 becomes 50..250.
      if (run_on && r.x + r.width > hi) h = std::max(h, right_edge + x0);
      if (!(h > l)) continue;
      r.x = l - x0;
      r.width = h - l;
      kept.push_back(r);
    }
    rects = std::move(kept);
  };
  cut(plan.selections, true);
  cut(plan.underlines, false);
  // A caret where the line wraps stands at the start of the next row, an upstream one at the end
  // of the row before.
  std::erase_if(plan.cursors, [&](const PaintRect& r) { return r.x < lo || r.x >= hi; });
  // Left-open here and right-open for the plain carets, so a caret at a break is painted in one of
  // the two rows, not in both.
  std::erase_if(plan.upstream_cursors, [&](const PaintRect& r) { return r.x <= lo || r.x > hi; });
  plan.cursors.insert(plan.cursors.end(), plan.upstream_cursors.begin(), plan.upstream_cursors.end());
  plan.upstream_cursors.clear();
  for (PaintRect& r : plan.cursors) r.x -= x0;
  if (part > 0) {
    // The indent guides are the first `indent_guides` entries; those after them are kept on every
    // row.
    plan.guides.erase(plan.guides.begin(), plan.guides.begin() + static_cast<std::ptrdiff_t>(std::min(plan.indent_guides, plan.guides.size())));
    plan.indent_guides = 0;
  }
  if (!last) plan.fold_chip_x.reset();
  else if (plan.fold_chip_x) *plan.fold_chip_x -= x0;
  if (plan.markers && plan.display.text) {
    // The markers text has the same characters as the display text, some of them longer.
    const std::string& shown = *plan.display.text;
    const std::string& marks = plan.markers->text ? *plan.markers->text : shown;
    // Maps a byte of the display text to the markers text by counting characters. If the space of
    // "a b" is marked by a two-byte dot, byte 2 is two characters in and maps to byte 3.
    auto marker_byte = [&](std::uint32_t byte) {
      std::uint64_t chars = 0;
      for (std::uint32_t i = 0; i < byte && i < shown.size(); ++i) chars += (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80;
      std::uint32_t at = 0;
      for (; at < marks.size(); ++at) {
        if ((static_cast<unsigned char>(marks[at]) & 0xC0) == 0x80) continue;
        if (chars == 0) break;
        --chars;
      }
      return at;
    };
    plan.marker_slice_start = marker_byte(start);
    plan.marker_slice_end = last ? std::nullopt : std::optional<std::uint32_t>(marker_byte(end));
  }
  return plan;
}

}  // namespace orv_tavu_component::editor
