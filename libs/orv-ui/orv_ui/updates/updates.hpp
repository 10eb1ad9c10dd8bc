// The update flow: whether this run has an updater at all (only a program inside an application
// bundle that no package manager owns has one), the `Updates` entity that holds the offered
// release and how far its package has come, the checks at launch and from the menu, the
// download with its progress, the banner drawn from that state, and arming the installer helper
// for the quit.
#pragma once

#include <orv_platform/storage.hpp>
#include <orv_platform/update/fetch.hpp>
#include <orv_platform/update/http.hpp>

#include <orv_gui/elements/view.hpp>
#include <orv_gui/runtime.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_ui::updates {

namespace fs = std::filesystem;
using orv_platform::AppId;
using orv_platform::update::UpdateOffer;

inline constexpr std::string_view build_version = "0.1.8";

// The nearest of `exe` and its ancestors whose extension is exactly "app".
std::optional<fs::path> bundle_of(const fs::path& exe);

struct Offered {};
struct Fetching {
  float progress = 0;
};
struct Fetched {
  fs::path path;
};
using UpdateStage = std::variant<Offered, Fetching, Fetched>;

// "Offered", "Fetching", or Fetched("…") with quotes, backslashes and control characters escaped.
std::string stage_text(const UpdateStage& stage);

// For the window's toast: none when a check the user asked for found nothing newer, else the
// failure's full text.
struct UpdateNotice {
  std::optional<std::string> text;
};

// Same release: equal version in all its parts, address and checksum.
bool same_release(const UpdateOffer& a, const UpdateOffer& b);

// Bytes written over the declared total, held to 0..1; 0 without a total.
float download_fraction(std::uint64_t written, std::optional<std::uint64_t> total);

// The application's quit route, which the layers above fill in; restarting takes it so that an
// armed install runs at the quit. Without one the application quits at once.
struct QuitRoute {
  std::function<void(orv_gui::App&)> run;
};

// Shows a notice of the flow in one window, as a danger when `failure`.
using ShowNotice = std::function<void(std::shared_ptr<const std::string> message, bool failure, orv_gui::App&)>;

// What the flow reads from its surroundings; tests replace it before `init_updates`.
struct UpdateSetup {
  std::string version{build_version};
  std::string endpoint = "https://code.orvoffice.org/api/v1/repos/orv/orv-office/releases/latest";
  orv_platform::update::Millis stall{30'000};
  // The running executable; the system's answer unless a test names one.
  std::function<orv::Result<fs::path>()> running_exe;
};

using CheckResult = orv::Result<std::optional<UpdateOffer>>;
// A saved and checked package, or the failure's full text.
using DownloadResult = std::variant<fs::path, std::string>;

struct Updates : orv_gui::EventEmitter<UpdateNotice> {
  fs::path app;
  std::optional<std::pair<UpdateOffer, UpdateStage>> offer;
  std::optional<fs::path> install_at_quit;
  std::optional<std::string> failure_note;
  bool dismissed = false;
  AppId app_id = AppId::OrvZivu;
  orv_gui::Subscription quit_observer;

  std::optional<std::string> take_failure_note();
  void start_update_check(bool asked_by_user, orv_gui::Context<Updates>& cx);
  void launch_check_done(CheckResult result, bool asked_by_user, orv_gui::Context<Updates>& cx);
  void offer_update_from_settings(orv_gui::Context<Updates>& cx);
  void set_download_progress(float fraction, orv_gui::Context<Updates>& cx);
  void updates_state_changed(DownloadResult result, const UpdateOffer& offered, orv_gui::Context<Updates>& cx);
  void install_now(orv_gui::Context<Updates>& cx);
  void quit_stopped_install(orv_gui::Context<Updates>& cx);
  void install_update_at_quit(orv_gui::Context<Updates>& cx);
  void dismiss_update_banner(orv_gui::Context<Updates>& cx);

  // The update banner; an empty element without an offer or once dismissed.
  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<Updates>& cx);
};

// The application-wide handle through which everything else finds the entity.
struct UpdatesHandle {
  orv_gui::Entity<Updates> entity;
};
std::optional<orv_gui::Entity<Updates>> updates_entity(const orv_gui::App& cx);

// Creates the entity when this run has an updater and starts the launch check when it is on.
void init_updates(AppId app, orv_gui::App& cx);

// The menu's check.
void updates_entity_update_2(orv_gui::App& cx);
// The close route stopped a quit: an armed install is dropped.
void updates_entity_update(orv_gui::App& cx);

// Blocking, on the background executor.
CheckResult update_check_task(const std::string& version, const std::string& endpoint, AppId app_id);
DownloadResult update_download_task(const UpdateOffer& offer, orv_gui::Sender<float> progress, AppId app_id,
                                    orv_platform::update::Millis stall);

// What the window shell places for the banner: the entity's view, or nothing without one.
std::optional<orv_gui::AnyView> update_banner_slot(orv_gui::App& cx);

// A window shows the entity's notices through `show`, and the first window the failure note.
void follow_updates(ShowNotice show, orv_gui::Window& window, orv_gui::App& cx);

// The installer helper's command line for the package and bundle: the program, then its words.
std::vector<std::string> helper_command(const fs::path& exe, const fs::path& package, const fs::path& app, long pid);

}  // namespace orv_ui::updates
