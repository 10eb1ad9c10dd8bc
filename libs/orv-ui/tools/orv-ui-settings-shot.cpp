// orv-ui-settings-shot: opens the settings window offscreen on one section, in the light or dark
// theme and in English or Chinese, and writes the window's picture. The settings, the log and the
// recovery copies are those of the environment's HOME and XDG folders, so a caller points them at
// a folder it filled. With --ask the storage section's question to clear the log is open.
// Usage: orv-ui-settings-shot --section ID --mode light|dark --locale en-US|zh-CN --shot out.png
//        [--app N] [--ask]
#include "window_shot.hpp"

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings_window/view.hpp>

#include <orv_tavu_component/theme/theme.hpp>
#include <orv_tavu_component/tool_app.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/window.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

namespace kit = orv_tavu_component::theme;
using orv_ui::settings_window::SettingsView;
using orv_ui::settings_window::SettingsWindow;

int usage() {
  std::fprintf(stderr,
               "usage: orv-ui-settings-shot --section ID --mode light|dark --locale en-US|zh-CN --shot out.png [--app N] [--ask]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string section = "general", mode = "light", locale = "en-US", shot;
  int app_number = 6;
  bool ask = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--ask") ask = true;
    else if (a == "--section" && i + 1 < argc) section = argv[++i];
    else if (a == "--mode" && i + 1 < argc) mode = argv[++i];
    else if (a == "--locale" && i + 1 < argc) locale = argv[++i];
    else if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else if (a == "--app" && i + 1 < argc) app_number = std::atoi(argv[++i]);
    else return usage();
  }
  if ((mode != "light" && mode != "dark") || (locale != "en-US" && locale != "zh-CN") || shot.empty() || app_number < 0 ||
      app_number > 7)
    return usage();
  const auto app = static_cast<orv_platform::AppId>(app_number);
  int status = 0;
  orv_tavu_component::run_tool_app("orv-ui-settings-shot", true, status, [&](orv_gui::App& cx) {
    kit::Theme::set_mode(cx, mode == "dark" ? kit::Mode::Dark : kit::Mode::Light);
    orv_ui::i18n::install_catalogue(locale, cx);
    orv_ui::settings::settings_init(app, cx);
    SettingsView::open(app, cx);
    const SettingsWindow* open = cx.try_global<SettingsWindow>();
    orv_gui::Window* window = open && open->handle ? orv_gui::find_open_window(cx, open->handle->window_id()) : nullptr;
    if (!window) {
      std::fprintf(stderr, "orv-ui-settings-shot: the settings window did not open\n");
      status = 1;
      cx.quit();
      return;
    }
    auto view = window->root_view()->expect<SettingsView>();
    view.update(cx, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.open_section(section, c); });
    const orv_gui::WindowId id = window->id();
    cx.spawn([id, view, ask, &shot, &status](orv_gui::AsyncApp a) -> orv_gui::Task<void> {
        // The section's lists come back from the background meanwhile.
        auto wait = a.timer(std::chrono::milliseconds(300));
        co_await wait;
        if (ask) {
          (void)a.update([&](orv_gui::App& c) {
            view.update(c, [](SettingsView& v, orv_gui::Context<SettingsView>& vc) {
              v.pending_clear = orv_ui::settings_window::StoragePart::Log;
              vc.notify();
            });
          });
        }
        auto settle = a.timer(std::chrono::milliseconds(500));
        co_await settle;
        (void)a.update([&](orv_gui::App& c) { orv_ui::tools::write_window_shot(c, id, shot, "orv-ui-settings-shot", status); });
      }).detach();
  });
  return status;
}
