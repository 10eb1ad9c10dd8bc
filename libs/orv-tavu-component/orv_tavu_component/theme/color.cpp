/*
 * Converts colours between packed integers, sRGB channels and HSLA, and does the colour arithmetic
 * on top of that. Mixing and compositing go from HSLA to sRGB, work channel by channel and convert
 * back. The contrast ratio goes one step further, to linear light.
 */
#include <orv_tavu_component/theme/color.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::theme {
namespace {

// With shift 16, 0xAA5500 gives 0xAA, 170 / 255 or about 0.667.
float channel(std::uint32_t packed, int shift) { return static_cast<float>((packed >> shift) & 0xFF) / 255.0f; }

// Undoes the sRGB gamma, since luminance is a sum of linear light: an encoded 0.5 is only about
// 0.214.
float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float luminance(const Hsla& c) {
  Rgba s = to_rgba(c);
  // The weights add up to 1, so white gives 1 and black 0.
  return 0.2126f * linear(s.r) + 0.7152f * linear(s.g) + 0.0722f * linear(s.b);
}

}  // namespace

Hsla hsla_from_rgb(std::uint32_t rgb) { return to_hsla({channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), 1.0f}); }

Hsla hsla_from_rgba(std::uint32_t rgba) {
  return to_hsla({channel(rgba, 24), channel(rgba, 16), channel(rgba, 8), channel(rgba, 0)});
}

Hsla to_hsla(const Rgba& c) {
  float max = std::max({c.r, c.g, c.b});
  float min = std::min({c.r, c.g, c.b});
  float d = max - min;
  float l = (max + min) * 0.5f;
  float s = 0;
  // Black and white are left out because the divisor would be 0 for them.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (l + l) : d / (2.0f - (l + l));
  float h = 0;
  // A grey has no hue and gets 0. For (1, 0.5, 0) the spread is 1 and the hue 0.5 / 6, or 30
  // degrees.
  if (d != 0.0f) {
    // The first channel equal to the maximum decides, in the order red, green, blue.
    if (c.r == max) {
      float r = std::fmod((c.g - c.b) / d, 6.0f);
      // fmod keeps the sign: (1, 0, 0.5) gives -0.5, moved to 5.5, a hue of about 0.917.
      if (r < 0) r += 6.0f;
      h = r / 6.0f;
    } else if (c.g == max) {
      h = ((c.b - c.r) / d + 2.0f) / 6.0f;
    } else {
      h = ((c.r - c.g) / d + 4.0f) / 6.0f;
    }
  }
  return {h, s, l, c.a};
}

Rgba to_rgba(const Hsla& c) {
  float h6 = c.h * 6.0f;
  float chroma = (1.0f - std::fabs(2.0f * c.l - 1.0f)) * c.s;
  float second = chroma * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
  float base = c.l - chroma / 2.0f;
  float r = 0, g = 0, b = 0;
  // The sixth of the colour wheel picks the channels; the remainder brings hue 1 back to red. Hue
  // 0.25 at full saturation and half lightness gives h6 = 1.5, so green 1 and red 0.5.
  switch (static_cast<int>(std::floor(h6)) % 6) {
    case 0: r = chroma; g = second; break;
    case 1: r = second; g = chroma; break;
    case 2: g = chroma; b = second; break;
    case 3: g = second; b = chroma; break;
    case 4: r = second; b = chroma; break;
    default: r = chroma; b = second; break;
  }
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {clamp(r + base), clamp(g + base), clamp(b + base), c.a};
}

Hsla mix_hsla(const Hsla& a, const Hsla& b, float t) {
  // Returning the ends untouched avoids the trip through sRGB, which would lose the hue of a grey.
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  Rgba x = to_rgba(a);
  Rgba y = to_rgba(b);
  auto mix = [t](float p, float q) { return p + (q - p) * t; };
  return to_hsla({mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)});
}

Hsla composite_over(const Hsla& color, const Hsla& background) {
  Rgba f = to_rgba(color);
  Rgba g = to_rgba(background);
  float a = f.a;
  auto over = [a](float p, float q) { return p * a + q * (1.0f - a); };
  return to_hsla({over(f.r, g.r), over(f.g, g.g), over(f.b, g.b), 1.0f});
}

float contrast_ratio(const Hsla& a, const Hsla& b) {
  float la = luminance(a);
  float lb = luminance(b);
  // The 0.05 keeps the divisor above 0 for black: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace orv_tavu_component::theme
