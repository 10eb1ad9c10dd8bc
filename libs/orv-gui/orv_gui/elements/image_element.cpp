/*
 * Turns a path, an asset name or ready pixels into one image primitive in the scene. Layout asks
 * the asset cache for the decoded image, derives its logical size and hands that to a measurer,
 * which the layout engine calls for the box. Paint then draws whatever image layout found, so
 * request_layout must run first in each frame. Both phases push the same id, the caller's or
 * "img".
 */
#include <orv_gui/elements/image_element.hpp>

#include <orv_gui/window/window.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_gui {
namespace {

// The box of an image: its own size in logical px, scaled to a given width or height.
class ImageMeasurer : public Measurer {
 public:
  explicit ImageMeasurer(std::optional<Size> natural) : natural_(natural) {}
  // Both sizes known win outright. Otherwise the proportions fill the gap: a 200x100 image gives
  // 50x25 for a known width of 50, 100x50 for a known height of 50, and 80x40 when only 80 px are
  // available.
  Size measure(std::optional<float> known_w, std::optional<float> known_h, AvailableSpace w, AvailableSpace) override {
    if (known_w && known_h) return {*known_w, *known_h};
    // No image yet, or one with an empty side: unknown sides become 0, and the divisions below
    // never see a zero.
    if (!natural_ || natural_->width <= 0 || natural_->height <= 0) return {known_w.value_or(0), known_h.value_or(0)};
    float ratio = natural_->height / natural_->width;
    if (known_w) return {*known_w, *known_w * ratio};
    if (known_h) return {*known_h / ratio, *known_h};
    float width = natural_->width;
    if (w.is_definite() && width > w.value) width = std::max(0.0f, w.value);  // at most the space given
    return {width, width * ratio};
  }

 private:
  std::optional<Size> natural_;
};

template <typename L>
void take_state(Img& self, ElementContext& cx, const ImageKey& key, std::shared_ptr<const RgbaImage>& image,
                std::optional<std::string>& failure) {
  App& app = cx.app();
  const AssetCache& cache = asset_cache(app);
  // One callback serves the whole cache, so only the first element to get here installs it.
  if (!cache.has_on_loaded()) {
    cache.set_on_loaded([](App& a) {
      for (Window* w : open_windows(a)) w->refresh();
    });
  }
  (void)self;
  // The scale is part of the state's key, so a window that changes scale gets a new hold instead
  // of the old rendering.
  std::string word = fmt::format("{}@{}", key.path, key.scale);
  auto& hold = cx.element_state<AssetHold<L>>(word, StateLifetime::Frame, [&] { return cache.hold<L>(app, key); });
  const auto& state = hold.state();
  // While the load is pending neither output is written, and the element lays out without an
  // image.
  if (state.loaded()) image = state.value;
  else if (state.failed()) failure = state.error;
}

}  // namespace

Img Img::from_path(std::string path) { return Img(Source::Path, std::move(path)); }
Img Img::from_asset(std::string path) { return Img(Source::Asset, std::move(path)); }
Img Img::from_image(std::shared_ptr<const RgbaImage> image, float scale) {
  Img i(Source::Pixels, {});
  i.image_ = std::move(image);
  // The pixel size is divided by this scale, so zero or less falls back to 1.
  i.image_scale_ = scale > 0 ? scale : 1;
  return i;
}

LayoutId Img::request_layout(ElementContext& cx) {
  return cx.with_id(id_ ? *id_ : ElementId("img"), [&] {
    if (source_ != Source::Pixels) {
      // SVG is drawn at the window's scale, so icons stay sharp; raster images ignore the scale.
      float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
      ImageKey key{path_, scale};
      image_scale_ = 1;
      if (source_ == Source::Asset) take_state<AssetImageLoader>(*this, cx, key, image_, failure_);
      else take_state<FileImageLoader>(*this, cx, key, image_, failure_);
      // An SVG 48 pixels wide at scale 2 thus measures 24 logical px, while a raster image keeps
      // one logical px per pixel.
      if (image_ && path_.ends_with(".svg")) image_scale_ = scale;
    }
    std::optional<Size> natural;
    if (image_) natural = Size{float(image_->width) / image_scale_, float(image_->height) / image_scale_};
    Style style;
    style.max_width = full();  // never wider than its parent, unless the caller says otherwise
    style.refine(style_);
    layout_ = cx.request_measured_layout(style, std::make_shared<ImageMeasurer>(natural));
    return layout_;
  });
}

void Img::prepaint(ElementContext& cx) { (void)cx; }

void Img::paint(ElementContext& cx) {
  cx.with_id(id_ ? *id_ : ElementId("img"), [&] {
    Bounds b = cx.bounds(layout_);
    Scene& scene = cx.frame().scene;
    std::optional<size_t> record;
    if (id_) {
      ElementRecord r;
      r.id = cx.id_debug();
      r.path = cx.path_debug();
      r.bounds = b;
      r.visible = !cx.painting_hidden && scene.current_opacity() > 0;
      r.paint_order = uint32_t(scene.size());
      r.corner_radii = radii_;
      // The path must be read here, before the record is moved away below.
      scene.set_owner(r.path);
      record = cx.open_record(std::move(r));
    }
    // An image still loading or failed draws nothing, yet an element with an id still leaves its
    // record.
    if (image_ && !cx.painting_hidden) scene.insert(ImagePrim{b, image_, radii_, tint_});
    if (record) cx.close_record(*record);
  });
}

}  // namespace orv_gui
