/*
 * Empties a list of replaced images and hands each one to a drop function, going on past failures.
 */
#include <orv_tavu_component/primitives/retired.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::primitives::retired {

void drop_retired_images(RetiredImages& images, const DropImage& drop) {
  // The caller's list is empty before the first drop runs; `taken` keeps the images alive until
  // the loop ends.
  RetiredImages taken = std::move(images);
  images.clear();
  for (auto& image : taken) {
    if (!drop) continue;
    if (auto dropped = drop(image); !dropped)
      orv::log_error(log_target, "images: a retired image stayed: {}", dropped.error().text());
  }
}

void drop_retired_images(RetiredImages& images, orv_gui::Window& window) {
  drop_retired_images(images, [&window](const std::shared_ptr<const orv_gui::RgbaImage>& image) { return window.drop_image(image.get()); });
}

}  // namespace orv_tavu_component::primitives::retired
