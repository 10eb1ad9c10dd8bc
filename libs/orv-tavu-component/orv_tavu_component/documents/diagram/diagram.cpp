/*
 * Shows a diagram drawn through the asset cache, asking again on each layout pass. A key made of
 * the source, theme colours, window scale and dark mode identifies the drawing wanted. The element
 * state holds the matching cache entry across frames and swaps it when the key changes. The
 * entry's state then selects the drawing, the failure panel or the placeholder. Layout builds the
 * tree that prepaint and paint later use, so it has to come first.
 */
#include <orv_tavu_component/documents/diagram/diagram.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/image_element.hpp>
#include <orv_gui/window/window.hpp>

#include <cmath>
#include <limits>

namespace orv_tavu_component::documents::diagram {
namespace {

orv_gui::Hsla ui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// What the element keeps between frames: the request it shows and its hold on the cache entry.
// Showing another request lets the old entry go, so a retired drawing leaves the cache.
struct Shown {
  // Always names the request that the hold was taken for; the two are replaced together.
  DiagramKey key;
  orv_gui::AssetHold<Drawer> hold;
};

// Turns the scale into a whole percentage, so that tiny float differences do not make separate
// requests: 1.25 becomes 125. The negated test also catches NaN, which gives 0, and large values
// saturate because converting an out-of-range double to an integer is undefined.
uint32_t scale_percent(float scale_factor) {
  double percent = std::round(double(scale_factor) * 100.0);
  if (!(percent > 0)) return 0;
  if (percent >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(percent);
}

// A bitmap 800 pixels wide for a drawing of width 400 has density 2 and so shows at 400. A zero
// width or a null bitmap falls back to density 1, which avoids the division and the dereference.
orv_gui::AnyElement drawing(const DrawnDiagram& drawn) {
  // The bitmap's own density makes its natural size the drawing's size; the image is never wider
  // than the block and keeps its proportions when it shrinks.
  float density = drawn.width > 0 && drawn.bitmap ? float(drawn.bitmap->width) / drawn.width : 1.0f;
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.justify_content = orv_gui::JustifyContent::Center;
        s.width = orv_gui::full();
      })
      .child(orv_gui::Img::from_image(drawn.bitmap, density).id("drawing").with_style([](orv_gui::StyleRefinement& s) {
        s.max_width = orv_gui::full();
      }));
}

orv_gui::AnyElement placeholder() {
  return orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::full();
    s.height = orv_gui::rem(3);
  });
}

// Puts the source under the message in the code font, so the block's content stays readable when
// it cannot be drawn.
orv_gui::AnyElement failure_panel(const theme::Theme& t, const std::string& failure, const std::string& source) {
  const theme::Palette& p = t.colors.palette;
  orv_gui::Length radius = orv_gui::rem(0.375f * t.radius_scale);
  return orv_gui::div()
      .id("failure")
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.corner_radii = {radius, radius, radius, radius};
        s.background = ui(p.sunken);
        s.padding = {orv_gui::rem(0.75f), orv_gui::rem(0.75f), orv_gui::rem(0.75f), orv_gui::rem(0.75f)};
        s.row_gap = orv_gui::rem(0.25f);
        s.text.font_size = orv_gui::rem(0.75f * t.text_scale);
      })
      .child(orv_gui::text(failure).id("message").with_text_style([&](orv_gui::TextStyleRefinement& s) {
        s.color = ui(p.danger);
      }))
      .child(orv_gui::text(source).id("source").with_text_style([&](orv_gui::TextStyleRefinement& s) {
        s.font_family = t.code_font;
        s.color = ui(p.fg_muted);
      }));
}

}  // namespace

// The colours and the mode are part of the key, so a theme switch asks for a new drawing instead
// of reusing one in the old colours. The same goes for a window moved to a display with another
// scale.
DiagramKey Diagram::key(orv_gui::Window& window, orv_gui::App& cx) const {
  const theme::Theme& t = theme::Theme::global(cx);
  return DiagramKey{source_, hex_colour(t.colors.palette.surface), hex_colour(t.colors.palette.fg),
                    scale_percent(window.scale_factor()), t.mode == theme::Mode::Dark};
}

orv_gui::AnyElement Diagram::render(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
  // The callback is set on the shared cache, so only the first diagram to render installs it. It
  // refreshes every open window, as the callback is not told which of them shows the finished
  // drawing.
  if (!cache.has_on_loaded()) {
    cache.set_on_loaded([](orv_gui::App& a) {
      for (orv_gui::Window* w : orv_gui::open_windows(a)) w->refresh();
    });
  }
  DiagramKey wanted = key(cx.window(), app);
  // The initialiser runs only when this id has no state yet; later frames get the kept hold back
  // and compare its key below.
  Shown& shown = cx.element_state<Shown>("diagram", orv_gui::StateLifetime::Frame, [&] {
    return Shown{wanted, cache.hold<Drawer>(app, wanted)};
  });
  if (!(shown.key == wanted)) {
    // The new hold is taken before the assignment drops the old one. The key is moved last because
    // the request still reads it.
    shown.hold = cache.hold<Drawer>(app, wanted);
    shown.key = std::move(wanted);
  }
  // Read after the swap, so the state belongs to the current request and not to the previous
  // drawing.
  const orv_gui::AssetState<DrawnDiagram>& state = shown.hold.state();
  if (state.loaded()) return drawing(*state.value);
  if (state.failed()) return failure_panel(t, state.error, *source_);
  return placeholder();
}

orv_gui::LayoutId Diagram::request_layout(orv_gui::ElementContext& cx) {
  // The hold lives under the element's id; the tree built from it carries that id too.
  orv_gui::AnyElement inner = cx.with_id(id_, [&] { return render(cx); });
  // Kept in a member because prepaint and paint forward to this same tree.
  built_ = orv_gui::div()
               .id(id_)
               .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; })
               .child(std::move(inner));
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::documents::diagram
