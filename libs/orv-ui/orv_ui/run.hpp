// The start-up: `run` takes the program from its command line to a running UI loop (updater
// helper form, launch files, single instance, log, first-frame guard, smoke mode, the door for
// later starts), and `run_app`, called once inside the loop, builds the application state and
// the main window in a fixed order. Every failure on the way ends in the fatal start-up report.
#pragma once

#include <orv_ui/opening.hpp>

#include <orv_platform/storage.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv_ui::run {

using orv_platform::AppId;

// What ORV_SMOKE asks: a normal run, one frame and out ("1"), or a run that stays ("hold").
enum class SmokeMode : std::uint8_t { Off = 0, Once = 1, Hold = 2 };

// The main window's default size and its smallest size.
inline constexpr float default_width = 1100, default_height = 720;
inline constexpr float minimum_width = 640, minimum_height = 420;

// ORV_SMOKE read once; a value other than "1" or "hold" is warned about and means Off.
SmokeMode smoke_mode();
SmokeMode smoke_mode_of(const std::optional<std::string>& value);

// A window of this application: the size centred, the minimum size, title and application id.
orv_gui::WindowOptions main_window_options(AppId app, orv_gui::App& cx, float width, float height);
// The options after the smoke mode's changes.
void apply_smoke_mode(orv_gui::WindowOptions& options, SmokeMode smoke);
// The options with a restored place in place of the default one.
void apply_restored_place(orv_gui::WindowOptions& options, const orv_gui::WindowPlace& place);

// The editor window's content, built inside the main window's builder: it makes the window's
// root view and takes the launch files there.
using DeskBuilder = std::function<orv::Result<orv_gui::AnyView>(AppId, orv_gui::Window&, orv_gui::App&)>;

// What `run` hands to `run_app`.
struct StartState {
  AppId app;
  SmokeMode smoke;
  orv_gui::Receiver<opening::HandOver> handovers;
  orv_gui::Sender<std::string> open_tx;
};

// The whole start; returns the exit status (the helper's, or 0 after a hand-over or a quit).
int run(AppId app, int argc, const char* const* argv, DeskBuilder desk);
void run_app(StartState state, const DeskBuilder& desk, orv_gui::App& cx);

// The main window's first frame ends the early-panic guard; in Once it prints the ready line
// and quits.
void on_first_frame(orv_gui::Window& window, SmokeMode smoke, AppId app);
void on_main_window_first_frame(SmokeMode smoke, AppId app, orv_gui::App& cx);
// Closing the main window quits the application.
void quit_with_main_window(orv_gui::App& cx, orv_gui::Window& main_window);
// The whole milliseconds a 20 ms timer came late, when that is more than 100.
std::optional<std::uint64_t> stall_lateness_ms(orv_gui::Duration passed);
// Warns whenever the main thread kept a 20 ms timer waiting over 100 ms longer.
void watch_stalls(orv_gui::App& cx);

}  // namespace orv_ui::run
