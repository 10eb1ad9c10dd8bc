// `ResizeBorder`: the outermost element of a window that draws its own decorations. It keeps an
// invisible band around the content (0.625 rem wide) where the pointer shows the resize cursor of
// the edge under it and a left press hands an interactive resize to the window system, and it
// draws the window's rounded, bordered, shadowed frame. Tiled edges (a maximised window counts as
// tiled all round) get no band: a press there belongs to the content. With decorations drawn by
// the window system it is a plain full-size container.
#pragma once

#include <orv_tavu_component/theme/gui_color.hpp>

#include <orv_gui/elements/element.hpp>

#include <array>
#include <string_view>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::shell::frame {

inline constexpr std::string_view log_target = "orv_tavu_component::shell::frame";
inline constexpr float band_rem = 0.625f;
inline constexpr float content_radius_rem = 0.5f;

inline constexpr std::array<theme::ShadowLayer, 2> light_window_shadow{{{2, 4, 0.04f}, {16, 40, 0.14f}}};
inline constexpr std::array<theme::ShadowLayer, 2> dark_window_shadow{{{4, 8, 0.30f}, {20, 48, 0.55f}}};

class ResizeBorder {
 public:
  ResizeBorder&& child(orv_gui::AnyElement e) && {
    if (!e.is_empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }
  // No fill and no shadow under the content; the border and the rounded corners stay.
  ResizeBorder&& transparent(bool on = true) && {
    transparent_ = on;
    return std::move(*this);
  }

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::App& cx) &&;

 private:
  std::vector<orv_gui::AnyElement> children_;
  bool transparent_ = false;
};

}  // namespace orv_tavu_component::shell::frame
