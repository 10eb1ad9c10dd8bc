/*
 * Draws a progress bar in one of two ways, chosen by whether it was given a value. Without one, a
 * single piece loops across the track. With one, each draw passes the value through state kept
 * under the bar's id, which counts changes and remembers where the last one started. That count
 * names the animated element, so a new value starts a new run, and each step of the run rebuilds
 * the row of segments for the value between old and new.
 */
#include <orv_tavu_component/motion/progress.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orv_tavu_component::motion::progress {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr float round_px = 9999.0f;

// A fully round bar piece at the top left of its segment, `fraction` of its width.
orv_gui::AnyElement fill(const char* id, float fraction, const orv_gui::Hsla& color) {
  return orv_gui::div().id(id).with_style([&](orv_gui::StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(0), std::nullopt, std::nullopt, orv_gui::px(0)};
    s.height = orv_gui::full();
    s.width = orv_gui::percent(fraction * 100.0f);
    s.corner_radii = theme::corners(round_px);
    s.background = color;
  });
}

// The relative position makes the track the frame for its absolutely placed pieces, and the hidden
// overflow cuts off whatever part of a sweeping piece lies beyond its ends.
orv_gui::Div track(const orv_gui::Hsla& color) {
  return orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
    s.position = orv_gui::Position::Relative;
    s.height = orv_gui::rem(0.125f);
    s.corner_radii = theme::corners(round_px);
    s.overflow_x = orv_gui::Overflow::Hidden;
    s.overflow_y = orv_gui::Overflow::Hidden;
    s.background = color;
  });
}

}  // namespace

void glide_update(Glide& g, float value) {
  // A change from 0.2 to 0.6 leaves from at 0.2, value at 0.6 and the count one higher. NaN on
  // either side counts as a change on every draw.
  if (g.value != value || std::isnan(g.value) || std::isnan(value)) {
    g.from = g.value;
    g.value = value;
    ++g.count;
  }
}

float segment_fraction(float total, std::uint64_t segments, std::uint64_t index) {
  // The total is stretched over the segments and each takes its own share: 0.5 over three segments
  // is 1.5, which gives fills of 1, 0.5 and 0.
  return std::clamp(total * float(segments) - float(index), 0.0f, 1.0f);
}

ProgressBar::ProgressBar(orv_gui::ElementId id, float value) : id_(std::move(id)), value_(value) {
  // The test is written as a negated range because NaN fails both comparisons and so is refused
  // too.
  if (!(value >= 0.0f && value <= 1.0f)) orv::stop(fmt::format("{} {} is not 0..=1", "progress", value));
}

orv_gui::AnyElement ProgressBar::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  const orv_gui::Hsla fg = theme::to_gui(p.fg), segment_bg = theme::to_gui(p.border);

  if (!value_) {
    auto piece = [fg](float left) {
      return orv_gui::AnyElement(orv_gui::div().id("piece").with_style([&](orv_gui::StyleRefinement& s) {
        s.position = orv_gui::Position::Absolute;
        s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(0), std::nullopt, std::nullopt,
                                                                 orv_gui::percent(left * 100.0f)};
        s.height = orv_gui::full();
        s.width = orv_gui::percent(30);
        s.corner_radii = theme::corners(round_px);
        s.background = fg;
      }));
    };
    orv_gui::AnyElement moving;
    if (auto run = loop(t, milliseconds(1000) + nanoseconds(280'000'000), ease_in_out_cubic)) {
      // The left edge runs from -0.3 to 1.0. The piece is 30% wide, so it starts just outside the
      // left end and finishes just outside the right, and the jump back is not seen.
      moving = orv_gui::animated("sweep", *run, [piece](float e) { return piece(sweep_left(e)); });
    } else {
      // A left edge of 35% centres the 30% piece, with 35% free on either side.
      moving = piece(0.35f);
    }
    tree = orv_gui::div()
                 .id(id_)
                 .with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::full(); })
                 .child(track(segment_bg)
                            .with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::full(); })
                            .child(std::move(moving)));
    return tree;
  }

  const float value = *value_;
  const Glide g = cx.with_id(id_, [&] {
    // On first use both ends of the glide equal the value and the count is 0, so a new bar shows
    // its value at once. The state is returned as a copy, which the animation step below can keep.
    Glide& kept = cx.element_state<Glide>("glide", orv_gui::StateLifetime::Frame, [&] { return Glide{0, value, value}; });
    glide_update(kept, value);
    return kept;
  });
  const orv_gui::Hsla buffer_color = fg.opacity(0.25f);
  const std::optional<float> buffer = buffer_;
  const std::uint64_t n = segments_;
  auto row = [=](float shown) {
    orv_gui::Div r = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Row;
      s.column_gap = orv_gui::rem(0.25f);
      s.width = orv_gui::full();
    });
    for (std::uint64_t i = 0; i < n; ++i) {
      orv_gui::Div seg = track(segment_bg).id(orv_gui::ElementId("segment", static_cast<std::int64_t>(i))).with_style([](orv_gui::StyleRefinement& s) {
        // Equal growth from a zero basis gives the segments equal widths, whatever they contain.
        s.flex_grow = 1.0f;
        s.flex_shrink = 1.0f;
        s.flex_basis = orv_gui::px(0);
      });
      // The buffer goes in before the fill, so that the fill lies over it.
      if (buffer) seg = orv_gui::Div(std::move(seg).child(fill("buffer", segment_fraction(*buffer, n, i), buffer_color)));
      seg = orv_gui::Div(std::move(seg).child(fill("fill", segment_fraction(shown, n, i), fg)));
      r = orv_gui::Div(std::move(r).child(std::move(seg)));
    }
    return orv_gui::AnyElement(std::move(r));
  };
  // The id changes only with the count, so redrawing an unchanged value does not restart the
  // glide. Going from 0.2 to 0.6, an eased progress of 0.5 shows 0.4.
  orv_gui::AnyElement glided = orv_gui::animated(
      orv_gui::ElementId(fmt::format("glide-{}", g.count)),
      transition(t, milliseconds(200), ease_out_cubic),
      [row, g](float e) { return row(g.count == 0 ? g.value : g.from + (g.value - g.from) * e); });
  tree = orv_gui::div().id(id_).with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::full(); }).child(std::move(glided));
  return tree;
}

}  // namespace orv_tavu_component::motion::progress
