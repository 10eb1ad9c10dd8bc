// `UpdateBanner`: the strip that tells the user of a newer version: available, being downloaded
// (with a progress line along its lower edge) or ready to install. It only draws and hands its
// clicks to the update code, which owns the state and builds a new banner every frame.
#pragma once

#include <orv_tavu_component/feedback/update_buttons.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <string>

namespace orv_tavu_component::shell::update_banner {

using Handler = feedback::update::Handler;

struct UpdateState {
  enum class Kind : std::uint8_t { Available = 0, Downloading = 1, Ready = 2 };
  Kind kind = Kind::Available;
  // The downloaded fraction, 0 to 1; read only while downloading.
  float progress = 0;

  static UpdateState available() { return {Kind::Available, 0}; }
  static UpdateState downloading(float progress) { return {Kind::Downloading, progress}; }
  static UpdateState ready() { return {Kind::Ready, 0}; }
};

// The fraction the banner draws: outside 0..1 it is held at the nearer end and a value that is
// not a number counts as nothing downloaded, since the progress line takes only 0..1.
float shown_progress(float progress);
// The whole percent of a fraction, halves away from zero (0.425 gives 43).
int download_percent(float progress);

class UpdateBanner : public primitives::Composed {
 public:
  UpdateBanner(orv_gui::ElementId id, UpdateState state, std::string version)
      : id_(std::move(id)), state_(state), version_(std::move(version)) {}
  UpdateBanner&& on_download(Handler h) && {
    handlers_.on_download = std::move(h);
    return std::move(*this);
  }
  UpdateBanner&& on_restart(Handler h) && {
    handlers_.on_restart = std::move(h);
    return std::move(*this);
  }
  // The Later button, in every state.
  UpdateBanner&& on_later(Handler h) && {
    handlers_.on_later = std::move(h);
    return std::move(*this);
  }
  UpdateBanner&& on_dismiss(Handler h) && {
    on_dismiss_ = std::move(h);
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  UpdateState state_;
  std::string version_;
  feedback::update::UpdateHandlers handlers_;
  Handler on_dismiss_;
};

}  // namespace orv_tavu_component::shell::update_banner
