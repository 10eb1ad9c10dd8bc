// The application's side of the desktop services: which services are installed, the panels run on
// the pool, and the appearance followed onto the foreground.
#include <orv_gui/runtime/channel.hpp>
#include <orv_gui/window/portal.hpp>

#include <fmt/core.h>

#include <cctype>

namespace orv_gui {

// Calls made before this one may already have taken the portal services, so an application with
// its own should install them first. A null pointer counts as none installed.
void install_desktop_services(App& app, std::shared_ptr<DesktopServices> services) {
  app.set_global(Desktop{std::move(services)});
}

std::shared_ptr<DesktopServices> desktop_services(App& app) {
  if (const Desktop* d = app.try_global<Desktop>(); d && d->services) return d->services;
  // The fallback is stored, so later calls share this one instance.
  auto services = portal_desktop_services();
  app.set_global(Desktop{services});
  return services;
}

Task<PanelAnswer> open_panel(App& app, OpenPanelOptions options) {
  auto services = desktop_services(app);
  // The panel runs on the pool, and the captured pointer keeps the services alive until it is
  // answered, even if others are installed meanwhile.
  return app.background_spawn([services, options] { return services->open_panel(options); });
}

Task<PanelAnswer> save_panel(App& app, SavePanelOptions options) {
  auto services = desktop_services(app);
  return app.background_spawn([services, options] { return services->save_panel(options); });
}

void open_url(App& app, const std::string& url) { desktop_services(app)->open_url(url); }
void reveal_path(App& app, const std::string& path) { desktop_services(app)->reveal_path(path); }

void follow_desktop_appearance(App& app, std::function<void(Appearance, App&)> on_change) {
  auto services = desktop_services(app);
  auto [tx, rx] = channel<Appearance>();
  // The watcher touches no app state and only sends. It is set up before the present appearance is
  // read, so a change between the two still comes through the channel.
  services->watch_appearance([tx](Appearance a) { (void)tx.send(a); });
  // The starting value is set without calling on_change, which hears only of later changes.
  app.set_desktop_appearance(services->appearance());
  app.spawn([rx = std::move(rx), on_change = std::move(on_change)](AsyncApp cx) mutable -> Task<void> {
       while (auto a = co_await rx.recv()) {
         auto done = cx.update([&](App& app) {
           app.set_desktop_appearance(*a);
           if (on_change) on_change(*a, app);
         });
         // The task ends when the app can no longer be updated, or when the channel yields nothing
         // more.
         if (!done) co_return;
       }
     })
      .detach();
}

std::optional<std::string> path_from_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // "file://localhost/p" and "file:///p" both name /p; another host is not a local path.
  if (!uri.starts_with('/')) {
    if (!uri.starts_with("localhost/")) return std::nullopt;
    // Drops the nine letters of the host and keeps the slash that starts the path.
    uri.remove_prefix(9);
  }
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape stays as written, and
    // decoded text is not decoded again: "%2520" gives "%20".
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      out += char(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

std::string file_uri_from_path(std::string_view path) {
  std::string out = "file://";
  // Taken as unsigned because isalnum is not defined for negative values. Bytes outside the kept
  // set are escaped one by one, so a two-byte character such as C3 A9 becomes "%C3%A9"; slashes
  // stay, as they separate the path's parts.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace orv_gui
