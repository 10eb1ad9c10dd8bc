// `Icon`: an SVG icon in a square of one of six sizes, tinted with a colour (the palette's `fg`
// unless set), optionally turned and scaled. Icons of the library's set are named by `IconName`;
// any other SVG of the application's asset source is checked once per run, and one that does not
// load is drawn as "image-off" in `danger`, with one error line per path.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/scene/image_cache.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orv_tavu_component::primitives::icon {

using icons::IconName;

// Steps 0 to 5: 12, 14, 16, 20, 24 and 32 px, times the theme's text scale.
enum class IconSize : std::uint8_t { XSmall = 0, Small = 1, Medium = 2, Large = 3, XLarge = 4, XXLarge = 5 };

// The step's length in px at text scale 1; a step past the last takes the largest.
float icon_size_px(IconSize size);

// Log lines of icons use this target.
inline constexpr std::string_view log_target = "orv_tavu_component::primitives::icon";

// The path drawn for a failed one.
inline constexpr std::string_view fallback_path = "icons/image-off.svg";

class Icon : public orv_gui::Element {
 public:
  explicit Icon(IconName name);
  // An SVG of the application's asset source.
  explicit Icon(std::string path);

  Icon&& size(IconSize step) && {
    size_ = step;
    return std::move(*this);
  }
  Icon&& color(theme::Hsla c) && {
    color_ = c;
    return std::move(*this);
  }
  // Radians, clockwise on screen.
  Icon&& rotate(float radians) && {
    rotation_ = radians;
    return std::move(*this);
  }
  Icon&& scale(float factor) && {
    scale_ = factor;
    return std::move(*this);
  }

  const std::string& path() const { return path_; }
  bool named() const { return named_; }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

 private:
  std::string path_;
  bool named_ = false;
  IconSize size_ = IconSize::Medium;
  std::optional<theme::Hsla> color_;
  std::optional<float> rotation_;
  float scale_ = 1.0f;

  // This frame's
  std::string drawn_path_;
  orv_gui::Hsla tint_;
  std::shared_ptr<const orv_gui::RgbaImage> image_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

// Whether the application's asset source serves `path`, asked once per path and run; a failure
// is logged the first time.
bool icon_path_loads(orv_gui::App& cx, const std::string& path);

// `image` turned by `radians` about its centre, in an image of the same size (bilinear samples).
orv_gui::RgbaImage rotate_image(const orv_gui::RgbaImage& image, float radians);

}  // namespace orv_tavu_component::primitives::icon
