// The img element: a decoded image in a box, from a file path, the asset source (SVG icons among
// them, drawn at the window's scale factor) or pixels the caller has. Without a width and height
// the box takes the image's own size, no wider than the space given; with only a width it keeps the
// image's proportions. Monochrome icons are tinted: their alpha filled with one colour.
//
// Images load through the asset cache, in the background; the hold is frame-lifetime element state
// (under the element's id, else a child id "img" of its parent), so an image that no element
// shows any more is released after the first frame that does not draw it. A finished load
// redraws the open windows.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/scene/image_cache.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_gui/style/style.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orv_gui {

class Img : public Element {
 public:
  static Img from_path(std::string path);
  static Img from_asset(std::string path);
  static Img from_image(std::shared_ptr<const RgbaImage> image, float scale = 1);

  Img&& id(ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  template <typename F>
  Img&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }

  Img&& tint(Hsla color) && {
    tint_ = color;
    return std::move(*this);
  }
  Img&& radii(Corners<float> r) && {
    radii_ = r;
    return std::move(*this);
  }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

  // What the frame found: loading, loaded or failed (the failure text), for tests and the dump.
  const std::optional<std::string>& failure() const { return failure_; }
  bool loaded() const { return image_ != nullptr; }

 private:
  enum class Source { Path, Asset, Pixels };
  Img(Source source, std::string path) : source_(source), path_(std::move(path)) {}

  Source source_;
  std::string path_;
  std::shared_ptr<const RgbaImage> image_;
  float image_scale_ = 1;  // device pixels per logical px of the image
  std::optional<ElementId> id_;
  StyleRefinement style_;
  std::optional<Hsla> tint_;
  Corners<float> radii_;
  std::optional<std::string> failure_;
  LayoutId layout_ = kNoLayoutNode;
};

inline Img img(std::string path) { return Img::from_path(std::move(path)); }
// An icon from the asset source ("icons/<name>.svg"), tinted with `color`.
inline Img svg_icon(std::string asset_path, Hsla color) { return Img::from_asset(std::move(asset_path)).tint(color); }


}  // namespace orv_gui
