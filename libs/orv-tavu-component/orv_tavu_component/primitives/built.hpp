// An element built when it lays out, with the element context at hand: the way a component
// reaches element state (a takeover, a slide, a change counter) while it draws.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <functional>

namespace orv_tavu_component::primitives {

class Built : public orv_gui::Element {
 public:
  explicit Built(std::function<orv_gui::AnyElement(orv_gui::ElementContext&)> build) : build_(std::move(build)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    built_ = build_(cx);
    return built_.request_layout(cx);
  }
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  std::function<orv_gui::AnyElement(orv_gui::ElementContext&)> build_;
  orv_gui::AnyElement built_;
};

inline Built built(std::function<orv_gui::AnyElement(orv_gui::ElementContext&)> build) {
  return Built(std::move(build));
}

}  // namespace orv_tavu_component::primitives
