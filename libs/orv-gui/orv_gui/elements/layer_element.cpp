#include <orv_gui/elements/layer_element.hpp>

#include <orv_gui/scene/scene.hpp>

namespace orv_gui {
namespace {

// The queue of the layered root whose phase is running (elements run on the foreground only).
DeferredQueue* g_queue = nullptr;

// Runs f with the ids of `path` past the current path pushed again, so that a deferred child
// prepaints and paints under its own id path.
template <typename F>
void with_path(ElementContext& cx, const ElementPath& path, size_t from, F&& f) {
  if (from >= path.ids.size()) {
    f();
    return;
  }
  cx.with_id(path.ids[from], [&] { with_path(cx, path, from + 1, f); });
}

bool starts_with(const ElementPath& path, const ElementPath& prefix) {
  if (prefix.ids.size() > path.ids.size()) return false;
  for (size_t i = 0; i < prefix.ids.size(); ++i)
    if (!(path.ids[i] == prefix.ids[i])) return false;
  return true;
}

// A deferred step: the child's phase under the captured path, inside its layer when painting.
DeferredDraw make_draw(Deferred& d, uint32_t priority, const std::string& layer, ElementContext& cx,
                       std::function<void()> phase) {
  DeferredDraw draw;
  draw.priority = priority;
  draw.layer = layer;
  draw.owner = cx.path_debug();
  ElementPath captured = cx.path();
  (void)d;
  draw.draw = [&cx, captured, phase = std::move(phase)](const DeferredDraw&) {
    ElementPath here = cx.path();
    size_t from = starts_with(captured, here) ? here.ids.size() : captured.ids.size();
    with_path(cx, captured, from, phase);
  };
  return draw;
}

}  // namespace

LayoutId Deferred::request_layout(ElementContext& cx) {
  LayoutId child = child_.request_layout(cx);
  if (in_flow_) {
    layout_ = child;
    return child;
  }
  Style style;
  style.position = Position::Absolute;
  style.inset = Edges<Length>{px(0), auto_length(), auto_length(), px(0)};
  std::vector<LayoutId> kids;
  if (child != kNoLayoutNode) kids.push_back(child);
  layout_ = cx.request_layout_node(style, kids);
  return layout_;
}

void Deferred::prepaint(ElementContext& cx) {
  if (!g_queue) {
    child_.prepaint(cx);
    return;
  }
  g_queue->defer(make_draw(*this, priority_, layer_, cx, [this, &cx] { child_.prepaint(cx); }));
}

void Deferred::paint(ElementContext& cx) {
  if (!g_queue) {
    child_.paint(cx);
    return;
  }
  uint32_t priority = priority_;
  g_queue->defer(make_draw(*this, priority_, layer_, cx, [this, &cx, priority] {
    Scene& scene = cx.frame().scene;
    size_t first_record = cx.frame().elements.size();
    scene.push_layer(priority);
    child_.paint(cx);
    scene.pop_layer();
    mark_deferred_records(cx.frame(), first_record, layer_, priority);
  }));
}

void LayeredRoot::prepaint(ElementContext& cx) {
  DeferredQueue queue;
  DeferredQueue* outer = g_queue;
  g_queue = &queue;
  content_.prepaint(cx);
  queue.draw_all();
  g_queue = outer;
}

void LayeredRoot::paint(ElementContext& cx) {
  DeferredQueue queue;
  DeferredQueue* outer = g_queue;
  g_queue = &queue;
  content_.paint(cx);
  facts_ = queue.draw_all();
  g_queue = outer;
}

}  // namespace orv_gui
