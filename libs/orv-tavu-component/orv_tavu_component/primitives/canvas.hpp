// `Canvas`: a leaf of a given style whose picture a callback paints straight into the frame's
// scene, with the bounds the layout gave it.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_gui/style/style.hpp>

#include <functional>

namespace orv_tavu_component::primitives {

class Canvas : public orv_gui::Element {
 public:
  using PaintFn = std::function<void(orv_gui::Bounds, orv_gui::Scene&)>;
  explicit Canvas(PaintFn paint) : paint_(std::move(paint)) {}

  template <typename F>
  Canvas&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    orv_gui::Style style;
    style.refine(style_);
    layout_ = cx.request_layout_node(style, {});
    return layout_;
  }
  void paint(orv_gui::ElementContext& cx) override {
    if (paint_ && !cx.painting_hidden) paint_(cx.bounds(layout_), cx.frame().scene);
  }

 private:
  PaintFn paint_;
  orv_gui::StyleRefinement style_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

// A canvas filling its parent.
inline Canvas filling_canvas(Canvas::PaintFn paint) {
  return Canvas(std::move(paint)).with_style([](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::full();
    s.height = orv_gui::full();
  });
}

}  // namespace orv_tavu_component::primitives
