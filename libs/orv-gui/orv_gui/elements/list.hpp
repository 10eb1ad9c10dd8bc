// Virtualised lists. A uniform list has rows of one height and builds only the rows in view; a
// variable-height list (state owned by the caller) measures items on demand, keeps the heights of
// unchanged items across splices, and anchors its scroll position to an item so that measuring
// items above does not move what is shown. Offsets are negative when scrolled down, as everywhere
// in the layer (views show -offset). The handles are shared: element state keeps them, so the
// offsets persist across frames.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orv_gui {

// Top and Bottom leave a row already in view where it is; Pin puts the row at the top whatever.
enum class ScrollStrategy : uint8_t { Top = 0, Center = 1, Bottom = 2, Pin = 3 };

// --- uniform list ---

struct UniformListLayout;
class UniformListScrollHandle;
UniformListLayout layout_uniform_list(const UniformListScrollHandle& handle, size_t count, float row_height,
                                      float viewport_height);

class UniformListScrollHandle {
 public:
  UniformListScrollHandle() : s_(std::make_shared<State>()) {}
  float offset() const { return s_->offset; }
  void set_offset(float y);
  // Brings `row` into view at the next layout, placed by `strategy`; a row already fully in view
  // does not move for the Top and Bottom strategies, and goes to the top for Pin.
  void scroll_to_item(size_t row, ScrollStrategy strategy = ScrollStrategy::Top);
  float viewport_height() const { return s_->viewport_height; }
  // Two handles are equal when they scroll the same list.
  bool operator==(const UniformListScrollHandle& o) const { return s_ == o.s_; }

 private:
  friend UniformListLayout layout_uniform_list(const UniformListScrollHandle&, size_t, float, float);
  struct State {
    float offset = 0;
    float viewport_height = 0;
    std::optional<std::pair<size_t, ScrollStrategy>> pending;
  };
  std::shared_ptr<State> s_;
};

struct UniformListLayout {
  size_t first = 0;  // rows [first, last) are in view, partly or whole
  size_t last = 0;
  float row_height = 0;
  float offset = 0;  // the clamped offset the rows were placed at
  float content_height = 0;
  // Row `i` in a viewport whose top-left corner is `origin`.
  Bounds row_bounds(size_t i, Point origin, float width) const {
    return Bounds{{origin.x, origin.y + offset + float(i) * row_height}, {width, row_height}};
  }
};

// Places `count` rows of `row_height` px in a viewport `viewport_height` px tall at the handle's
// offset, after clamping it and applying a pending scroll-to.
UniformListLayout layout_uniform_list(const UniformListScrollHandle& handle, size_t count, float row_height,
                                      float viewport_height);

// --- variable-height list ---

struct ListOffset {
  size_t item = 0;
  float offset_in_item = 0;  // px below the item's top
  bool operator==(const ListOffset&) const = default;
};

class ListState {
 public:
  // `overdraw` px are laid out beyond the visible area on both sides; unmeasured items count as
  // `estimated_height` until measured.
  ListState(size_t count, float overdraw, float estimated_height = 24);

  size_t item_count() const { return heights_.size(); }
  // Replaces items [start, end) by `count` new, unmeasured ones; other items keep their heights.
  void splice(size_t start, size_t end, size_t count);
  // The given items are measured again at the next layout.
  void remeasure(std::span<const size_t> items);
  void remeasure_all();

  void scroll_by(float distance);  // positive: down
  void scroll_to(ListOffset position);
  // Puts the last item's bottom at the viewport's bottom, and keeps it there while items are
  // measured or spliced, until the list is scrolled again.
  void scroll_to_end();
  bool held_at_end() const { return at_end_; }
  ListOffset logical_scroll_top() const { return top_; }
  // The item top's distance from the list top, as known now.
  float item_top(size_t item) const;
  float content_height() const;

  struct Placed {
    size_t index;
    Bounds bounds;
  };
  // Lays the items out in `viewport`: measures the unmeasured ones in and around view through
  // `measure(index, width)` and gives those with their bounds, top to bottom.
  const std::vector<Placed>& layout(Bounds viewport, const std::function<float(size_t, float)>& measure);
  // From the last layout.
  std::optional<Bounds> item_bounds(size_t item) const;
  Bounds viewport_bounds() const { return viewport_; }
  size_t measured_count() const { return measured_count_; }

 private:
  void rebuild();
  void add(size_t i, float delta);
  float prefix(size_t end) const;  // heights of items [0, end)
  ListOffset find(float y) const;
  void set_height(size_t i, float h);
  float clamp_top(float y) const;

  std::vector<float> heights_;
  std::vector<uint8_t> measured_;
  std::vector<float> tree_;  // Fenwick tree over heights_
  size_t measured_count_ = 0;
  float overdraw_;
  float estimate_;
  float width_ = -1;
  ListOffset top_;
  bool at_end_ = false;
  Bounds viewport_;
  std::vector<Placed> placed_;
};

}  // namespace orv_gui
