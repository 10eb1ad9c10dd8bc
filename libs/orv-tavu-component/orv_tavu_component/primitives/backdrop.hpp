// The scrim behind modal overlays: it fills the window in the theme's backdrop colour, fades in
// over 200 ms each time it is shown, runs its dismiss callback on a left press on the scrim itself
// (not on the content), and holds the overlay's content in front of it, centred by default. It
// is drawn raised, under the id (backdrop id, "raised").
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::primitives {

using DismissFn = std::function<void(orv_gui::Window&, orv_gui::App&)>;

class Backdrop : public orv_gui::Element {
 public:
  explicit Backdrop(orv_gui::ElementId id) : id_(std::move(id)) {}

  Backdrop&& on_dismiss(std::shared_ptr<DismissFn> f) && {
    dismiss_ = std::move(f);
    return std::move(*this);
  }
  // A dialog's close callback; a dialog that does not close on the scrim passes false.
  Backdrop&& on_dismiss(DismissFn close, bool dismiss_on_scrim) && {
    if (dismiss_on_scrim) dismiss_ = std::make_shared<DismissFn>(std::move(close));
    else dismiss_.reset();
    return std::move(*this);
  }
  Backdrop&& child(orv_gui::AnyElement e) && {
    children_.push_back(std::move(e));
    return std::move(*this);
  }
  // 0 centred; 1 top left, 2 top right, 3 bottom left, 4 bottom right.
  Backdrop&& placement(std::uint8_t p) && {
    placement_ = p;
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<DismissFn> dismiss_;
  std::vector<orv_gui::AnyElement> children_;
  std::uint8_t placement_ = 0;
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::primitives
