#include <orv_tavu_component/primitives/layer.hpp>

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/window/frame.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::primitives {
namespace {

// One list per layer being processed, on this thread (elements run on the foreground only).
thread_local std::vector<std::vector<Layer::Collected>> layer_stack;

void push_layer() { layer_stack.emplace_back(); }

std::vector<Layer::Collected> pop_layer() {
  ORV_ASSERT(!layer_stack.empty(), "a layer pops what it pushed");
  std::vector<Layer::Collected> top = std::move(layer_stack.back());
  layer_stack.pop_back();
  return top;
}

bool starts_with(const orv_gui::ElementPath& path, const orv_gui::ElementPath& prefix) {
  return prefix.ids.size() <= path.ids.size() && std::equal(prefix.ids.begin(), prefix.ids.end(), path.ids.begin());
}

// Runs f with the ids of `path` beyond the current path pushed, so a collected child runs its
// phase under its own id path.
template <typename F>
void with_path(orv_gui::ElementContext& cx, const orv_gui::ElementPath& path, std::size_t from, F&& f) {
  if (from >= path.ids.size()) {
    f();
    return;
  }
  cx.with_id(path.ids[from], [&] { with_path(cx, path, from + 1, f); });
}

template <typename F>
void under(orv_gui::ElementContext& cx, const orv_gui::ElementPath& path, F&& f) {
  const orv_gui::ElementPath& here = cx.path();
  with_path(cx, path, starts_with(path, here) ? here.ids.size() : path.ids.size(), f);
}

}  // namespace

orv_gui::LayoutId Raised::request_layout(orv_gui::ElementContext& cx) {
  ORV_ASSERT(!laid_out_, "a raised element lays out once");
  laid_out_ = true;
  nested_ = !layer_stack.empty();
  return cx.with_id(id_, [&] {
    if (!nested_) {
      // Outside a layer the framework draws it after every normal element, in its own slot.
      deferred_ = orv_gui::deferred(std::move(child_), priority_).in_flow();
      return deferred_.request_layout(cx);
    }
    // Inside a layer it takes no room: an absolute box at the parent's origin holds it.
    orv_gui::LayoutId child = child_.request_layout(cx);
    orv_gui::Style s;
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<orv_gui::Length>{orv_gui::px(0), orv_gui::auto_length(), orv_gui::auto_length(),
                                              orv_gui::px(0)};
    std::vector<orv_gui::LayoutId> kids;
    if (child != orv_gui::kNoLayoutNode) kids.push_back(child);
    return cx.request_layout_node(s, kids);
  });
}

void Raised::prepaint(orv_gui::ElementContext& cx) {
  ORV_ASSERT(!prepainted_, "a raised element prepaints once");
  prepainted_ = true;
  cx.with_id(id_, [&] {
    if (!nested_) {
      deferred_.prepaint(cx);
      return;
    }
    ORV_ASSERT(!layer_stack.empty(), "a nested element prepaints in its layer");
    layer_stack.back().push_back(Layer::Collected{&child_, cx.path(), priority_});
  });
}

void Raised::paint(orv_gui::ElementContext& cx) {
  // A nested child is painted by its layer.
  if (!nested_) cx.with_id(id_, [&] { deferred_.paint(cx); });
}

orv_gui::LayoutId Layer::request_layout(orv_gui::ElementContext& cx) {
  push_layer();
  orv_gui::LayoutId id = child_.request_layout(cx);
  pop_layer();
  return id;
}

void Layer::prepaint(orv_gui::ElementContext& cx) {
  push_layer();
  child_.prepaint(cx);
  collected_ = pop_layer();
  std::stable_sort(collected_.begin(), collected_.end(),
                   [](const Collected& a, const Collected& b) { return a.priority < b.priority; });
  for (Collected& c : collected_) under(cx, c.path, [&] { c.child->prepaint(cx); });
}

void Layer::paint(orv_gui::ElementContext& cx) {
  child_.paint(cx);
  for (Collected& c : collected_) {
    const std::size_t first = cx.frame().elements.size();
    under(cx, c.path, [&] { c.child->paint(cx); });
    if (!name_.empty()) orv_gui::mark_deferred_records(cx.frame(), first, name_, c.priority);
  }
}

}  // namespace orv_tavu_component::primitives
