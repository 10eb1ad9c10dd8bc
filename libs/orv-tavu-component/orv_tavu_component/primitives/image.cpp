/*
 * Builds a picture box from the state of its load. compose asks take for the picture under the
 * image's own id, gets one of the Shown states, and wraps the matching box in a div with that id.
 * While a load runs, the cache's handler refreshes the open windows when it ends, so that a later
 * compose can show the result. The boxes for all three states apply the caller's style and the
 * same radius.
 */
#include <orv_tavu_component/primitives/image.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/image_element.hpp>
#include <orv_gui/scene/image_cache.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/core.h>

#include <cmath>
#include <numbers>

namespace orv_tavu_component::primitives::image {
namespace {

enum class Shown { Loading, Loaded, Missing };

// The loader type L decides where the bytes come from. image is written only when the answer is
// Loaded, so the caller must not use it otherwise.
template <typename L>
Shown take(orv_gui::ElementContext& cx, const orv_gui::ImageKey& key, std::shared_ptr<const orv_gui::RgbaImage>& image) {
  orv_gui::App& app = cx.app();
  const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
  if (!cache.has_on_loaded()) {
    cache.set_on_loaded([](orv_gui::App& a) {
      for (orv_gui::Window* w : orv_gui::open_windows(a)) w->refresh();
    });
  }
  // The state's name joins path and scale, so a change of either takes a hold of its own.
  auto& hold = cx.element_state<orv_gui::AssetHold<L>>(fmt::format("{}@{}", key.path, key.scale), orv_gui::StateLifetime::Frame,
                                                       [&] { return cache.template hold<L>(app, key); });
  if (hold.state().loaded()) {
    image = hold.state().value;
    return Shown::Loaded;
  }
  // A load that has neither finished nor failed is still running.
  return hold.state().failed() ? Shown::Missing : Shown::Loading;
}

}  // namespace

float pulse_opacity(float t) {
  // The mean of s and its cube stays within -1 and 1, which maps to 0.55 to 1. At t = 0 the result
  // is 0.775, at 0.25 it is 1 and at 0.75 it is 0.55; t = 1 meets t = 0 again, so the loop does
  // not jump.
  const float s = std::sin(2.0f * std::numbers::pi_v<float> * t);
  return 0.55f + 0.45f * ((s + s * s * s) / 2.0f + 1.0f) / 2.0f;
}

Image Image::from_path(orv_gui::ElementId id, std::string path) { return Image(std::move(id), Source::File, std::move(path)); }
Image Image::from_asset(orv_gui::ElementId id, std::string path) { return Image(std::move(id), Source::Asset, std::move(path)); }
Image Image::none(orv_gui::ElementId id) { return Image(std::move(id), Source::None, {}); }

orv_gui::AnyElement Image::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  std::shared_ptr<const orv_gui::RgbaImage> picture;
  // Source::None matches neither branch below and so keeps Missing without touching the cache.
  Shown shown = Shown::Missing;
  const float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
  cx.with_id(id_, [&] {
    if (source_ == Source::File) shown = take<orv_gui::FileImageLoader>(cx, {path_, scale}, picture);
    else if (source_ == Source::Asset) shown = take<orv_gui::AssetImageLoader>(cx, {path_, scale}, picture);
  });

  const orv_gui::StyleRefinement style = style_;
  const float r = radius_;
  auto box = [&](std::string name) {
    return orv_gui::div().id(std::move(name)).with_style([&](orv_gui::StyleRefinement& s) {
      s.refine(style);
      // Set after the caller's style, so radius_ wins over corners given there.
      s.corner_radii = theme::corners(r);
    });
  };
  auto stand_in = [&](float opacity) {
    return box("image-loading").with_style([&](orv_gui::StyleRefinement& s) {
      s.background = theme::to_gui(p.sunken);
      s.opacity = opacity;
    });
  };

  orv_gui::AnyElement inner;
  if (shown == Shown::Loaded) {
    // Only the ending of the path decides: a ".svg" picture is given the frame's scale, any other
    // 1.
    const bool svg = path_.ends_with(".svg");
    inner = box("picture").child(orv_gui::Img::from_image(picture, svg ? scale : 1).radii({r, r, r, r}).with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::full();
      s.height = orv_gui::full();
    }));
  } else if (shown == Shown::Loading) {
    // When loop yields nothing, the box stands still at full opacity.
    if (auto pulse = motion::loop(t, std::chrono::milliseconds(600), pulse_opacity)) {
      // The box is built again at every step with the pulse's opacity.
      orv_gui::StyleRefinement kept = style;
      // The builder runs after compose has returned, so it captures copies. box and stand_in refer
      // to locals by reference and cannot be used in it.
      const theme::Hsla sunken = p.sunken;
      inner = orv_gui::animated("image-loading", *pulse, [kept, r, sunken](float e) {
        return orv_gui::AnyElement(orv_gui::div().id("image-loading").with_style([&](orv_gui::StyleRefinement& s) {
          s.refine(kept);
          s.corner_radii = theme::corners(r);
          s.background = theme::to_gui(sunken);
          s.opacity = e;
        }));
      });
    } else {
      inner = stand_in(1.0f);
    }
  } else {
    inner = box("image-missing")
                .with_style([&](orv_gui::StyleRefinement& s) {
                  // These come after the caller's style, so the sunken background and the centring
                  // hold whatever the caller set.
                  s.background = theme::to_gui(p.sunken);
                  s.align_items = orv_gui::AlignItems::Center;
                  s.justify_content = orv_gui::JustifyContent::Center;
                })
                .child(icon::Icon(icons::IconName::ImageOff).size(icon::IconSize::Large).color(p.fg_subtle));
  }
  tree = orv_gui::div().id(id_).child(std::move(inner));
  return tree;
}

}  // namespace orv_tavu_component::primitives::image
