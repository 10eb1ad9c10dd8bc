// The scroll container: children in a clipped box, moved by the scroll handle's offset on the
// axes it scrolls. The handle is element state under the container's id (or the one the caller
// tracks), so the offset persists; each frame tells it the viewport, the content's size and the
// children's bounds, which clamp the offset and serve scroll_to_child. The wheel over it scrolls
// it (lines at the line height of its text style) and stops there when its content overflows on
// the wheel's axis, even at its end; over content that fits it goes on to the containers around.
#pragma once

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/style/style.hpp>

#include <optional>
#include <vector>

namespace orv_gui {

class ScrollArea : public Element {
 public:
  ScrollArea(ElementId id, ScrollAxes axes) : id_(std::move(id)), axes_(axes) {}

  ScrollArea&& track_scroll(ScrollHandle h) && {
    handle_ = std::move(h);
    return std::move(*this);
  }
  template <typename F>
  ScrollArea&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }
  ScrollArea&& child(AnyElement e) && {
    children_.push_back(std::move(e));
    return std::move(*this);
  }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  ElementId id_;
  ScrollAxes axes_;
  std::optional<ScrollHandle> handle_;
  StyleRefinement style_;
  std::vector<AnyElement> children_;
  std::vector<LayoutId> child_layouts_;
  LayoutId layout_ = kNoLayoutNode;
  LayoutId content_ = kNoLayoutNode;
};

inline ScrollArea scroll_area(ElementId id, ScrollAxes axes = {}) { return ScrollArea(std::move(id), axes); }

}  // namespace orv_gui
