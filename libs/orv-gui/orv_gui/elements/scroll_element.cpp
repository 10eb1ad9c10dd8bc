/*
 * Builds two nested nodes: a wrapper with the caller's style that clips, and a content node
 * holding the children, shifted by the handle's offset. request_layout reads the offset, prepaint
 * reports the measured bounds back to the handle and registers the wheel listener, and paint draws
 * under the same box. The handle's state is shared between all three and the listener, so a wheel
 * turn shows up in the next layout.
 */
#include <orv_gui/elements/scroll_element.hpp>

#include <orv_gui/scene/scene.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_gui {

namespace {

// The handle is captured by value, but copies share one state, so the listener moves the offset
// that layout reads.
Listener<ScrollEvent> wheel_listener(ScrollHandle h, float line_height) {
  // Bubble phase: the innermost container under the pointer hears the wheel first.
  return [h, line_height](const ScrollEvent& e, EventContext& c) mutable {
    if (c.phase != Phase::Bubble) return;
    Point d = wheel_scroll_delta(e, line_height);
    // A redraw is asked for only when the offset moved. At the end of overflowing content nothing
    // moves, yet the event still stops below.
    if (h.scroll_by(d) && c.window) c.window->refresh();
    if (wheel_stops_here(d, h.overflows_x(), h.overflows_y())) c.stop_propagation();
  };
}

}  // namespace

LayoutId ScrollArea::request_layout(ElementContext& cx) {
  return cx.with_id(id_, [&] {
    if (!handle_) handle_ = cx.element_state<ScrollHandle>("scroll", StateLifetime::Frame, [] { return ScrollHandle(); });
    Style outer;
    outer.refine(style_);
    outer.overflow_x = axes_.x ? Overflow::Scroll : Overflow::Hidden;
    outer.overflow_y = axes_.y ? Overflow::Scroll : Overflow::Hidden;
    child_layouts_.clear();
    for (AnyElement& c : children_) {
      LayoutId l = c.request_layout(cx);
      if (l != kNoLayoutNode) child_layouts_.push_back(l);
    }
    // The content keeps its own size on the scrolling axes and moves by the offset.
    Point o = handle_->offset();
    Style content;
    content.flex_direction = outer.flex_direction;
    // Without this, flex layout could shrink the content to the box, leaving no overflow to
    // scroll.
    content.flex_shrink = 0;
    content.column_gap = outer.column_gap;
    content.row_gap = outer.row_gap;
    content.position = Position::Relative;
    // Offsets are negative when scrolled: an o.y of -40 puts the content 40 px above the box's
    // top.
    content.inset = Edges<Length>{px(o.y), auto_length(), auto_length(), px(o.x)};
    if (!axes_.x) content.width = full();
    // Stretched across the box, the content would be cut to the viewport on a scrolling cross axis.
    if (outer.flex_direction == FlexDirection::Column ? axes_.x : axes_.y) content.align_self = AlignSelf::Start;
    content_ = cx.request_layout_node(content, child_layouts_);
    Style wrapper = outer;
    // The gaps belong between the children, which now sit in the content node; the wrapper has
    // just one child.
    wrapper.column_gap = px(0);
    wrapper.row_gap = px(0);
    LayoutId kids[] = {content_};
    layout_ = cx.request_layout_node(wrapper, kids);
    return layout_;
  });
}

void ScrollArea::prepaint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    Bounds c = cx.bounds(content_);
    std::vector<Bounds> children;
    // These bounds already include the offset in force, as set_layout expects. Children without a
    // layout node are absent, so scroll_to_child counts only those that have one.
    for (LayoutId l : child_layouts_) children.push_back(cx.bounds(l));
    handle_->set_layout(b, c.size, std::move(children), axes_);
    uint32_t hitbox = cx.insert_hitbox(b, std::nullopt);
    DispatchTree::Node input;
    input.mouse.push_back({MouseWhere::Over, {}, {}, {}, wheel_listener(*handle_, cx.line_height())});
    cx.add_listeners(std::move(input), hitbox);
    // Pushed after the container's own hitbox and popped after the last child, so it covers just
    // the children's prepaint.
    cx.push_clip(b);
    for (AnyElement& ch : children_) ch.prepaint(cx);
    cx.pop_clip();
  });
}

void ScrollArea::paint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    Scene& scene = cx.frame().scene;
    // The scene keeps its own clip, so the one from prepaint has to be repeated for drawing.
    scene.push_clip(b);
    for (AnyElement& ch : children_) ch.paint(cx);
    scene.pop_clip();
  });
}

}  // namespace orv_gui
