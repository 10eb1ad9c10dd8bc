#include <orv_gui/elements/scroll.hpp>

#include <algorithm>

namespace orv_gui {

Size ScrollHandle::max_offset() const {
  return {std::max(0.0f, s_->content.width - s_->viewport.size.width),
          std::max(0.0f, s_->content.height - s_->viewport.size.height)};
}

Point ScrollHandle::clamp(Point p) const {
  Size m = max_offset();
  return {s_->axes.x ? std::clamp(p.x, -m.width, 0.0f) : 0.0f, s_->axes.y ? std::clamp(p.y, -m.height, 0.0f) : 0.0f};
}

void ScrollHandle::set_offset(Point p) { s_->offset = clamp(p); }

std::optional<Bounds> ScrollHandle::child_bounds(size_t i) const {
  if (i >= s_->children.size()) return std::nullopt;
  return s_->children[i];
}

void ScrollHandle::scroll_to_child(size_t i) {
  auto b = child_bounds(i);
  if (!b) return;
  const Bounds& v = s_->viewport;
  Point o = s_->offset;
  auto fit = [](float start, float end, float view_start, float view_end) {
    if (start < view_start) return view_start - start;  // positive: content moves down/right
    if (end > view_end) return std::max(view_end - end, view_start - start);
    return 0.0f;
  };
  o.x += fit(b->left(), b->right(), v.left(), v.right());
  o.y += fit(b->top(), b->bottom(), v.top(), v.bottom());
  Point moved = clamp(o);
  // The children's bounds move with the offset, so a second call finds the child in view.
  Point d{moved.x - s_->offset.x, moved.y - s_->offset.y};
  for (auto& c : s_->children) c.origin = {c.origin.x + d.x, c.origin.y + d.y};
  s_->offset = moved;
}

bool ScrollHandle::scroll_by(Point delta) {
  Point before = s_->offset;
  s_->offset = clamp({before.x - delta.x, before.y - delta.y});
  return s_->offset != before;
}

void ScrollHandle::set_layout(Bounds viewport, Size content, std::vector<Bounds> children, ScrollAxes axes) {
  s_->viewport = viewport;
  s_->content = content;
  s_->children = std::move(children);
  s_->axes = axes;
  // Content that shrank pulls the offset back inside it.
  s_->offset = clamp(s_->offset);
}

Point wheel_scroll_delta(const ScrollEvent& e, float line_height) {
  float k = e.in_lines ? line_height : 1.0f;
  // The platform reports a turn away from the user as positive: back towards the start.
  return {-e.dx * k, -e.dy * k};
}

bool wheel_stops_here(Point delta, bool overflows_x, bool overflows_y) {
  if (delta.y != 0 && overflows_y) return true;
  return delta.x != 0 && overflows_x;
}

}  // namespace orv_gui
