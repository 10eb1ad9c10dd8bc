// The images a window has uploaded to paint, each uploaded once: the painter keeps its own form
// of an image here, under the image, for as long as the image lives, or until the application
// drops it (an image it replaced or no longer shows). Foreground thread only.
#pragma once

#include <orv_gui/scene/scene.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

namespace orv_gui {

class ImageAtlas {
 public:
  using Uploaded = std::shared_ptr<const void>;
  using Upload = std::function<Uploaded(const RgbaImage&)>;

  // The uploaded form of `image`, made by `upload` the first time it is asked for.
  Uploaded use(const std::shared_ptr<const RgbaImage>& image, const Upload& upload);
  // Lets the uploaded form of `image` go; false when there was none.
  bool drop(const RgbaImage* image);
  bool holds(const RgbaImage* image) const;
  // Lets go the forms of images that nobody holds any more.
  void sweep();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const RgbaImage> image;
    Uploaded uploaded;
  };
  std::unordered_map<const RgbaImage*, Entry> entries_;
};

}  // namespace orv_gui
