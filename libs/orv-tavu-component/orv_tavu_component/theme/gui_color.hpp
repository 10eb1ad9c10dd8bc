// The shadow layers the kit draws under raised boxes: vertical offset and blur in px, and the
// opacity of the palette's shadow colour.
#pragma once

#include <orv_tavu_component/theme/color.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_gui/style/style.hpp>

#include <span>
#include <vector>

namespace orv_tavu_component::theme {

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
                   to_gui(Hsla{shadow.h, shadow.s, shadow.l, shadow.a * l.alpha})});
  return out;
}

}  // namespace orv_tavu_component::theme
