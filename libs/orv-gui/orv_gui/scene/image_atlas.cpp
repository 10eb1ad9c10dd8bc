#include <orv_gui/scene/image_atlas.hpp>

#include <iterator>

namespace orv_gui {

ImageAtlas::Uploaded ImageAtlas::use(const std::shared_ptr<const RgbaImage>& image, const Upload& upload) {
  auto it = entries_.find(image.get());
  // A freed image's address can come back for a new one: the old form is not the new image's.
  if (it != entries_.end() && it->second.image.lock() == image) return it->second.uploaded;
  Uploaded made = upload(*image);
  entries_[image.get()] = Entry{image, made};
  return made;
}

bool ImageAtlas::drop(const RgbaImage* image) { return entries_.erase(image) > 0; }

bool ImageAtlas::holds(const RgbaImage* image) const {
  auto it = entries_.find(image);
  return it != entries_.end() && !it->second.image.expired();
}

void ImageAtlas::sweep() {
  std::erase_if(entries_, [](const auto& e) { return e.second.image.expired(); });
}

}  // namespace orv_gui
