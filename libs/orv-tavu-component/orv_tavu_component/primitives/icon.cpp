/*
 * Draws a tinted icon in two steps of one frame. request_layout settles the path, tint, picture
 * and side of the square, and paint then places the picture left in image_ at the bounds of
 * layout_. A path given as a string first passes icon_path_loads, whose answers live in an
 * application global, and a failed one gives way to fallback_path. The picture comes through a
 * hold on the asset cache, so nothing is painted until it has loaded. Turned pictures come from
 * rotate_image and are kept in element state.
 */
#include <orv_tavu_component/primitives/icon.hpp>

#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace orv_tavu_component::primitives::icon {
namespace {

// The answers of the presence check, kept for the application's life. Held through a pointer so
// that a check made while a frame draws does not count as a change of the global.
struct IconChecks {
  std::shared_ptr<std::unordered_map<std::string, bool>> loads = std::make_shared<std::unordered_map<std::string, bool>>();
};

// The turned picture of the last frame, so a still icon is not turned again every frame.
struct Turned {
  // source and radians say what turned was made from. Holding source also keeps its address from
  // being reused, so comparing pointers is enough to notice a new picture.
  std::shared_ptr<const orv_gui::RgbaImage> source;
  float radians = 0;
  std::shared_ptr<const orv_gui::RgbaImage> turned;
};

}  // namespace

float icon_size_px(IconSize size) {
  static constexpr std::array<float, 6> px = {12, 14, 16, 20, 24, 32};
  // The index is clamped, so a cast value of 9 reads entry 5 and gives 32.
  return px[std::min<std::size_t>(static_cast<std::size_t>(size), px.size() - 1)];
}

bool icon_path_loads(orv_gui::App& cx, const std::string& path) {
  auto& loads = *cx.global_or_default<IconChecks>().loads;
  if (auto it = loads.find(path); it != loads.end()) return it->second;
  bool ok = false;
  const auto& source = cx.asset_source();
  if (!source) {
    orv::log_error(log_target, "orv: icon {} is not in the app's asset source", path);
  } else if (auto bytes = source->load(path); !bytes) {
    orv::log_error(log_target, "orv: icon {} failed to load: {}", path, bytes.error().text());
  } else if (!*bytes) {
    orv::log_error(log_target, "orv: icon {} is not in the app's asset source", path);
  } else {
    ok = true;
  }
  // A failure is kept as well, so a path that becomes available later in the run still answers
  // false.
  loads.emplace(path, ok);
  return ok;
}

Icon::Icon(IconName name) : path_(icons::icon_path(name)), named_(true) {}
Icon::Icon(std::string path) : path_(std::move(path)) {}

orv_gui::LayoutId Icon::request_layout(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  drawn_path_ = path_;
  theme::Hsla color = color_.value_or(t.colors.palette.fg);
  // Named icons skip the check, and so does the fallback path itself.
  if (!named_ && !icon_path_loads(app, path_)) {
    drawn_path_ = std::string(fallback_path);
    color = t.colors.palette.danger;
  }
  tint_ = theme::to_gui(color);

  // A frame scale of zero or less counts as 1, because the scale becomes part of the cache key and
  // of the state's name.
  const float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
  const orv_gui::ImageKey key{drawn_path_, scale};
  image_.reset();
  cx.with_id(orv_gui::ElementId("icon"), [&] {
    const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
    // A finished load has to cause a new frame, since this one may draw without the picture. A
    // handler already set stays in place.
    if (!cache.has_on_loaded()) {
      cache.set_on_loaded([](orv_gui::App& a) {
        for (orv_gui::Window* w : orv_gui::open_windows(a)) w->refresh();
      });
    }
    auto& hold = cx.element_state<orv_gui::AssetHold<orv_gui::AssetImageLoader>>(
        fmt::format("{}@{}", key.path, key.scale), orv_gui::StateLifetime::Frame,
        [&] { return cache.hold<orv_gui::AssetImageLoader>(app, key); });
    if (hold.state().loaded()) image_ = hold.state().value;

    if (image_ && (rotation_ || scale_ != 1.0f)) {
      const float radians = rotation_.value_or(0.0f);
      auto& turned = cx.element_state<Turned>(fmt::format("turned:{}", drawn_path_), orv_gui::StateLifetime::Frame,
                                              [] { return Turned{}; });
      // An icon that is only scaled lands here with angle 0 and reuses the loaded picture instead
      // of resampling it.
      if (radians == 0.0f) {
        // Angles are compared exactly, so a spinning icon is resampled at each new angle.
        turned = Turned{image_, 0, image_};
      } else if (turned.source != image_ || turned.radians != radians) {
        turned = Turned{image_, radians, std::make_shared<const orv_gui::RgbaImage>(rotate_image(*image_, radians))};
      }
      image_ = turned.turned;
    }
  });

  // Medium at text scale 1.25 gives 16 * 1.25 = 20 px. scale_ is left out, so scaling an icon does
  // not move its neighbours.
  const float side = icon_size_px(size_) * t.text_scale;
  orv_gui::Style style;
  style.width = orv_gui::px(side);
  style.height = orv_gui::px(side);
  style.flex_grow = 0;
  style.flex_shrink = 0;
  layout_ = cx.request_layout_node(style, {});
  return layout_;
}

void Icon::paint(orv_gui::ElementContext& cx) {
  if (!image_ || cx.painting_hidden) return;
  orv_gui::Bounds b = cx.bounds(layout_);
  // The box grows about its centre: 16 px wide at x = 10 with factor 1.5 has its centre at 18,
  // becomes 24 wide and starts at 6.
  if (scale_ != 1.0f) {
    const orv_gui::Point c{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    b.size.width *= scale_;
    b.size.height *= scale_;
    b.origin = {c.x - b.size.width / 2, c.y - b.size.height / 2};
  }
  cx.frame().scene.insert(orv_gui::ImagePrim{b, image_, {}, tint_});
}

// Walks the output pixels and looks up where each came from, so the result has no holes. The size
// stays the same, so corners turned past the edge are cut off.
orv_gui::RgbaImage rotate_image(const orv_gui::RgbaImage& image, float radians) {
  orv_gui::RgbaImage out(image.width, image.height);
  if (image.empty()) return out;
  const double cx = image.width / 2.0, cy = image.height / 2.0;
  const double cs = std::cos(radians), sn = std::sin(radians);
  auto sample = [&](long x, long y, int ch) -> double {
    // Points outside the picture count as fully transparent.
    if (x < 0 || y < 0 || x >= long(image.width) || y >= long(image.height)) return 0;
    return image.pixels[(std::size_t(y) * image.width + std::size_t(x)) * 4 + ch];
  };
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // The source point that turning by `radians` brings to this pixel's centre.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The halves convert between pixel indices and pixel centres. In a 4 by 4 image turned a
      // quarter, cs is 0 and sn is 1, so pixel (3, 0) has dx 1.5 and dy -1.5 and reads source (0,
      // 0): the top left moves to the top right.
      const double sx = cx + cs * dx + sn * dy - 0.5, sy = cy - sn * dx + cs * dy - 0.5;
      // floor, not a plain cast, keeps the fractions in 0 to 1 left of the edge: sx = -0.25 gives
      // x0 = -1 and fx = 0.75.
      const long x0 = long(std::floor(sx)), y0 = long(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      // Colours are weighted by alpha, so the transparent surround does not darken the edges.
      double a = 0, rgb[3] = {0, 0, 0};
      // Bit 0 of k picks the right column and bit 1 the lower row; the four weights add up to 1.
      for (int k = 0; k < 4; ++k) {
        const long px = x0 + (k & 1), py = y0 + (k >> 1);
        const double w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        const double pa = sample(px, py, 3) * w;
        a += pa;
        for (int ch = 0; ch < 3; ++ch) rgb[ch] += sample(px, py, ch) * pa;
      }
      std::uint8_t* o = &out.pixels[(std::size_t(y) * image.width + x) * 4];
      // Dividing by the summed alpha undoes the weighting: a red of 200 half covered by an opaque
      // pixel stays 200 while alpha falls to 128. With no alpha there is nothing to divide by, so
      // the colour is 0.
      for (int ch = 0; ch < 3; ++ch) o[ch] = a > 0 ? std::uint8_t(std::lround(std::clamp(rgb[ch] / a, 0.0, 255.0))) : 0;
      o[3] = std::uint8_t(std::lround(std::clamp(a, 0.0, 255.0)));
    }
  }
  return out;
}

}  // namespace orv_tavu_component::primitives::icon
