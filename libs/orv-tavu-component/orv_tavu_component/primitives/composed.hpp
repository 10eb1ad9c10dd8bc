// `Composed`: an element that builds its tree from its fields once per frame and lays out,
// prepaints and paints that tree: the shape of every control that is made of plainer elements.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

namespace orv_tavu_component::primitives {

class Composed : public orv_gui::Element {
 public:
  // A frame may lay an element out more than once; the tree is built the first time.
  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) final {
    if (built_.is_empty()) built_ = compose(cx);
    return built_.request_layout(cx);
  }
  void prepaint(orv_gui::ElementContext& cx) final { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) final { built_.paint(cx); }

 protected:
  // The tree of this frame; the fields may be moved into it.
  virtual orv_gui::AnyElement compose(orv_gui::ElementContext& cx) = 0;

 private:
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::primitives
