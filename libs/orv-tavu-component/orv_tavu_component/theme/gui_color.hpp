// The theme's colours as the UI framework's style takes them, and the shadow layers the kit
// draws under raised boxes (vertical offset and blur in px, opacity of the palette's shadow).
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/style/style.hpp>

#include <span>
#include <vector>

namespace orv_tavu_component::theme {

inline orv_gui::Hsla gui(const Hsla& c) { return {c.h, c.s, c.l, c.a}; }

struct ShadowLayer {
  float offset_y = 0;
  float blur = 0;
  float alpha = 0;
};

// Each layer below the box, with no horizontal offset and no spread, in `shadow` with its alpha
// multiplied by the layer's.
inline std::vector<orv_gui::BoxShadow> box_shadows(std::span<const ShadowLayer> layers, const Hsla& shadow) {
  std::vector<orv_gui::BoxShadow> out;
  for (const ShadowLayer& l : layers)
    out.push_back({orv_gui::px(0), orv_gui::px(l.offset_y), orv_gui::px(l.blur), orv_gui::px(0),
                   gui(Hsla{shadow.h, shadow.s, shadow.l, shadow.a * l.alpha})});
  return out;
}

}  // namespace orv_tavu_component::theme
