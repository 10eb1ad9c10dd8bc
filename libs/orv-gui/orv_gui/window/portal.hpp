// Desktop services: the file panels, opening an address, showing a path in the file manager, and
// the desktop's light or dark setting. The real services are the desktop portals over D-Bus; the
// test platform installs the recording fake of portal_fake.hpp instead.
//
// Panel answers: paths, cancelled, failed (with a text the caller can show), or dropped when the
// portal went away without answering. Opening and revealing are fire-and-forget: their failures are
// logged, never reported. Nothing here goes through a shell.
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/task.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_gui {

struct PanelAnswer {
  enum class Kind { Paths, Cancelled, Failed, Dropped };
  Kind kind = Kind::Cancelled;
  std::vector<std::string> paths;  // when Paths
  std::string error;               // when Failed

  static PanelAnswer with_paths(std::vector<std::string> p) { return {Kind::Paths, std::move(p), {}}; }
  static PanelAnswer cancelled() { return {Kind::Cancelled, {}, {}}; }
  static PanelAnswer failed(std::string e) { return {Kind::Failed, {}, std::move(e)}; }
  static PanelAnswer dropped() { return {Kind::Dropped, {}, {}}; }
  bool operator==(const PanelAnswer&) const = default;
};

// The open panel offers files, several at once (a portal cannot offer files and folders together).
struct OpenPanelOptions {
  bool multiple = true;
};

struct SavePanelOptions {
  std::string directory;       // where the panel starts; empty: the portal's choice
  std::string suggested_name;  // the file name it proposes
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // Blocking until the user answers: called from background jobs, never on the foreground.
  virtual PanelAnswer open_panel(const OpenPanelOptions& options) = 0;
  virtual PanelAnswer save_panel(const SavePanelOptions& options) = 0;
  // The address goes to the desktop's handler as one argument.
  virtual void open_url(const std::string& url) = 0;
  // The file manager shows the path selected; without one, its folder opens (never the file).
  virtual void reveal_path(const std::string& path) = 0;
  // The desktop's setting now; no answer or no preference counts as light.
  virtual Appearance appearance() = 0;
  // `on_change` is called, on a thread of the service, with every later change of the setting;
  // a second call replaces the first.
  virtual void watch_appearance(std::function<void(Appearance)> on_change) = 0;
};

// The desktop portals on the session bus.
std::shared_ptr<DesktopServices> portal_desktop_services();

// The services the application uses: installed by the platform or a test, else the portals.
struct Desktop {
  std::shared_ptr<DesktopServices> services;
};
void install_desktop_services(App& app, std::shared_ptr<DesktopServices> services);
std::shared_ptr<DesktopServices> desktop_services(App& app);

// The panels from foreground code: the blocking call runs on the pool.
Task<PanelAnswer> open_panel(App& app, OpenPanelOptions options);
Task<PanelAnswer> save_panel(App& app, SavePanelOptions options);
void open_url(App& app, const std::string& url);
void reveal_path(App& app, const std::string& path);

// Reads the desktop's appearance into the app and follows its changes there (each change reaches
// the foreground, sets `desktop_appearance` and calls `on_change`).
void follow_desktop_appearance(App& app, std::function<void(Appearance, App&)> on_change = {});

// "file:///a%20b" -> "/a b"; none for other schemes. And back, every byte outside the unreserved
// set and "/" percent-encoded.
std::optional<std::string> path_from_file_uri(std::string_view uri);
std::string file_uri_from_path(std::string_view path);

}  // namespace orv_gui
