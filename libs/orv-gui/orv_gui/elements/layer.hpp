// Deferred drawing: children put aside while the normal content is laid out and painted, drawn
// afterwards at their origin, by unsigned priority (higher later, equal ones in registration
// order), each in a named layer ("toasts", "palette") when the kit gives one. Drawing them after
// everything else puts their hitboxes last in paint order, so hit testing (the reverse) meets
// them before the content under them. They take no room in the layout of their parent.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv_gui {

struct DeferredDraw {
  uint32_t priority = 0;
  std::string layer;  // empty: unnamed
  Point origin;       // where the child stood in the normal layout
  std::string owner;  // the id path of the element that deferred it
  std::function<void(const DeferredDraw&)> draw;
};

// What the inspection dump says of a frame's deferred layers, in paint order.
struct LayerFact {
  std::string layer;
  std::string owner;
  uint32_t priority = 0;
  uint32_t paint_order = 0;  // 0 for the first deferred draw of the frame
};

class DeferredQueue {
 public:
  void defer(DeferredDraw d);
  size_t size() const { return queue_.size(); }
  // Draws every deferred child in paint order; what a draw defers in turn (nested raised
  // content) joins the same ordering. Returns the facts of the draws made, and empties the queue.
  std::vector<LayerFact> draw_all();
  // True when a deferred draw of `layer` is queued.
  bool has_layer(std::string_view layer) const;

 private:
  std::vector<DeferredDraw> queue_;
  uint64_t seq_ = 0;
  std::vector<uint64_t> seqs_;
};

}  // namespace orv_gui
