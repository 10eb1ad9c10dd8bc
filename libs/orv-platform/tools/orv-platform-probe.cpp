// orv-platform-probe: calls the platform functions from a shell, for tests and by hand.
// Usage: orv-platform-probe [--app N] [--gate FILE] COMMAND ARGS...
// Commands print their answer on standard output; a failure prints "error: {text}" on standard
// error and exits 1. Log lines go to standard error (ORV_LOG honoured) unless the command starts
// the log file.
#include <orv_platform/accessibility.hpp>
#include <orv_platform/env.hpp>
#include <orv_platform/instance.hpp>
#include <orv_platform/startup.hpp>
#include <orv_platform/logging.hpp>
#include <orv_platform/print/job.hpp>
#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>
#include <orv_platform/user.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace orv_platform;

namespace {

// Shared by all commands that act for one application; main may replace it from --app before it
// picks the command.
AppId app = AppId::OrvZivu;

// Returns the exit code, so a command can print its error and leave main in one statement.
int failed(const orv::Error& e) {
  std::fprintf(stderr, "error: %s\n", e.text().c_str());
  return 1;
}

// Callers name T themselves, because a lambda does not let the compiler deduce it through
// std::function. The show callback runs only for a good result, so a failed command prints nothing
// on standard output.
template <typename T>
int report(const orv::Result<T>& r, const std::function<void(const T&)>& show) {
  if (!r) return failed(r.error());
  show(*r);
  return 0;
}

// Falls back to "info" when ORV_LOG gives no text. Sink 2 is standard error, which keeps log lines
// out of the answers that a script reads from standard output.
void log_to_stderr() {
  auto spec = orv::env_var_text("ORV_LOG").value_or("info");
  (void)orv::install_logger(orv::LogFilter::parse(spec), {orv::LogSink{2, false, {}}});
}

// Holds the process until whoever holds an exclusive lock on the gate lets go, so that many
// probes started one after another act at the same moment.
void pass_gate(const char* gate) {
  // Read access is enough for flock, so the gate file need not be writable.
  int fd = ::open(gate, O_RDONLY | O_CLOEXEC);
  // Exits with 2, as for wrong usage, so that a bad gate path differs from a command that ran and
  // failed with 1.
  if (fd < 0) {
    std::perror(gate);
    std::exit(2);
  }
  // A shared lock waits only for an exclusive holder, so all waiting probes get through together.
  // The loop calls again when flock fails, for example because a signal interrupted the wait.
  while (::flock(fd, LOCK_SH) != 0) {
  }
  ::close(fd);
}

// The words are case-sensitive; for anything else the caller shows the usage text.
std::optional<StoreKind> store_kind(std::string_view word) {
  if (word == "Log") return StoreKind::Log;
  if (word == "Recovery") return StoreKind::Recovery;
  return std::nullopt;
}

int usage() {
  std::fputs(
      "usage: orv-platform-probe [--app N] [--gate FILE] COMMAND ARGS...\n"
      "  folders | locale | user | env-flag NAME | reduce-motion system|reduce|full\n"
      "  settings-load FILE | settings-save FILE KEY JSON | shared-settings\n"
      "  log-line LEVEL TARGET TEXT | panic TEXT\n"
      "  open-storage | storage-clear Log|Recovery | storage-pending Log|Recovery | storage-info\n"
      "  disk-usage PATH | recovery-limits\n"
      "  fatal TEXT | fatal-logged TEXT | panic-before-frame TEXT | panic-after-frame TEXT\n"
      "  instance-take [PATHS...]   (holding: prints each handed-over path on a line of its own)\n"
      "  print-pages PDF            (each page's displayed size in points, through the sheet module)\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string gate;
  // Options come before the command, in either order, and the last of a repeated one wins. An
  // option without a value is left in place, is then taken for the command and ends in the usage
  // text.
  while (args.size() >= 2 && (args[0] == "--app" || args[0] == "--gate")) {
    // The mask keeps the number within 0 to 7, so 9 becomes 1; text that is no number reads as 0.
    if (args[0] == "--app") app = static_cast<AppId>(std::atoi(args[1].c_str()) & 7);
    else gate = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage();
  std::string cmd = args[0];
  // The command itself is still args[0], so n arguments mean n + 1 entries. A wrong count makes
  // the command's branch fail and control runs on to the usage text at the end.
  auto need = [&](size_t n) { return args.size() == n + 1; };
  // Commands in this group get no standard error logger, since those that log call
  // init_app_logging themselves. The prefix "fatal" covers fatal-logged as well.
  bool starts_log = cmd == "log-line" || cmd == "panic" || cmd.starts_with("fatal") || cmd.starts_with("panic-") ||
                    cmd == "instance-take";
  if (!starts_log) log_to_stderr();
  // Waits only after the options and the logger are dealt with, so that little work is left
  // between the gate opening and the command.
  if (!gate.empty()) pass_gate(gate.c_str());

  if (cmd == "folders" && need(0)) {
    // A path that cannot be found is reported on its own line and the others still follow, so this
    // command exits with 0 either way. The name is printed with an explicit length because a
    // string_view need not end in a null byte.
    auto show = [](std::string_view name, const orv::Result<fs::path>& p) {
      if (p) std::printf("%.*s: %s\n", static_cast<int>(name.size()), name.data(), p->c_str());
      else std::printf("%.*s: error: %s\n", static_cast<int>(name.size()), name.data(), p.error().text().c_str());
    };
    show("suite", suite_folder());
    show("app", app_folder(app));
    show("app settings", app_settings_path(app));
    show("shared settings", shared_settings_path());
    return 0;
  }
  if (cmd == "locale" && need(0)) {
    std::printf("%s\n", read_locale().c_str());
    return 0;
  }
  if (cmd == "user" && need(0)) {
    return report<std::string>(user_display_name(), [](const std::string& n) { std::printf("%s\n", n.c_str()); });
  }
  if (cmd == "env-flag" && need(1)) {
    auto flag = env_flag(args[1]);
    // Three answers: "none" for an empty result, otherwise the flag's own value.
    std::printf("%s\n", !flag ? "none" : *flag ? "true" : "false");
    return 0;
  }
  if (cmd == "print-pages" && need(1)) {
    return report<std::vector<print::Size>>(print::measure_print_pages(args[1]), [](const std::vector<print::Size>& pages) {
      for (const print::Size& p : pages) std::printf("%g %g\n", p.width, p.height);
    });
  }
  if (cmd == "reduce-motion" && need(1)) {
    std::map<std::string, Motion> settings{{"system", Motion::System}, {"reduce", Motion::Reduce}, {"full", Motion::Full}};
    // Must come before the lookup below, because operator[] would add an unknown word with a
    // default value.
    if (!settings.count(args[1])) return usage();
    std::printf("%s\n", reduce_motion_from_system(settings[args[1]]) ? "true" : "false");
    return 0;
  }
  if (cmd == "settings-load" && need(1)) {
    return report<SettingsDocument>(load_settings_file(args[1]),
                                    [](const SettingsDocument& d) { std::printf("%s\n", settings_text(d).c_str()); });
  }
  if (cmd == "settings-save" && need(3)) {
    SettingsDocument value;
    // The parser throws on bad JSON. That counts as a wrong argument and exits with 2, while a
    // failed save exits with 1.
    try {
      value = SettingsDocument::parse(args[3]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: the value is no JSON: %s\n", e.what());
      return 2;
    }
    auto saved = save_settings_section(args[1], args[2], value);
    if (!saved) return failed(saved.error());
    return 0;
  }
  if (cmd == "shared-settings" && need(0)) {
    return report<SharedSettings>(read_shared_settings(), [](const SharedSettings& s) {
      std::printf("appearance %d language %d motion %d check_updates %d omarchy_sync %d author %s\n",
                  static_cast<int>(s.appearance), s.language, s.motion, s.check_updates, s.omarchy_sync,
                  s.author.c_str());
    });
  }
  if (cmd == "log-line" && need(3)) {
    if (auto started = init_app_logging(app); !started) {
      std::fprintf(stderr, "error: logging did not start: %s\n", started.error().text().c_str());
      return 1;
    }
    // The level is checked after logging has started, so an unknown level still sets up the
    // application's log before the usage text appears.
    auto level = orv::parse_level(args[1]);
    if (!level) return usage();
    orv::log(*level, args[2], args[3]);
    return 0;
  }
  if (cmd == "panic" && need(1)) {
    if (auto started = init_app_logging(app); !started) return failed(started.error());
    orv::stop(args[1]);
  }
  // Reports without starting the log; fatal-logged makes the same report with the log running.
  if (cmd == "fatal" && need(1)) fatal_startup_report(app, args[1]);
  if (cmd == "fatal-logged" && need(1)) {
    if (auto started = init_app_logging(app); !started) return failed(started.error());
    fatal_startup_report(app, args[1]);
  }
  // The two commands differ only in whether the first frame has been noted when the panic comes.
  // The hook is installed after the log and before that note.
  if ((cmd == "panic-before-frame" || cmd == "panic-after-frame") && need(1)) {
    if (auto started = init_app_logging(app); !started) return failed(started.error());
    install_first_frame_panic_hook(app);
    if (cmd == "panic-after-frame") note_first_frame();
    // A panic on another thread ends the whole process all the same.
    std::thread([&] { orv::stop(args[1]); }).join();
  }
  // Takes any number of paths, none included, so there is no count check.
  if (cmd == "instance-take") {
    // As the start-up does it: the lock first, then the log, then the door's accept loop.
    std::vector<std::string> files(args.begin() + 1, args.end());
    auto lock = instance::take_instance_lock(app, files);
    if (!lock) fatal_startup_report(app, lock.error().text());
    // The paths went to the instance that already runs, so this process leaves with 0 before it
    // starts a log or prints "held".
    if (std::holds_alternative<instance::HandedOver>(*lock)) return 0;
    if (auto started = init_app_logging(app); !started) {
      fatal_startup_report(app, "logging did not start: " + started.error().text());
    }
    std::printf("held\n");
    // Output to a pipe is buffered and the process goes on running, so without the flush a waiting
    // test would not see "held".
    std::fflush(stdout);
    // The mutex is static, so calls on different threads share it and the paths of one hand-over
    // stay together. The flush lets a reader see them while the process still holds the lock.
    auto handler = std::make_shared<instance::door::Handler>([](std::vector<std::string> paths) {
      static std::mutex out;
      std::lock_guard lock(out);
      for (auto& p : paths) std::printf("%s\n", p.c_str());
      std::fflush(stdout);
      return true;
    });
    instance::door::door_accept_loop(std::get<instance::Held>(*lock).door, handler);
  }
  if (cmd == "open-storage" && need(0)) {
    auto r = open_storage(app);
    return r ? 0 : failed(r.error());
  }
  if ((cmd == "storage-clear" || cmd == "storage-pending") && need(1)) {
    auto kind = store_kind(args[1]);
    if (!kind) return usage();
    if (cmd == "storage-clear") {
      auto r = clear_storage_at_next_start(app, *kind);
      return r ? 0 : failed(r.error());
    }
    return report<bool>(storage_paths(app, *kind), [](const bool& b) { std::printf("%s\n", b ? "true" : "false"); });
  }
  if (cmd == "storage-info" && need(0)) {
    using Info = std::vector<std::pair<StoreKind, std::uint64_t>>;
    return report<Info>(storage_page_info(app), [](const Info& info) {
      // The cast matches %llu, as the type behind std::uint64_t differs between platforms.
      for (auto& [kind, bytes] : info) std::printf("%s %llu\n", std::string(store_kind_name(kind)).c_str(), static_cast<unsigned long long>(bytes));
    });
  }
  if (cmd == "disk-usage" && need(1)) {
    return report<std::uint64_t>(disk_usage(args[1]), [](const std::uint64_t& n) { std::printf("%llu\n", static_cast<unsigned long long>(n)); });
  }
  if (cmd == "recovery-limits" && need(0)) {
    return report<RecoveryLimits>(recovery_limits(app), [](const RecoveryLimits& l) {
      std::printf("%llu %llu\n", static_cast<unsigned long long>(l.keep), static_cast<unsigned long long>(l.megabytes));
    });
  }
  // Reached by an unknown command and by a known one with the wrong number of arguments.
  return usage();
}
