// The library's two easing curves, fractions of 0..1 in and out; the theme fade and the kit's
// motion components share them.
#pragma once

namespace orv_tavu_component::theme {

// 4t³ below one half, 1 - (2 - 2t)³ / 2 above: slow start, slow end.
inline float ease_in_out_cubic(float t) {
  if (t < 0.5f) return 4.0f * t * t * t;
  float u = 2.0f - 2.0f * t;
  return 1.0f - u * u * u / 2.0f;
}

// 1 - (1 - t)³: fast start, slow end.
inline float ease_out_cubic(float t) {
  float u = 1.0f - t;
  return 1.0f - u * u * u;
}

}  // namespace orv_tavu_component::theme
