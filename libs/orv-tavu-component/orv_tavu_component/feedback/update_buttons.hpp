// The update notice's buttons: Later whenever its handler is given, then Download while an update
// can be downloaded or Restart once it is ready.
#pragma once

#include <orv_tavu_component/buttons/button.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orv_tavu_component::feedback::update {

// 0 an update can be downloaded, 1 a download runs, 2 ready to restart.
enum class UpdateState : std::uint8_t { Offered = 0, Downloading = 1, Ready = 2 };

using Handler = std::shared_ptr<std::function<void(orv_gui::Window&, orv_gui::App&)>>;

struct UpdateHandlers {
  Handler on_download, on_restart, on_later;
};

// Appends the buttons that exist to `children`, Later first.
void update_banner_buttons(const orv_gui::App& cx, std::vector<orv_gui::AnyElement>& children, UpdateState state,
                           const UpdateHandlers& handlers, buttons::ButtonSize size);

}  // namespace orv_tavu_component::feedback::update
