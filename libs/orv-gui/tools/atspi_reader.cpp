// orv-gui-atspi-reader: prints the accessibility tree an application shows on the desktop's
// accessibility bus, as a screen reader sees it, one object a line:
//   <indent><role name> "<name>"                      every object
//   <indent><role name> "<name>" text="<t>" caret=<n>  objects with a text interface
// usage: orv-gui-atspi-reader WINDOW-TITLE [--wait SECONDS] [--listen SECONDS]
// It waits up to SECONDS (default 10) for an application with a window named WINDOW-TITLE to
// register, then walks that application's objects depth-first. With --listen it prints instead
// "listening" once it is heard as a reader, then the application's caret and text events for
// that many seconds, one a line:
//   event TextCaretMoved <offset>
//   event TextChanged <insert|delete> <offset> <length> "<text>" Exit status: 0 printed, 1 not found or the bus failed, 2 bad usage.
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";
using Ref = sdbus::Struct<std::string, sdbus::ObjectPath>;  // (bus name, object path)

// The accessibility bus is separate from the session bus; the session bus says where it is.
std::unique_ptr<sdbus::IConnection> connect_a11y_bus() {
  auto session = sdbus::createSessionBusConnection();
  auto bus = sdbus::createProxy(*session, "org.a11y.Bus", "/org/a11y/bus");
  std::string address;
  bus->callMethod("GetAddress").onInterface("org.a11y.Bus").storeResultsTo(address);
  return sdbus::createSessionBusConnectionWithAddress(address);
}

class Reader {
 public:
  explicit Reader(sdbus::IConnection& bus) : bus_(bus) {}

  std::vector<Ref> children(const Ref& r) {
    std::vector<Ref> out;
    proxy(r).callMethod("GetChildren").onInterface(kAccessible).storeResultsTo(out);
    return out;
  }
  std::string name(const Ref& r) { return proxy(r).getProperty("Name").onInterface(kAccessible).get<std::string>(); }
  std::string role_name(const Ref& r) {
    std::string out;
    proxy(r).callMethod("GetRoleName").onInterface(kAccessible).storeResultsTo(out);
    return out;
  }
  bool has_text(const Ref& r) {
    std::vector<std::string> ifaces;
    proxy(r).callMethod("GetInterfaces").onInterface(kAccessible).storeResultsTo(ifaces);
    for (const auto& i : ifaces)
      if (i == kText) return true;
    return false;
  }
  std::string text(const Ref& r) {
    std::string out;
    proxy(r).callMethod("GetText").onInterface(kText).withArguments(int32_t{0}, int32_t{-1}).storeResultsTo(out);
    return out;
  }
  int32_t caret(const Ref& r) { return proxy(r).getProperty("CaretOffset").onInterface(kText).get<int32_t>(); }

  // The lines of `r` and its objects, depth-first; an object met twice (a cycle in a broken
  // tree) is listed once.
  std::string walk(const Ref& r) {
    seen_.clear();
    std::string out;
    walk(r, 0, out);
    return out;
  }

 private:
  void walk(const Ref& r, int depth, std::string& out) {
    std::string key = r.get<0>() + std::string(r.get<1>());
    if (!seen_.insert(key).second || depth > 64) return;
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + role_name(r) + " \"" + name(r) + "\"";
    if (has_text(r)) out += " text=\"" + text(r) + "\" caret=" + std::to_string(caret(r));
    out += '\n';
    for (const auto& c : children(r)) walk(c, depth + 1, out);
  }

  sdbus::IProxy& proxy(const Ref& r) {
    std::string key = r.get<0>() + std::string(r.get<1>());
    auto it = proxies_.find(key);
    if (it == proxies_.end())
      it = proxies_.emplace(key, sdbus::createProxy(bus_, r.get<0>(), r.get<1>())).first;
    return *it->second;
  }

  sdbus::IConnection& bus_;
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
  std::set<std::string> seen_;
};

int usage() {
  std::fprintf(stderr, "usage: orv-gui-atspi-reader WINDOW-TITLE [--wait SECONDS] [--listen SECONDS]\n");
  return 2;
}

// Applications send events only of the kinds some reader registered for.
void listen(sdbus::IConnection& bus, const std::string& app_bus_name, int seconds) {
  std::mutex out;
  auto slot = bus.addMatch(
      "type='signal',interface='org.a11y.atspi.Event.Object',sender='" + app_bus_name + "'",
      [&out](sdbus::Message& m) {
        std::string kind, text;
        int32_t d1 = 0, d2 = 0;
        try {
          sdbus::Variant any;
          m >> kind >> d1 >> d2 >> any;
          if (any.containsValueOfType<std::string>()) text = any.get<std::string>();
        } catch (const sdbus::Error&) {
          return;  // not an event of the shape readers know
        }
        std::lock_guard lock(out);
        if (m.getMemberName() == "TextCaretMoved")
          std::printf("event TextCaretMoved %d\n", d1);
        else if (m.getMemberName() == "TextChanged")
          std::printf("event TextChanged %s %d %d \"%s\"\n", kind.c_str(), d1, d2, text.c_str());
        std::fflush(stdout);
      });
  auto registry = sdbus::createProxy(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry");
  for (const char* e : {"object:text-caret-moved", "object:text-changed"})
    registry->callMethod("RegisterEvent").onInterface("org.a11y.atspi.Registry").withArguments(std::string(e));
  bus.enterEventLoopAsync();
  {
    std::lock_guard lock(out);
    std::printf("listening\n");
    std::fflush(stdout);
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  bus.leaveEventLoop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return usage();
  std::string title = argv[1];
  int wait_s = 10;
  std::optional<int> listen_s;
  for (int i = 2; i < argc; ++i) {
    const bool wait = std::strcmp(argv[i], "--wait") == 0, listening = std::strcmp(argv[i], "--listen") == 0;
    if (!(wait || listening) || i + 1 >= argc) return usage();
    char* end = nullptr;
    long v = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || v < 0 || v > 600) return usage();
    if (wait) wait_s = static_cast<int>(v);
    else listen_s = static_cast<int>(v);
  }
  try {
    auto bus = connect_a11y_bus();
    Reader reader(*bus);
    const Ref desktop{std::string("org.a11y.atspi.Registry"), sdbus::ObjectPath("/org/a11y/atspi/accessible/root")};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
    std::string last_error, names;
    do {
      try {
        names.clear();
        for (const auto& a : reader.children(desktop)) {
          bool has_window = false;
          std::string windows;
          for (const auto& w : reader.children(a)) {
            std::string n = reader.name(w);
            windows += (windows.empty() ? "\"" : ", \"") + n + "\"";
            has_window = has_window || n == title;
          }
          names += (names.empty() ? "\"" : ", \"") + reader.name(a) + "\" with [" + windows + "]";
          if (!has_window) continue;
          if (listen_s) {
            listen(*bus, a.get<0>(), *listen_s);
            return 0;
          }
          std::string lines = reader.walk(a);
          std::fputs(lines.c_str(), stdout);
          return 0;
        }
      } catch (const sdbus::Error& e) {
        // An application may leave while it is asked; the next round sees the bus anew.
        last_error = e.getName() + ": " + e.getMessage();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < until);
    std::fprintf(stderr, "orv-gui-atspi-reader: no window named \"%s\" on the accessibility bus (there are: %s)%s%s\n",
                 title.c_str(), names.empty() ? "none" : names.c_str(), last_error.empty() ? "" : "; ", last_error.c_str());
    return 1;
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "orv-gui-atspi-reader: %s: %s\n", e.getName().c_str(), e.getMessage().c_str());
    return 1;
  }
}
