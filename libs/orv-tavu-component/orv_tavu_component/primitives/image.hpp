// `Image`: a picture from a file or the asset source in a box of the caller's style, with the two
// stand-ins that share its corners: a `sunken` box that pulses (600 ms loop) while the picture
// loads, and the same box with "image-off" when there is no picture.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/style/style.hpp>

#include <optional>
#include <string>

namespace orv_tavu_component::primitives::image {

// The loading pulse's opacity at linear progress t: 0.55 to 1 and back once per run.
float pulse_opacity(float t);

class Image : public primitives::Composed {
 public:
  static Image from_path(orv_gui::ElementId id, std::string path);
  static Image from_asset(orv_gui::ElementId id, std::string path);
  // No picture: the stand-in with "image-off".
  static Image none(orv_gui::ElementId id);

  template <typename F>
  Image&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }
  Image&& radius(float px) && {
    radius_ = px;
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  enum class Source { File, Asset, None };
  Image(orv_gui::ElementId id, Source source, std::string path) : id_(std::move(id)), source_(source), path_(std::move(path)) {}

  orv_gui::ElementId id_;
  Source source_;
  std::string path_;
  orv_gui::StyleRefinement style_;
  float radius_ = 0;
};

}  // namespace orv_tavu_component::primitives::image
