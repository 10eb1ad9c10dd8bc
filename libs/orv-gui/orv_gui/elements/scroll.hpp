// The scroll handle of a scroll container: offsets per axis (negative when scrolled, like the
// lists'), clamped to the overflow the last layout measured, the viewport and the children's
// bounds for bringing one into view. Copies share one state, which element state keeps so the
// offsets persist across frames.
#pragma once

#include <orv_gui/input/input_events.hpp>
#include <orv_gui/layout/layout_geometry.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace orv_gui {

struct ScrollAxes {
  bool x = false;
  bool y = true;
};

class ScrollHandle {
 public:
  ScrollHandle() : s_(std::make_shared<State>()) {}

  Point offset() const { return s_->offset; }
  void set_offset(Point p);
  // How far the content overflows the viewport (the largest -offset).
  Size max_offset() const;
  Bounds viewport_bounds() const { return s_->viewport; }
  std::optional<Bounds> child_bounds(size_t i) const;
  // Scrolls just enough that child `i` is in view (its top-left edge first when it is larger).
  void scroll_to_child(size_t i);
  // A wheel or drag movement in px (positive: towards the end) on the scrolling axes; true when
  // the offset changed, false at an edge or on an axis that does not scroll.
  bool scroll_by(Point delta);
  // Whether the content overflows the viewport on an axis the container scrolls.
  bool overflows_x() const { return s_->axes.x && max_offset().width > 0; }
  bool overflows_y() const { return s_->axes.y && max_offset().height > 0; }

  // Written by the container at layout: its viewport, the content's size, its children's bounds in
  // window coordinates at the offset in force, and the axes it scrolls.
  void set_layout(Bounds viewport, Size content, std::vector<Bounds> children, ScrollAxes axes);

  bool operator==(const ScrollHandle& o) const { return s_ == o.s_; }

 private:
  struct State {
    Point offset;
    Bounds viewport;
    Size content;
    std::vector<Bounds> children;
    ScrollAxes axes;
  };
  Point clamp(Point p) const;
  std::shared_ptr<State> s_;
};

// A wheel event's movement in px, positive towards the content's end (the wheel turned towards
// the user, or a swipe up); a delta in lines counts `line_height` px a line.
Point wheel_scroll_delta(const ScrollEvent& e, float line_height);

// The rule of every scrolling element's wheel listener: the wheel stops at a container whose
// content overflows on the axis the wheel moves along (checked vertically first), even when it is
// at its end; over one whose content fits it goes on to the containers around it.
bool wheel_stops_here(Point delta, bool overflows_x, bool overflows_y);

}  // namespace orv_gui
