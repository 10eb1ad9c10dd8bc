// Drawing above the rest of a window without taking part in its layout. `Raised` wraps one
// element so it is drawn after the normal content (the framework's deferred drawing, at its
// origin and priority); `Layer` wraps a region and collects the raised elements inside it, so they
// are drawn at the end of that region, sorted stably by priority, instead of at the end of the
// window. A raised element outside any layer keeps its layout slot; inside one it takes no room.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orv_tavu_component::primitives {

class Raised : public orv_gui::Element {
 public:
  Raised(orv_gui::ElementId id, orv_gui::AnyElement child) : id_(std::move(id)), child_(std::move(child)) {}
  Raised&& priority(std::uint32_t p) && {
    priority_ = p;
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  orv_gui::AnyElement child_;
  std::uint32_t priority_ = 0;
  bool nested_ = false;
  bool laid_out_ = false;
  bool prepainted_ = false;
  orv_gui::AnyElement deferred_;  // the framework's deferred element, outside any layer
};

class Layer : public orv_gui::Element {
 public:
  explicit Layer(orv_gui::AnyElement child) : child_(std::move(child)) {}
  // A named layer ("toasts", "palette"): what it raises is recorded in the frame under that name,
  // as the framework records its own deferred layers.
  Layer(std::string name, orv_gui::AnyElement child) : name_(std::move(name)), child_(std::move(child)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

  // A raised element inside the layer, as prepaint collected it.
  struct Collected {
    orv_gui::AnyElement* child;
    orv_gui::ElementPath path;
    std::uint32_t priority;
  };

 private:
  std::string name_;
  orv_gui::AnyElement child_;
  std::vector<Collected> collected_;
};

}  // namespace orv_tavu_component::primitives
