/*
 * Draws a formula from a cached rendering that a background load supplies. `Latex::compose` makes
 * a key from the text and its look, keeps a hold on that cache entry in the element's state, and
 * shows the picture, the failure view or a placeholder according to the state of the entry. When a
 * load finishes, a callback on the cache refreshes the open windows, so that the next compose
 * finds the result.
 */
#include <orv_tavu_component/typography/latex.hpp>

#include <orv_tavu_component/primitives/held.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace orv_tavu_component::typography::math {
namespace {

// What one element keeps while it shows a rendering: its place in the held registry and the
// cache entry itself, which goes when the last element showing it does.
struct Shown {
  primitives::held::Held held;
  orv_gui::AssetHold<TypesetLoader> hold;
};

// A formula's picture in a box of the formula's size, painted pixel for pixel wherever the
// layout puts the box (a stretched or shifted picture is resampled and greys).
class FormulaPicture : public orv_gui::Element {
 public:
  FormulaPicture(std::shared_ptr<const orv_gui::RgbaImage> image, orv_gui::Size size) : image_(std::move(image)), size_(size) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    return cx.with_id(orv_gui::ElementId("formula"), [&] {
      orv_gui::Style style;
      orv_gui::StyleRefinement r;
      r.width = orv_gui::px(size_.width);
      r.height = orv_gui::px(size_.height);
      // In a row that is too narrow the box keeps its width instead of being squeezed, so it stays
      // the size of the picture.
      r.flex_shrink = 0;
      style.refine(r);
      layout_ = cx.request_layout_node(style, {});
      return layout_;
    });
  }

  void paint(orv_gui::ElementContext& cx) override {
    // The same id as in `request_layout`, so that both passes work under the same element path.
    cx.with_id(orv_gui::ElementId("formula"), [&] {
      const orv_gui::Bounds b = cx.bounds(layout_);
      orv_gui::Scene& scene = cx.frame().scene;
      orv_gui::ElementRecord r;
      r.id = cx.path().ids.back().debug();
      r.path = cx.path().debug();
      r.bounds = b;
      r.visible = !cx.painting_hidden && scene.current_opacity() > 0;
      r.paint_order = uint32_t(scene.size());
      scene.set_owner(cx.path().debug());
      const size_t record = cx.open_record(std::move(r));
      const float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
      // A hidden or empty picture still leaves its element record; only the image is left out of
      // the scene.
      if (!cx.painting_hidden && !image_->empty())
        scene.insert(orv_gui::ImagePrim{pixel_exact_bounds(b.origin, *image_, scale), image_, {}, std::nullopt});
      cx.close_record(record);
    });
  }

 private:
  std::shared_ptr<const orv_gui::RgbaImage> image_;
  orv_gui::Size size_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

}  // namespace

// Compares the formulas' text, not their pointers, so separate copies of the same source find one
// cache entry; a null text sorts as an empty one. A field that changes the pixels must be listed
// here, or two different renderings would share an entry.
bool operator<(const TypesetLoader::Key& a, const TypesetLoader::Key& b) {
  const FormulaKey &x = a.formula, &y = b.formula;
  static const std::string none;
  const std::string& tx = x.tex ? *x.tex : none;
  const std::string& ty = y.tex ? *y.tex : none;
  return std::tie(tx, x.display, x.color, x.size, x.scale) < std::tie(ty, y.display, y.color, y.size, y.scale);
}

float latex_size_px(std::uint8_t size) {
  static constexpr std::array<float, 8> px = {11, 12, 13, 14, 16, 20, 24, 32};
  // A step past the table takes the last size: 9 gives 32 px, like 7.
  return px[std::min<std::size_t>(size, px.size() - 1)];
}

// The source comes last because it may contain colons itself. Inline "a:b" at size 16, colour 0xff
// and scale 2 gives "formula:inline:16:000000ff:2:a:b".
std::string formula_held_key(const FormulaKey& key) {
  return fmt::format("formula:{}:{}:{:08x}:{}:{}", key.display ? "display" : "inline", key.size, key.color, key.scale,
                     key.tex ? *key.tex : std::string());
}

orv_gui::AnyElement Latex::fallback(const orv_gui::App& cx, const FormulaFailure& failure, const std::string& tex) {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  return orv_gui::div()
      .id("latex-fallback")
      .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; })
      .child(orv_gui::text(failure_text(failure)).id("latex-error").with_text_style([&](orv_gui::TextStyleRefinement& r) {
        r.color = theme::to_gui(p.danger);
      }))
      .child(orv_gui::text(tex).id("latex-source").with_text_style([&](orv_gui::TextStyleRefinement& r) {
        r.font_family = t.code_font;
        r.color = theme::to_gui(p.fg_muted);
      }));
}

orv_gui::AnyElement Latex::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  // Goes through rem, so it follows the window's root font size: step 4 at text scale 1.25 with a
  // 16 px rem gives 16 * 1.25 / 16 * 16 = 20 px.
  const float font_px = latex_size_px(size_) * t.text_scale / 16.0f * cx.rem();
  // The same fallback as in `FormulaPicture::paint`, so the picture is placed at the scale it was
  // made for.
  const float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
  // The foreground colour is part of the key, so a change of the theme's text colour asks for a
  // new rendering.
  const TypesetLoader::Key key{formula_key(tex_, display_, font_px, scale, t.colors.palette.fg)};

  // Set inside the callback below and read after it; it points into the hold kept in the element's
  // state, so it is valid as long as that slot is not replaced.
  const orv_gui::AssetState<TypesetLoader::Value>* state = nullptr;
  cx.with_id(id_, [&] {
    const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
    // The first formula composed installs the callback and later ones find it there. It refreshes
    // every open window, as it is not told which of them shows the formula.
    if (!cache.has_on_loaded()) {
      cache.set_on_loaded([](orv_gui::App& a) {
        for (orv_gui::Window* w : orv_gui::open_windows(a)) w->refresh();
      });
    }
    // One slot per element: a new key (another colour, size or scale) replaces the rendering it
    // showed, which goes once no element holds it.
    std::optional<Shown>& shown_slot =
        cx.element_state<std::optional<Shown>>("formula", orv_gui::StateLifetime::Frame, [] { return std::optional<Shown>(); });
    const std::string held_key = formula_held_key(key.formula);
    // With an unchanged key the slot is kept, so composing again does not take new holds. Both
    // holds are made from the same formula key and are replaced together.
    if (!shown_slot || shown_slot->held.key() != held_key) {
      shown_slot.reset();
      shown_slot.emplace(Shown{primitives::held::Held::hold(app, held_key), cache.hold<TypesetLoader>(app, key)});
    }
    Shown& shown = *shown_slot;
    state = &shown.hold.state();
    // Elements showing the same formula share one registry entry; the first to see the loaded
    // value records it and the others skip this.
    if (state->loaded() && !primitives::held::Held::has_loaded(app, shown.held.key()))
      shown.held.set_loaded(state->value, false);
  });

  // `loaded` only says that the load ended: its value is either a rendering or the reason the
  // formula could not be set, which the next branch shows.
  if (state->loaded() && *state->value) {
    const RenderedFormula& r = **state->value;
    // Points at the image but shares ownership of the whole loaded value, so the pixels are not
    // copied and outlive a replaced slot.
    auto image = std::shared_ptr<const orv_gui::RgbaImage>(state->value, &r.image);
    const float w = float(r.width), h = float(r.height);
    tree = orv_gui::div().id(id_).child(FormulaPicture(std::move(image), {w, h}));
  } else if (state->loaded()) {
    tree = orv_gui::div().id(id_).child(fallback(app, state->value->error(), *tex_));
  } else if (state->failed()) {
    // Here the load itself failed. Its error is wrapped as a formula failure without a position,
    // so one view serves both cases.
    tree = orv_gui::div().id(id_).child(fallback(app, FormulaFailure{state->error, std::nullopt}, *tex_));
  } else {
    // Loading: as high as the text, so the line does not jump when the picture arrives.
    tree = orv_gui::div().id(id_).child(
        orv_gui::div().id("latex-loading").with_style([&](orv_gui::StyleRefinement& s) { s.height = orv_gui::px(font_px); }));
  }
  return tree;
}

}  // namespace orv_tavu_component::typography::math
