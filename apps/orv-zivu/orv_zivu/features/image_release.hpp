// The release of a closed tab's images: the close route hands the window the images the closed
// document drew into it, and the window drops them from its atlas at its next frame. The editor's documents
// hand over none, so in practice this only notices a window that went with its tabs.
#pragma once

#include <memory>
#include <orv/log.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_office/deliver.hpp>
#include <orv_tavu_component/primitives/retired.hpp>
#include <string_view>
#include <vector>

namespace orv_zivu::features {

inline constexpr std::string_view kImageReleaseTarget = "orv_office::close";

using ClosedImages = std::vector<std::shared_ptr<const orv_gui::RgbaImage>>;

template <orv_office::HasOffice D>
orv_gui::Task<void> release_closed_tab_images(ClosedImages images, orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx) {
  auto asked = orv_office::update_desk_async(desk, cx, [&](D&, orv_gui::Window& window, orv_gui::Context<D>&) {
    // The handles are dropped in the frame step, after the window no longer draws them.
    window.on_next_frame([images = std::move(images)](orv_gui::Window& w, orv_gui::App&) mutable {
      orv_tavu_component::primitives::retired::drop_retired_images(images, w);
    });
  });
  // The images went with the window; what failed on the way does not matter.
  if (!asked) orv::log_info(kImageReleaseTarget, "office: the window went, and its images with it");
  co_return;
}

// Starts the release as a foreground task of the desk's context.
template <orv_office::HasOffice D>
void start_image_release(ClosedImages images, orv_gui::Context<D>& cx) {
  cx.spawn([images = std::move(images)](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp app) mutable {
      return release_closed_tab_images<D>(std::move(images), std::move(self), std::move(app));
    }).detach();
}

}  // namespace orv_zivu::features
