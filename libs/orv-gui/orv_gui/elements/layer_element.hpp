// Deferred elements: a child put aside while the normal content is prepainted and painted, then
// drawn after all of it by the window's layered root, by priority (higher later, equal ones in the
// order met) and in a named layer. Its hitboxes thus come after the content's, so hit testing
// meets an overlay before what lies under it. A deferred child takes no room: it is laid out as an
// absolutely placed box at its parent's origin, unless it is kept in flow. Without a layered root
// around it, it is drawn in place. Its keys and focus still belong to the elements around it where
// it was drawn from (see the dispatch tree's context parents).
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/layer.hpp>

#include <cstdint>
#include <string>

namespace orv_gui {

class Deferred : public Element {
 public:
  Deferred(AnyElement child, uint32_t priority) : child_(std::move(child)), priority_(priority) {}
  Deferred&& layer(std::string name) && {
    layer_ = std::move(name);
    return std::move(*this);
  }
  // Keeps the child's slot in its parent's layout instead of taking no room; only its drawing is
  // put off.
  Deferred&& in_flow() && {
    in_flow_ = true;
    return std::move(*this);
  }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  friend class LayeredRoot;
  AnyElement child_;
  uint32_t priority_;
  std::string layer_;
  bool in_flow_ = false;
  LayoutId layout_ = kNoLayoutNode;
};

// Wraps a window's content: after the content's prepaint and paint it runs those of the deferred
// elements inside, in layer order.
class LayeredRoot : public Element {
 public:
  explicit LayeredRoot(AnyElement content) : content_(std::move(content)) {}

  LayoutId request_layout(ElementContext& cx) override { return content_.request_layout(cx); }
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

  // The deferred draws of the last paint, in paint order (for the inspection of layers).
  const std::vector<LayerFact>& facts() const { return facts_; }

 private:
  AnyElement content_;
  std::vector<LayerFact> facts_;
};

inline Deferred deferred(AnyElement child, uint32_t priority = 0) { return Deferred(std::move(child), priority); }
inline LayeredRoot layered_root(AnyElement content) { return LayeredRoot(std::move(content)); }

}  // namespace orv_gui
