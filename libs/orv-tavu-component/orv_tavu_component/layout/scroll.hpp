// The kit's scrolling container: `ScrollArea` clips its children, scrolls them with the wheel (the
// wheel stops at an area whose content overflows on the wheel's axis, even at its end) and shows
// thin overlay bars that appear on movement, stay 0.9 s and fade over 320 ms, or stay while the
// pointer is over the area. `Scrollbar` is one bar, over an area or a virtualised list: its thumb
// follows drags, its track never pages. A `ScrollStop` brings itself into view when it gains the
// keyboard focus.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/style/style.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_tavu_component::layout::scroll {

inline constexpr std::string_view log_target = "orv_tavu_component::layout::scroll";

// Timing of the bars.
inline constexpr orv_gui::Duration bar_hold = std::chrono::milliseconds(900);
inline constexpr orv_gui::Duration bar_fade = std::chrono::milliseconds(320);
inline constexpr orv_gui::Duration reduced_bar_fade = std::chrono::milliseconds(1);

// Sizes of the bars, in rem so they follow the window's rem size.
inline constexpr float track_rem = 0.75f;
inline constexpr float track_padding_rem = 0.1875f;
inline constexpr float thumb_rem = 0.375f;
inline constexpr float min_thumb_rem = 1.5f;

enum class Axis : std::uint8_t { Vertical = 0, Horizontal = 1 };

// What an area remembers between frames to fade its bars: an entity kept under the area's id,
// which the pointer's enter and leave update.
struct Activity {
  std::optional<orv_gui::Instant> last_activity;
  orv_gui::Point last_offset;
  bool engaged = false;  // the pointer is over the area
};

// The bars' opacity `now`: 1 while engaged; else 0 before any movement, 1 during the hold after
// the last one, then falling linearly to 0 over the fade.
float bar_opacity(const Activity& a, orv_gui::Instant now, bool reduce_motion);

// Where a bar's thumb lies along its track, in px from the track's start.
struct ThumbGeometry {
  float length = 0;
  float start = 0;
};
// None when there is nothing to scroll or the thumb would fill the track.
std::optional<ThumbGeometry> thumb_geometry(float viewport, float overflow, float offset, float rem_px);

// Moves the handle just enough along `axis` that `child` (window coordinates) is in view; a child
// longer than the viewport is aligned at its start. True when the offset changed.
bool scroll_into_view(orv_gui::ScrollHandle& handle, orv_gui::Bounds child, Axis axis);

// What a bar scrolls: a scroll area's handle, or the state of a virtualised list, which scrolls
// vertically only. Offsets are negative when scrolled down, as everywhere in the layer.
class ScrollTarget {
 public:
  ScrollTarget(orv_gui::ScrollHandle handle) : target_(std::move(handle)) {}
  ScrollTarget(std::shared_ptr<orv_gui::ListState> list) : target_(std::move(list)) {}
  // A list of rows of one height, `content_height` px in all.
  ScrollTarget(orv_gui::UniformListScrollHandle rows, float content_height) : target_(Rows{std::move(rows), content_height}) {}

  float viewport(Axis axis) const;
  // The largest scroll distance.
  float overflow(Axis axis) const;
  float offset(Axis axis) const;
  void set_offset(Axis axis, float offset);
  // The scroll handle, when the target is one.
  const orv_gui::ScrollHandle* handle() const { return std::get_if<orv_gui::ScrollHandle>(&target_); }
  bool operator==(const ScrollTarget& o) const { return target_ == o.target_; }

 private:
  struct Rows {
    orv_gui::UniformListScrollHandle handle;
    float content_height = 0;
    bool operator==(const Rows& o) const { return handle == o.handle; }
  };
  std::variant<orv_gui::ScrollHandle, std::shared_ptr<orv_gui::ListState>, Rows> target_;
};

// What a thumb's drag carries: the bar's target and axis, and where the drag took the thumb.
struct ScrollbarDrag {
  ScrollTarget target;
  Axis axis = Axis::Vertical;
  std::optional<float> grab;  // the pointer along the track at the drag's first move
  float thumb_start_at_grab = 0;
};

class Scrollbar : public primitives::Composed {
 public:
  // `area_id` is the scroll area's id; the bar's is its child "scrollbar-y" or "scrollbar-x".
  Scrollbar(const orv_gui::ElementId& area_id, ScrollTarget target, Axis axis, float opacity);

  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  ScrollTarget target_;
  Axis axis_;
  float opacity_;
};

// The bars' opacity for the area `id` whose content stands at `offset` now: a movement since the
// last frame restarts the hold, and a fading bar asks for the next frame. `engaged`: the pointer
// is over the area.
float area_bar_opacity(orv_gui::ElementContext& cx, const orv_gui::ElementId& id, orv_gui::Point offset, bool engaged);

// The fading vertical bar of content that scrolls by other means than a scroll area (a
// virtualised list): an overlay the size of its parent, which the owner positions relatively and
// puts last, so the bar lies over the content's right edge.
class ListScrollbar : public primitives::Composed {
 public:
  ListScrollbar(orv_gui::ElementId id, std::shared_ptr<orv_gui::ListState> list) : id_(std::move(id)), list_(std::move(list)) {}
  // The pointer is over the content: the bar stays in full view.
  ListScrollbar&& engaged(bool on) && {
    engaged_ = on;
    return std::move(*this);
  }

  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<orv_gui::ListState> list_;
  bool engaged_ = false;
};

// Content that its owner scrolls itself (a menu's rows, a tree's or a list's virtualised rows)
// gets the kit's bars this way: `box` is made the positioned parent of a fading vertical bar over
// its right edge, and with `shadows` (a scroll handle only) of the edge shadows. The pointer over
// `box` keeps the bar in full view, as over a scroll area; `id` keys the bar's activity. `box`
// must not need a hover-change listener of its own.
orv_gui::Div with_vertical_bar(orv_gui::ElementContext& cx, orv_gui::Div box, const orv_gui::ElementId& id,
                               ScrollTarget target, bool shadows = false);

class ScrollArea : public primitives::Composed {
 public:
  explicit ScrollArea(orv_gui::ElementId id) : id_(std::move(id)) {}

  // The owner's handle; without one the area keeps its own under its id.
  ScrollArea&& handle(orv_gui::ScrollHandle h) && {
    handle_ = std::move(h);
    return std::move(*this);
  }
  // Only the vertical axis scrolls, and the content is a column.
  ScrollArea&& vertical_only(bool on = true) && {
    vertical_only_ = on;
    return std::move(*this);
  }
  // Edge shadows where more content lies beyond the top or the bottom.
  ScrollArea&& shadows(bool on = true) && {
    shadows_ = on;
    return std::move(*this);
  }
  // The outer box's own style (its size, mostly).
  template <typename F>
  ScrollArea&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }
  ScrollArea&& child(orv_gui::AnyElement e) && {
    if (!e.is_empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }
  ScrollArea&& children(std::vector<orv_gui::AnyElement> list) && {
    for (auto& e : list)
      if (!e.is_empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }

  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::optional<orv_gui::ScrollHandle> handle_;
  bool vertical_only_ = false;
  bool shadows_ = false;
  orv_gui::StyleRefinement style_;
  std::vector<orv_gui::AnyElement> children_;
};

// A child of a scroll area that scrolls itself into view on its axis when it gains the focus.
class ScrollStop : public orv_gui::Element {
 public:
  ScrollStop(orv_gui::ElementId id, orv_gui::ScrollHandle handle, orv_gui::FocusHandle focus, Axis axis = Axis::Vertical)
      : id_(std::move(id)), handle_(std::move(handle)), focus_(std::move(focus)), axis_(axis) {}
  template <typename F>
  ScrollStop&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }
  ScrollStop&& child(orv_gui::AnyElement e) && {
    if (!e.is_empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::ElementId id_;
  orv_gui::ScrollHandle handle_;
  orv_gui::FocusHandle focus_;
  Axis axis_;
  orv_gui::StyleRefinement style_;
  std::vector<orv_gui::AnyElement> children_;
  orv_gui::AnyElement built_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

}  // namespace orv_tavu_component::layout::scroll
