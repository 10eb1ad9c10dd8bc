/*
 * Works out which list rows are in view and where they stand, without building any elements. The
 * uniform list does it by arithmetic on a shared handle: a scroll request waits there until the
 * next layout applies it. The variable list keeps a height per item, estimated or measured, and a
 * Fenwick tree over them that turns items into positions and back. Its scroll position is an item
 * plus an offset inside it, which layout corrects as real heights replace estimates. Changes to
 * the heights must reach the tree too, through set_height or rebuild.
 */
#include <orv_gui/elements/list.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace orv_gui {

// --- uniform list ---

void UniformListScrollHandle::set_offset(float y) {
  // Offsets are zero or negative. The lower bound needs the row count, so it waits for the next
  // layout. An explicit offset also cancels a waiting scroll-to.
  s_->offset = std::min(0.0f, y);
  s_->pending.reset();
}

// Only the latest request is kept, and a row past the end is cut to the last one at layout.
void UniformListScrollHandle::scroll_to_item(size_t row, ScrollStrategy strategy) { s_->pending = {{row, strategy}}; }

UniformListLayout layout_uniform_list(const UniformListScrollHandle& handle, size_t count, float row_height,
                                      float viewport_height) {
  auto& s = *handle.s_;
  s.viewport_height = viewport_height;
  UniformListLayout out;
  out.row_height = row_height;
  out.content_height = float(count) * row_height;
  float max_scroll = std::max(0.0f, out.content_height - viewport_height);
  float top = -s.offset;
  // Take 20 px rows, a 100 px viewport at the top and row 10, which spans 200 to 220. Top and Pin
  // scroll to 200, Center to 160 and Bottom to 120, each before the clamp below.
  if (s.pending && count > 0 && row_height > 0) {
    auto [row, strategy] = *s.pending;
    row = std::min(row, count - 1);
    float row_top = float(row) * row_height, row_bottom = row_top + row_height;
    switch (strategy) {
      case ScrollStrategy::Top:
        if (row_top < top || row_bottom > top + viewport_height) top = row_top;
        break;
      case ScrollStrategy::Pin:
        top = row_top;
        break;
      case ScrollStrategy::Center:
        top = row_top + row_height / 2 - viewport_height / 2;
        break;
      case ScrollStrategy::Bottom:
        if (row_top < top || row_bottom > top + viewport_height) top = row_bottom - viewport_height;
        break;
    }
  }
  // Dropped even if the list was empty, so a request never survives to a later layout.
  s.pending.reset();
  top = std::clamp(top, 0.0f, max_scroll);
  s.offset = -top;
  out.offset = s.offset;
  // Leaves the range [0, 0) and keeps a zero row height out of the divisions.
  if (count == 0 || row_height <= 0) return out;
  // Rounding outwards keeps partly visible rows: at top 50 with 20 px rows and a 100 px viewport
  // the range is [2, 8).
  out.first = std::min(count, size_t(std::floor(top / row_height)));
  out.last = std::min(count, size_t(std::ceil((top + viewport_height) / row_height)));
  return out;
}

// --- variable-height list ---

ListState::ListState(size_t count, float overdraw, float estimated_height)
    : heights_(count, estimated_height), measured_(count, 0), overdraw_(overdraw), estimate_(estimated_height) {
  rebuild();
}

// Builds the tree in one linear pass. Node j sums as many items as its lowest set bit, j & (~j +
// 1), ending at item j - 1: node 6 covers items 4 and 5. Each node is complete when reached, so it
// can be added to its parent at once.
void ListState::rebuild() {
  tree_.assign(heights_.size() + 1, 0);
  for (size_t i = 0; i < heights_.size(); ++i) {
    size_t j = i + 1;
    tree_[j] += heights_[i];
    size_t parent = j + (j & (~j + 1));
    if (parent < tree_.size()) tree_[parent] += tree_[j];
  }
}

// Climbs through the nodes that cover item i: for item 4 these are 5, 6, 8 and so on.
void ListState::add(size_t i, float delta) {
  for (size_t j = i + 1; j < tree_.size(); j += j & (~j + 1)) tree_[j] += delta;
}

// Strips the lowest set bit each step, so prefix(6) is node 6 plus node 4.
float ListState::prefix(size_t end) const {
  float sum = 0;
  for (size_t j = std::min(end, heights_.size()); j > 0; j -= j & (~j + 1)) sum += tree_[j];
  return sum;
}

float ListState::item_top(size_t item) const { return prefix(item); }
float ListState::content_height() const { return prefix(heights_.size()); }

ListOffset ListState::find(float y) const {
  if (heights_.empty() || y <= 0) return {0, std::max(0.0f, y)};
  // Descend the Fenwick tree to the last item whose top is <= y.
  size_t pos = 0;
  float rest = y;
  // With heights 10, 20, 30 and y 35, step 2 takes node 2 (30) and leaves 5; step 1 finds node 3
  // (30) too large. The result is item 2 at offset 5.
  for (size_t step = std::bit_floor(heights_.size()); step > 0; step >>= 1) {
    if (pos + step < tree_.size() && tree_[pos + step] <= rest) {
      pos += step;
      rest -= tree_[pos];
    }
  }
  // At or past the content's end the last item is given, with an offset of its full height or
  // more.
  if (pos >= heights_.size()) return {heights_.size() - 1, heights_.back() + rest};
  return {pos, rest};
}

void ListState::set_height(size_t i, float h) {
  if (h != heights_[i]) {
    // The difference needs the old height, so the tree is updated before the new one is stored.
    add(i, h - heights_[i]);
    heights_[i] = h;
  }
  if (!measured_[i]) {
    measured_[i] = 1;
    ++measured_count_;
  }
}

// A top item after the range shifts with it: at item 10, splice(2, 5, 1) makes it 8. A top item
// inside the range becomes the item at start.
void ListState::splice(size_t start, size_t end, size_t count) {
  start = std::min(start, heights_.size());
  end = std::clamp(end, start, heights_.size());
  // The flags are 0 or 1, so subtracting them before the erase keeps the count exact.
  for (size_t i = start; i < end; ++i) measured_count_ -= measured_[i];
  heights_.erase(heights_.begin() + std::ptrdiff_t(start), heights_.begin() + std::ptrdiff_t(end));
  measured_.erase(measured_.begin() + std::ptrdiff_t(start), measured_.begin() + std::ptrdiff_t(end));
  heights_.insert(heights_.begin() + std::ptrdiff_t(start), count, estimate_);
  measured_.insert(measured_.begin() + std::ptrdiff_t(start), count, 0);
  // The item at the top stays at the top when the splice is elsewhere.
  if (top_.item >= end) top_.item = top_.item - (end - start) + count;
  else if (top_.item >= start) top_ = {start, 0};
  if (heights_.empty()) top_ = {};
  else if (top_.item >= heights_.size()) top_ = {heights_.size() - 1, 0};
  rebuild();
}

void ListState::remeasure(std::span<const size_t> items) {
  for (size_t i : items)
    if (i < measured_.size() && measured_[i]) {
      // Only the flag is cleared; the old height goes on counting in the positions until the item
      // is measured again.
      measured_[i] = 0;
      --measured_count_;
    }
}

void ListState::remeasure_all() {
  std::fill(measured_.begin(), measured_.end(), 0);
  measured_count_ = 0;
}

float ListState::clamp_top(float y) const {
  float max_top = std::max(0.0f, content_height() - viewport_.size.height);
  return std::clamp(y, 0.0f, max_top);
}

void ListState::scroll_by(float distance) {
  // A scroll of zero leaves a list held at its end still held.
  if (distance != 0) at_end_ = false;
  float y = prefix(top_.item) + top_.offset_in_item + distance;
  top_ = find(clamp_top(y));
}

void ListState::scroll_to(ListOffset position) {
  at_end_ = false;
  if (heights_.empty()) {
    top_ = {};
    return;
  }
  position.item = std::min(position.item, heights_.size() - 1);
  const float y = prefix(position.item) + position.offset_in_item;
  const float clamped = clamp_top(y);
  // Taken as given where the list allows it: finding the item again from y would sum the heights
  // in another order, and the rounding can name the item above.
  if (clamped == y && position.offset_in_item >= 0 && position.offset_in_item < heights_[position.item]) top_ = position;
  else top_ = find(clamped);
}

// The position found here may rest on estimates; the flag makes each layout find the end again
// from measured items.
void ListState::scroll_to_end() {
  at_end_ = true;
  if (!heights_.empty()) top_ = find(clamp_top(content_height()));
}

const std::vector<ListState::Placed>& ListState::layout(Bounds viewport, const std::function<float(size_t, float)>& measure) {
  viewport_ = viewport;
  placed_.clear();
  // Heights depend on the width. The initial -1 marks a list not yet laid out, where there is
  // nothing to discard.
  if (viewport.size.width != width_) {
    if (width_ >= 0) remeasure_all();
    width_ = viewport.size.width;
  }
  const size_t n = heights_.size();
  if (n == 0) return placed_;
  auto ensure = [&](size_t i) {
    if (!measured_[i]) set_height(i, std::max(0.0f, measure(i, width_)));
  };
  if (at_end_) {
    // The end's items are measured from the last one up before the top is found: an estimate
    // among them would put the end elsewhere.
    float covered = 0;
    for (size_t i = n; i > 0 && covered < viewport.size.height;) {
      ensure(--i);
      covered += heights_[i];
    }
    top_ = find(clamp_top(content_height()));
  }
  // Measure from the anchor item down through the view and the overdraw; the anchor keeps its
  // place while items above it change.
  for (int pass = 0; pass < 2; ++pass) {
    top_.item = std::min(top_.item, n - 1);
    ensure(top_.item);
    // The real height can be less than the estimate the offset was set against.
    top_.offset_in_item = std::min(top_.offset_in_item, heights_[top_.item]);
    float covered = heights_[top_.item] - top_.offset_in_item;
    size_t i = top_.item + 1;
    while (covered < viewport.size.height + overdraw_ && i < n) {
      ensure(i);
      covered += heights_[i++];
    }
    // Past the end: pull the view up so that the last item ends at the bottom (top alignment
    // keeps a short list at the top).
    if (covered < viewport.size.height && (top_.item > 0 || top_.offset_in_item > 0)) {
      // If only 60 px of a 100 px viewport are covered, the wanted top is 40 px higher.
      float want = prefix(top_.item) + top_.offset_in_item - (viewport.size.height - covered);
      // Items above the anchor are measured while walking up.
      size_t j = top_.item;
      float y = prefix(top_.item) + top_.offset_in_item;
      while (j > 0 && y > want) {
        --j;
        ensure(j);
        // Measuring item j can change its height but not its top, which depends on the items
        // before it.
        y = prefix(j);
      }
      top_ = find(clamp_top(want < 0 ? 0 : std::max(want, 0.0f)));
      // The second pass measures downwards from the new top item.
      continue;
    }
    break;
  }
  // Overdraw above the anchor.
  float above = top_.offset_in_item;
  size_t first = top_.item;
  while (first > 0 && above < overdraw_) {
    ensure(first - 1);
    above += heights_[--first];
  }
  // Read after the walk up, because measuring items above moves this top.
  float top_y = prefix(top_.item) + top_.offset_in_item;
  // Usually negative: with the top item scrolled by 10 and one 30 px item above it, placing starts
  // at -40.
  float y = prefix(first) - top_y;
  float limit = viewport.size.height + overdraw_;
  for (size_t i = first; i < n && y < limit; ++i) {
    ensure(i);
    placed_.push_back({i, Bounds{{viewport.origin.x, viewport.origin.y + y}, {viewport.size.width, heights_[i]}}});
    y += heights_[i];
  }
  return placed_;
}

// Items outside the last layout's view and overdraw give nullopt. The bounds are relative to
// whatever origin that layout was given.
std::optional<Bounds> ListState::item_bounds(size_t item) const {
  for (const auto& p : placed_)
    if (p.index == item) return p.bounds;
  return std::nullopt;
}

}  // namespace orv_gui
