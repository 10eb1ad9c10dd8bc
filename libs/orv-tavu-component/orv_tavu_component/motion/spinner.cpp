/*
 * Paints the six busy marks from a phase and wraps them in a fixed square element. compose takes
 * colour and text scale from the theme and asks loop for a run; with one, the canvas is rebuilt at
 * each phase the animation delivers, otherwise a single still picture is made. The painters size
 * everything as a fraction of the shorter side of the bounds, so the same proportions serve each
 * size step.
 */
#include <orv_tavu_component/motion/spinner.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/canvas.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orv_tavu_component::motion::spinner {
namespace {

constexpr float tau = 2.0f * std::numbers::pi_v<float>;

theme::Hsla faded(theme::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// A filled circle, as a square with fully round corners.
void dot(orv_gui::Scene& scene, orv_gui::Point c, float r, const theme::Hsla& color) {
  orv_gui::Quad q;
  q.bounds = {{c.x - r, c.y - r}, {2 * r, 2 * r}};
  q.background = theme::to_gui(color);
  q.radii = {r, r, r, r};
  scene.insert(q);
}

}  // namespace

// The table is indexed by the enum's number, so its entries must follow the order of SpinnerKind;
// a number past the end takes the last entry.
std::chrono::nanoseconds spinner_loop(SpinnerKind kind) {
  using std::chrono::milliseconds;
  static constexpr std::array<milliseconds, 6> loops = {milliseconds(900),  milliseconds(1200), milliseconds(1000),
                                                        milliseconds(1400), milliseconds(1100), milliseconds(1200)};
  return loops[std::min<std::size_t>(static_cast<std::size_t>(kind), loops.size() - 1)];
}

float spinner_side_px(SpinnerSize size) {
  static constexpr std::array<float, 6> px = {12, 14, 16, 20, 24, 32};
  return px[std::min<std::size_t>(static_cast<std::size_t>(size), px.size() - 1)];
}

// A full turn gives 32 segments and a fifth of a turn ceil(6.4) = 7. The sign of the sweep doesn't
// matter, and the minimum of 2 covers a zero sweep.
std::size_t arc_segments(float sweep) {
  return std::max<std::size_t>(static_cast<std::size_t>(std::ceil(32.0f * std::abs(sweep) / tau)), 2);
}

void paint_arc(orv_gui::Scene& scene, const theme::Hsla& color, orv_gui::Point centre, float radius, float start,
               float sweep, float stroke_width) {
  const std::size_t n = arc_segments(sweep);
  orv_gui::PathBuilder path;
  // Runs up to n inclusive because n segments need n + 1 points; the last one lies at start +
  // sweep.
  for (std::size_t i = 0; i <= n; ++i) {
    const float a = start + sweep * float(i) / float(n);
    const orv_gui::Point p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    if (i == 0) path.move_to(p);
    else path.line_to(p);
  }
  auto built = path.stroke(stroke_width, theme::to_gui(color));
  if (!built) {
    orv::log_error(log_target, "spinner: an arc failed to build: {}", built.error().text());
    return;
  }
  scene.insert(std::move(*built));
}

void paint_spinner(orv_gui::Scene& scene, float p, const theme::Hsla& color, SpinnerKind kind, orv_gui::Bounds bounds) {
  const float s = std::min(bounds.size.width, bounds.size.height);
  const orv_gui::Point c{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
  // The stroke unit is an eighth of the side: 2 for a side of 16.
  const float w = 0.125f * s;
  const theme::Hsla track = faded(color, 0.2f);
  // 0 at the phase, 1 half a loop later.
  auto wave = [p](float d) { return 0.5f - 0.5f * std::cos(tau * (p - d)); };
  switch (kind) {
    case SpinnerKind::Ring: {
      // Drawing the centre line a full stroke inside the edge leaves room for the outer half of
      // the stroke: with s = 16 and w = 2, r is 6 and the ring reaches 7 of the 8 available.
      const float r = 0.5f * s - w;
      paint_arc(scene, track, c, r, 0, tau, w);
      // Angles count from the right, so the quarter turn taken off starts the arc at the top. Its
      // length swings between 0.2 and 0.5 of a turn and is back at 0.2 when the loop restarts.
      paint_arc(scene, color, c, r, tau * p - tau / 4, tau * (0.2f + 0.3f * wave(0)), w);
      break;
    }
    case SpinnerKind::Dots: {
      // The outer dots reach 3.2f + f = 4.2f from the centre, inside the half side of 4.5f.
      const float f = s / 9;
      for (int k = 0; k < 3; ++k)
        dot(scene, {c.x + (k - 1) * 3.2f * f, c.y}, f, faded(color, 0.3f + 0.7f * wave(0.18f * k)));
      break;
    }
    case SpinnerKind::Bars: {
      // Left edges in bar widths from the centre: bars and gaps are both one w wide, so the row
      // runs from -3.5w to 3.5w and is centred.
      static constexpr std::array<float, 4> lefts = {-3.5f, -1.5f, 0.5f, 2.5f};
      for (int k = 0; k < 4; ++k) {
        const float h = (0.3f + 0.55f * wave(0.14f * k)) * s;
        orv_gui::Quad q;
        q.bounds = {{c.x + lefts[k] * w, c.y - h / 2}, {w, h}};
        q.background = theme::to_gui(color);
        q.radii = {w / 2, w / 2, w / 2, w / 2};
        scene.insert(q);
      }
      break;
    }
    case SpinnerKind::Pulse: {
      const float r0 = s / 6;
      // The ring grows from r0 to half the side while its alpha falls to 0, so the jump back to
      // the small radius happens when it can't be seen.
      paint_arc(scene, faded(color, 1 - p), c, r0 + (0.5f * s - r0) * p, 0, tau, 0.75f * w);
      dot(scene, c, r0, color);
      break;
    }
    case SpinnerKind::Orbit: {
      const float r = 0.5f * s - w;
      paint_arc(scene, track, c, r, 0, tau, 0.75f * w);
      const float a = tau * p - tau / 4;
      dot(scene, {c.x + r * std::cos(a), c.y + r * std::sin(a)}, 1.1f * w, color);
      break;
    }
    case SpinnerKind::Bounce: {
      const float f = s / 9;
      // The offset runs from 0.11s below the centre to 0.11s above it, each dot 0.18 of a loop
      // behind the one to its left.
      for (int k = 0; k < 3; ++k)
        dot(scene, {c.x + (k - 1) * 3.2f * f, c.y + 0.11f * s - 0.22f * s * wave(0.18f * k)}, f, color);
      break;
    }
  }
}

orv_gui::AnyElement Spinner::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Hsla color = color_.value_or(t.colors.palette.fg_muted);
  // Turns pixels into rem at 16 px each: Medium at text scale 1 gives 16 * 1 / 16 = 1 rem.
  const float side = spinner_side_px(size_) * t.text_scale / 16.0f;
  const SpinnerKind kind = kind_;
  auto square = [side](orv_gui::AnyElement picture) {
    return orv_gui::AnyElement(orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::rem(side);
      s.height = orv_gui::rem(side);
      s.flex_grow = 0.0f;
      s.flex_shrink = 0.0f;
    }).child(std::move(picture)));
  };
  // Colour and kind are captured by value, so the painter keeps no reference to this element or
  // the theme.
  auto canvas_at = [color, kind](float phase) {
    return orv_gui::AnyElement(primitives::filling_canvas(
        [color, kind, phase](orv_gui::Bounds b, orv_gui::Scene& scene) { paint_spinner(scene, phase, color, kind, b); }));
  };
  if (auto run = loop(t, spinner_loop(kind), linear)) {
    tree = orv_gui::animated(id_, *run, [square, canvas_at](float e) { return square(canvas_at(e)); });
  } else {
    tree = square(canvas_at(0.3f));
  }
  return tree;
}

}  // namespace orv_tavu_component::motion::spinner
