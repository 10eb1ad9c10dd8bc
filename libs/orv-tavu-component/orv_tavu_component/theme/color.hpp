// The library's colours: HSLA values (hue as a fraction of a turn), their gamma-encoded sRGB
// form, the conversions between the two, and the arithmetic done through sRGB: mixing,
// compositing and the contrast ratio.
#pragma once

#include <cstdint>

namespace orv_tavu_component::theme {

// Hue in 0..1 (a fraction of a full turn); saturation, lightness and alpha in 0..1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 1;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// Gamma-encoded sRGB channels and alpha in 0..1.
struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A packed #rrggbb value with alpha 1, and a packed #rrggbbaa value.
Hsla hsla_from_rgb(std::uint32_t rgb);
Hsla hsla_from_rgba(std::uint32_t rgba);

Rgba to_rgba(const Hsla& c);
Hsla to_hsla(const Rgba& c);

// The colour at fraction t from a to b; a and b come back bit for bit at t <= 0 and t >= 1.
Hsla mix_hsla(const Hsla& a, const Hsla& b, float t);

// The opaque colour that `color` gives laid over `background`; the background's alpha is unused.
Hsla composite_over(const Hsla& color, const Hsla& background);

// The contrast ratio of the two colours' relative luminances, 1 to 21; alpha is ignored.
float contrast_ratio(const Hsla& a, const Hsla& b);

}  // namespace orv_tavu_component::theme
