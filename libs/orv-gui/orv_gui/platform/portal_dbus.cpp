// The desktop portals through sdbus-c++. Each panel and each call has a connection of its own,
// used by one thread only (sd-bus connections are not thread-safe): the Response signal is
// subscribed before the call, at the request path the portal will use, and the connection is then
// pumped here until the answer comes or the portal leaves the bus. The appearance watcher has its
// own connection with its own event loop thread, registered before that loop starts.
#include <orv_gui/window/portal.hpp>

#include <orv/log.hpp>
#include <orv/process.hpp>

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace orv_gui {
namespace {

// Turns file panels, opening links, revealing files and the light or dark setting into D-Bus
// calls, with fallbacks when nobody answers. Both panels fill an option map and hand it to one
// blocking routine, which makes a token, derives the request path from it, calls the portal and
// waits until a PanelAnswer exists. Links and reveals run on detached threads and report failure
// only to the log. The appearance is read once on demand or followed by a watcher, the only state
// kept between calls, guarded by a mutex. D-Bus errors are caught here and become an answer, a
// default or a log line.
constexpr const char* kLog = "orv_gui::portal";
constexpr const char* kDesktopName = "org.freedesktop.portal.Desktop";
constexpr const char* kDesktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kOpenUri = "org.freedesktop.portal.OpenURI";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

using Options = std::map<std::string, sdbus::Variant>;

// Maps the bus errors that mean nobody serves the name, object or method to one phrase. Other
// errors give their message, or their name when the message is empty, so the text still says
// something.
std::string describe(const sdbus::Error& e) {
  const std::string& name = e.getName();
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.UnknownMethod")
    return "no desktop portal answers";
  if (name.starts_with("org.freedesktop.DBus.Error.") && e.getMessage().find("session bus") != std::string::npos)
    return "no session bus";
  return e.getMessage().empty() ? name : e.getMessage();
}

std::string connect_failure(const sdbus::Error& e) { return fmt::format("no session bus: {}", e.getMessage()); }

// A failed query counts as no owner, so a panel waiting on a broken connection ends instead of
// polling on.
bool name_has_owner(sdbus::IConnection& conn, const std::string& name) {
  try {
    auto bus = sdbus::createProxy(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool has = false;
    bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(has);
    return has;
  } catch (const sdbus::Error&) {
    return false;
  }
}

// "/org/freedesktop/portal/desktop/request/1_42/orv7": where the portal puts the request of the
// caller `unique` (":1.42") made with `token`.
std::string request_path(const std::string& unique, const std::string& token) {
  std::string sender = unique.starts_with(':') ? unique.substr(1) : unique;
  for (char& c : sender)
    if (c == '.') c = '_';
  return fmt::format("{}/request/{}/{}", kDesktopPath, sender, token);
}

// The token becomes the last element of an object path, so it holds only letters, digits and an
// underscore. The counter is atomic because panels may run on several threads at once; in process
// 4120 the first token is "orv4120_1".
std::string next_token() {
  static std::atomic<uint64_t> counter{0};
  return fmt::format("orv{}_{}", getpid(), ++counter);
}

// Code 0 is success, 1 is the user's cancel, and any other code is a failure. A success with no
// "uris", or with none that names a local file, also counts as cancelled, so with_paths gets at
// least one path. In a mixed selection the local files are kept and the rest are logged.
PanelAnswer answer_from(uint32_t code, const std::map<std::string, sdbus::Variant>& results) {
  if (code == 1) return PanelAnswer::cancelled();
  if (code != 0) return PanelAnswer::failed("the portal ended the request");
  std::vector<std::string> paths;
  if (auto it = results.find("uris"); it != results.end() && it->second.containsValueOfType<std::vector<std::string>>()) {
    for (const auto& uri : it->second.get<std::vector<std::string>>()) {
      if (auto p = path_from_file_uri(uri)) paths.push_back(*p);
      else orv::log_warn(kLog, "the file panel gave an address that is no local file: {}", uri);
    }
  }
  if (paths.empty()) return PanelAnswer::cancelled();
  return PanelAnswer::with_paths(std::move(paths));
}

// One FileChooser request from call to Response.
PanelAnswer run_panel(const char* method, Options options) {
  // Declared outside the try below so that it outlives the proxies made on it.
  std::unique_ptr<sdbus::IConnection> conn;
  try {
    conn = sdbus::createSessionBusConnection();
  } catch (const sdbus::Error& e) {
    return PanelAnswer::failed(connect_failure(e));
  }
  try {
    std::string token = next_token();
    options["handle_token"] = sdbus::Variant(token);
    // Declared before the request proxy, whose handler writes to it by reference, so it is
    // destroyed after that proxy.
    std::optional<PanelAnswer> answer;
    auto subscribe = [&](const std::string& path) {
      auto proxy = sdbus::createProxy(*conn, kDesktopName, path);
      proxy->uponSignal("Response").onInterface(kRequest).call(
          [&answer](uint32_t code, std::map<std::string, sdbus::Variant> results) { answer = answer_from(code, results); });
      proxy->finishRegistration();
      return proxy;
    };
    std::string expected = request_path(conn->getUniqueName(), token);
    auto request = subscribe(expected);
    auto desktop = sdbus::createProxy(*conn, kDesktopName, kDesktopPath);
    // The method's reply carries only the request's handle; what the user chose comes later, in
    // the Response signal.
    sdbus::ObjectPath handle;
    desktop->callMethod(method).onInterface(kFileChooser).withArguments(std::string(), std::string(), options).storeResultsTo(handle);
    // An older portal may put the request elsewhere.
    if (handle != expected) request = subscribe(handle);

    auto last_check = std::chrono::steady_clock::now();
    while (!answer) {
      // Handles everything already queued before sleeping: a Response read in while the method
      // call waited for its reply would not make the socket readable again.
      while (!answer && conn->processPendingRequest()) {
      }
      if (answer) break;
      auto poll_data = conn->getEventLoopPollData();
      pollfd fd{poll_data.fd, poll_data.events, 0};
      ::poll(&fd, 1, 200);
      auto now = std::chrono::steady_clock::now();
      // Each poll sleeps at most 200 ms, so on a quiet bus this check runs at about the third
      // wake-up, near 600 ms.
      if (now - last_check > std::chrono::milliseconds(500)) {
        last_check = now;
        // The portal left without answering: the panel went away.
        if (!answer && !name_has_owner(*conn, kDesktopName)) {
          // The owner query reads from the same connection and may have queued a Response sent
          // just before the portal left, so the queue is emptied once more before giving up.
          while (!answer && conn->processPendingRequest()) {
          }
          if (!answer) return PanelAnswer::dropped();
        }
      }
    }
    return *answer;
  } catch (const sdbus::Error& e) {
    return PanelAnswer::failed(describe(e));
  }
}

// Only an unsigned 1 means dark; any other number or type gives Light.
Appearance appearance_of(const sdbus::Variant& value) {
  // Read wraps the value in one more variant than ReadOne does.
  sdbus::Variant v = value;
  while (v.containsValueOfType<sdbus::Variant>()) v = v.get<sdbus::Variant>();
  if (v.containsValueOfType<uint32_t>() && v.get<uint32_t>() == 1) return Appearance::Dark;
  return Appearance::Light;
}

class PortalDesktop : public DesktopServices {
 public:
  // The loop is stopped first so that no handler runs while its proxy is destroyed, and the proxy
  // goes before the connection it uses.
  ~PortalDesktop() override {
    std::lock_guard lock(m_);
    if (watch_conn_) watch_conn_->leaveEventLoop();
    watch_proxy_.reset();
    watch_conn_.reset();
  }

  PanelAnswer open_panel(const OpenPanelOptions& o) override {
    Options options;
    options["multiple"] = sdbus::Variant(o.multiple);
    return run_panel("OpenFile", std::move(options));
  }

  PanelAnswer save_panel(const SavePanelOptions& o) override {
    Options options;
    if (!o.suggested_name.empty()) options["current_name"] = sdbus::Variant(o.suggested_name);
    if (!o.directory.empty()) {
      // Sent as an array of bytes, not as a D-Bus string, which would have to be valid UTF-8;
      // "/tmp" becomes five bytes.
      std::vector<uint8_t> folder(o.directory.begin(), o.directory.end());
      folder.push_back(0);  // a byte string, NUL-terminated
      options["current_folder"] = sdbus::Variant(folder);
    }
    return run_panel("SaveFile", std::move(options));
  }

  void open_url(const std::string& url) override {
    // The thread owns a copy of the address and calls a static function, so it needs neither the
    // caller's string nor this object.
    std::thread([url] { open_url_now(url); }).detach();
  }

  void reveal_path(const std::string& path) override {
    std::thread([path] {
      try {
        auto conn = sdbus::createSessionBusConnection();
        auto fm = sdbus::createProxy(*conn, kFileManagerName, kFileManagerPath);
        std::vector<std::string> uris{file_uri_from_path(path)};
        // With no results to store, the call is still sent at the end of this statement, and an
        // error reply throws into the catch below.
        fm->callMethod("ShowItems").onInterface(kFileManagerName).withArguments(uris, std::string());
        return;
      } catch (const sdbus::Error& e) {
        orv::log_info(kLog, "no file manager shows {} ({}); opening its folder", path, describe(e));
      }
      // "/home/a/b.txt" opens "/home/a"; a bare "b.txt" has no parent and opens "/".
      std::string folder = std::filesystem::path(path).parent_path().string();
      open_url_now(file_uri_from_path(folder.empty() ? "/" : folder));
    }).detach();
  }

  Appearance appearance() override {
    try {
      auto conn = sdbus::createSessionBusConnection();
      auto desktop = sdbus::createProxy(*conn, kDesktopName, kDesktopPath);
      sdbus::Variant value;
      desktop->callMethod("Read").onInterface(kSettings).withArguments(std::string("org.freedesktop.appearance"),
                                                                         std::string("color-scheme")).storeResultsTo(value);
      return appearance_of(value);
    } catch (const sdbus::Error& e) {
      orv::log_debug(kLog, "the desktop appearance is not known ({}); light", describe(e));
      return Appearance::Light;
    }
  }

  // Replaces any earlier watch; if the new one fails, none is left. on_change runs on the
  // watcher's loop thread and hears only later changes, so the current value has to come from
  // appearance().
  void watch_appearance(std::function<void(Appearance)> on_change) override {
    std::lock_guard lock(m_);
    if (watch_conn_) {
      watch_conn_->leaveEventLoop();
      watch_proxy_.reset();
      watch_conn_.reset();
    }
    try {
      auto conn = sdbus::createSessionBusConnection();
      auto proxy = sdbus::createProxy(*conn, kDesktopName, kDesktopPath);
      proxy->uponSignal("SettingChanged").onInterface(kSettings).call(
          [on_change](std::string ns, std::string key, sdbus::Variant value) {
            if (ns == "org.freedesktop.appearance" && key == "color-scheme") on_change(appearance_of(value));
          });
      proxy->finishRegistration();
      conn->enterEventLoopAsync();
      // Kept only once everything above has succeeded; after a throw the members stay empty.
      watch_conn_ = std::move(conn);
      watch_proxy_ = std::move(proxy);
    } catch (const sdbus::Error& e) {
      orv::log_debug(kLog, "the desktop appearance cannot be followed: {}", describe(e));
    }
  }

 private:
  // Blocks until the portal replies, hence the threads around it. A reply without an error counts
  // as opened: the handle is dropped and no Response is awaited.
  static void open_url_now(const std::string& url) {
    try {
      auto conn = sdbus::createSessionBusConnection();
      auto desktop = sdbus::createProxy(*conn, kDesktopName, kDesktopPath);
      sdbus::ObjectPath handle;
      desktop->callMethod("OpenURI").onInterface(kOpenUri).withArguments(std::string(), url, Options{}).storeResultsTo(handle);
      return;
    } catch (const sdbus::Error& e) {
      orv::log_debug(kLog, "no portal opens {} ({}); trying xdg-open", url, describe(e));
    }
    // One argument, no shell.
    auto child = orv::Command("xdg-open").arg(url).stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
    if (!child) {
      orv::log_warn(kLog, "{} did not open: {}", url, child.error().text());
      return;
    }
    child->detach();
  }

  std::mutex m_;
  // Declared before the proxy, so that it is also destroyed after it.
  std::unique_ptr<sdbus::IConnection> watch_conn_;
  std::unique_ptr<sdbus::IProxy> watch_proxy_;
};

}  // namespace

std::shared_ptr<DesktopServices> portal_desktop_services() { return std::make_shared<PortalDesktop>(); }

}  // namespace orv_gui
