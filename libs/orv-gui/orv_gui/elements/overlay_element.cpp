/*
 * Lays the child out inside an absolute node whose inset turns a window position into one relative
 * to the parent. request_layout computes the inset from the facts kept under the id and leaves it
 * in offset_; prepaint needs that same offset_ to recover the parent's real origin from the
 * bounds, so it has to come second.
 */
#include <orv_gui/elements/overlay_element.hpp>

#include <orv_gui/window/window.hpp>

namespace orv_gui {

LayoutId Anchored::request_layout(ElementContext& cx) {
  return cx.with_id(id_, [&] {
    Kept& kept = cx.element_state<Kept>("anchored", StateLifetime::Frame, [] { return Kept{}; });
    Bounds want = anchored_bounds(anchor_, corner_, kept.size, cx.frame().viewport, fit_, margin_);
    offset_ = {want.origin.x - kept.parent_origin.x, want.origin.y - kept.parent_origin.y};
    child_layout_ = child_.request_layout(cx);
    Style style;
    style.position = Position::Absolute;
    style.inset = Edges<Length>{px(offset_.y), auto_length(), auto_length(), px(offset_.x)};
    std::vector<LayoutId> kids;
    if (child_layout_ != kNoLayoutNode) kids.push_back(child_layout_);
    layout_ = cx.request_layout_node(style, kids);
    return layout_;
  });
}

void Anchored::prepaint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    Kept& kept = cx.element_state<Kept>("anchored", StateLifetime::Frame, [] { return Kept{}; });
    // Taking the inset off the origin found leaves the parent's: a box at 270 with an inset of 150
    // means a parent at 120.
    Kept found{{b.origin.x - offset_.x, b.origin.y - offset_.y}, b.size};
    // Unchanged facts ask for nothing, so the extra frames end once origin and size repeat.
    if (found.parent_origin != kept.parent_origin || found.size != kept.size) {
      kept = found;
      cx.window().request_animation_frame();  // placed with last frame's facts: settle next frame
    }
    child_.prepaint(cx);
  });
}

void Anchored::paint(ElementContext& cx) {
  cx.with_id(id_, [&] { child_.paint(cx); });
}

}  // namespace orv_gui
