// The base of a component that is an element with setters and makes its tree when it lays out,
// with the element context at hand for its element state; the made tree is then prepainted and
// painted as it is.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

namespace orv_tavu_component::primitives {

class BuiltElement : public orv_gui::Element {
 public:
  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) final {
    built_ = build(cx);
    return built_.request_layout(cx);
  }
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 protected:
  virtual orv_gui::AnyElement build(orv_gui::ElementContext& cx) = 0;

 private:
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::primitives
