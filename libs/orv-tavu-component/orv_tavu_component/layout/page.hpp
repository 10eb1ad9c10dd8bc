// `AppShell`: the frame of a whole window page in the theme's base colours: a top bar, a middle
// row with a side element and the main column, and a bottom bar. The middle row takes the height
// the bars leave, the main column the width the side element leaves.
#pragma once

#include <orv_gui/elements/element.hpp>

#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::layout::page {

class AppShell {
 public:
  AppShell&& top(orv_gui::AnyElement e) && {
    top_ = std::move(e);
    return std::move(*this);
  }
  AppShell&& side(orv_gui::AnyElement e) && {
    side_ = std::move(e);
    return std::move(*this);
  }
  AppShell&& child(orv_gui::AnyElement e) && {
    if (!e.is_empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }
  AppShell&& bottom(orv_gui::AnyElement e) && {
    bottom_ = std::move(e);
    return std::move(*this);
  }

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::App& cx) &&;

 private:
  orv_gui::AnyElement top_, side_, bottom_;
  std::vector<orv_gui::AnyElement> children_;
};

}  // namespace orv_tavu_component::layout::page
