// The application: created on a platform with its asset source, run with a launch closure that
// is called once on the foreground thread inside the loop; run returns when the loop ends.
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/assets/asset_source.hpp>
#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/runtime/platform.hpp>

#include <functional>
#include <memory>

namespace orv_gui {

class Application {
 public:
  // No windows: the loop of headless_platform().
  static Application headless();
  explicit Application(std::unique_ptr<Platform> platform, Clock clock = Clock::real());
  Application(Application&&) noexcept = default;
  Application& operator=(Application&&) = delete;
  // Releases what is left (release callbacks run) if the quit route did not already.
  ~Application();

  // Installs the asset source; icons, fonts and the asset cache read through it.
  Application& with_assets(std::shared_ptr<AssetSource> source);

  void run(std::move_only_function<void(App&)> launch);

  App& app() { return *state_->app; }
  const std::shared_ptr<detail::AppState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::AppState> state_;
};

}  // namespace orv_gui
