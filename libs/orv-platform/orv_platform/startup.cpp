/*
 * Ends a program that cannot start with one report: a log entry, a two-language text on standard
 * error and, outside a signal handler, a dialog. fatal_startup_report and first_frame_panic_hook
 * both lead into report, which never returns. The hook takes that route only while
 * first_frame_seen is false, so note_first_frame has to be called once the first frame is drawn.
 * Reports are laid into fixed stack buffers so that the same code can serve a signal handler.
 */
#include <orv_platform/startup.hpp>

#include <orv_platform/logging.hpp>

#include <orv/log.hpp>
#include <orv/process.hpp>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace orv_platform {
namespace {

constexpr std::string_view kTarget = "orv_platform::startup";

std::atomic<bool> first_frame_seen{false};

// Text laid into a fixed buffer: a report may be written from a signal handler.
struct Buffer {
  char data[8192];
  size_t n = 0;
  void put(std::string_view s) {
    // Text that does not fit is cut silently: with n at 8190, a five-byte piece stores two bytes
    // and n stops at 8192. A larger n would make this subtraction wrap.
    size_t k = std::min(s.size(), sizeof data - n);
    std::memcpy(data + n, s.data(), k);
    n += k;
  }
  std::string_view view() const { return {data, n}; }
};

void write_stderr(std::string_view s) {
  while (!s.empty()) {
    ssize_t w = ::write(2, s.data(), s.size());
    if (w <= 0) return;
    s.remove_prefix(static_cast<size_t>(w));
  }
}

// The log path goes in last, so an overlong reason pushes it out of the buffer first.
void lay_report(Buffer& b, AppId app, std::string_view reason, std::string_view log) {
  std::string_view name = app_display_name(app);
  b.put(name);
  b.put(" 无法启动。\n");
  b.put(name);
  b.put(" could not start.\n\n");
  b.put(reason);
  b.put("\n\n日志 / Log: ");
  b.put(log);
}

// The first dialog program that starts is the one shown; how it ends does not matter.
void show_dialog(AppId app, const std::string& text) {
  std::string title(app_display_name(app));
  std::vector<orv::Command> dialogs;
  // Without --no-markup zenity would read a < or & in the reason as markup.
  dialogs.push_back(orv::Command("zenity").args({"--error", "--no-markup", "--title=" + title, "--text=" + text}));
  dialogs.push_back(orv::Command("kdialog").args({"--title", title, "--error", text}));
  dialogs.push_back(orv::Command("xmessage").args({"-title", title, "-center", text}));
  for (auto& dialog : dialogs) {
    auto child = dialog.stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
    if (!child) continue;
    (void)child->wait();
    return;
  }
}

// The dialog blocks until it is closed, so it comes after the log entry and standard error. _exit
// then leaves without running static destructors or atexit handlers.
[[noreturn]] void report(AppId app, std::string_view reason, bool in_signal) {
  Buffer line;
  line.put(app_display_name(app));
  line.put(" cannot start: ");
  line.put(reason);
  if (orv::log_enabled(orv::Level::Error, kTarget)) {
    if (in_signal) orv::log_signal_safe(orv::Level::Error, kTarget, line.view());
    else orv::log(orv::Level::Error, kTarget, line.view());
  }
  const char* log = log_path_cstr();
  Buffer text;
  lay_report(text, app, reason, log ? std::string_view(log) : "none, logging did not start");
  write_stderr(text.view());
  write_stderr("\n");
  // Starting a program is no business of a signal handler; the report on standard error stands.
  if (!in_signal && std::getenv("ORV_NO_DIALOG") == nullptr) show_dialog(app, std::string(text.view()));
  ::_exit(1);
}

}  // namespace

std::string startup_report_text(AppId app, std::string_view reason) {
  const char* log = log_path_cstr();
  Buffer b;
  lay_report(b, app, reason, log ? std::string_view(log) : "none, logging did not start");
  return std::string(b.view());
}

void fatal_startup_report(AppId app, std::string_view reason) { report(app, reason, false); }

void install_first_frame_panic_hook(AppId app) {
  // Taken before the new hook is set, and captured by value because the lambda outlives this call.
  orv::PanicHook previous = orv::take_panic_hook();
  orv::set_panic_hook([app, previous](const orv::PanicInfo& info) { first_frame_panic_hook(app, info, previous); });
}

void first_frame_panic_hook(AppId app, const orv::PanicInfo& info, const orv::PanicHook& previous) {
  if (first_frame_seen.load()) {
    if (previous) previous(info);
    return;
  }
  Buffer reason;
  reason.put("the app panicked before its first frame: ");
  // describe writes straight into the unused rest of the buffer and its result moves n on, so it
  // must not return more than the room it was given.
  reason.n += info.describe(reason.data + reason.n, sizeof reason.data - reason.n);
  report(app, reason.view(), info.signal != 0);
}

void note_first_frame() { first_frame_seen.store(true); }

}  // namespace orv_platform
