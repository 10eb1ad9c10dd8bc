/*
 * Opens an application's log for appending, after shortening an oversized one, and makes it the
 * process's logger with a panic hook in front of the earlier hook. init_logging goes in a fixed
 * order: folder, trimming, opening, logger, published path, hook. A failure up to the logger ends
 * it with no path published and no hook installed. The path is shared through one atomic pointer,
 * which the two path readers load.
 */
#include <orv_platform/logging.hpp>

#include <orv_platform/fs.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_platform {
namespace {

constexpr std::string_view kTarget = "orv_platform::logging";

// Set once, after the logger is in force; never cleared.
std::atomic<const fs::path*> log_path{nullptr};

orv::Unexpected in_context(orv::Error cause, std::string_view what, const fs::path& path) {
  return orv::fail(std::move(cause).context(fmt::format("{} {}", what, path.string())));
}

// Cuts a file over the limit to what follows the first line feed of its last 4 MiB.
orv::Result<> trim_log(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return orv::fail_errno(errno);
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  // A log of exactly 8 MiB is still left whole. One of 10 MiB is cut at 6 MiB, then on to the next
  // line feed, so the kept text starts with a complete line.
  if (size <= kLogKeepWhole) return {};
  std::string data = ORV_TRY(read_file(path).map_error([](orv::Error e) {
    int err = e.os_error();
    return err ? orv::Error::from_errno(err) : e;
  }));
  // The cut counts from the size seen above, even if the file grew since.
  size_t cut = static_cast<size_t>(size - kLogCutTo);
  size_t lf = cut < data.size() ? data.find('\n', cut) : std::string::npos;
  // With no line feed after the cut, nothing is kept and the log starts empty.
  std::string_view kept = lf == std::string::npos ? std::string_view() : std::string_view(data).substr(lf + 1);
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return orv::fail_errno(errno);
  auto written = write_all(fd, kept);
  ::close(fd);
  return written;
}

}  // namespace

orv::Result<> init_app_logging(AppId app) {
  fs::path folder = ORV_TRY(app_folder(app));
  return init_logging(app, folder);
}

orv::Result<> init_logging(AppId app, const fs::path& folder) {
  if (auto made = create_private_folders(folder); !made) return in_context(made.error(), "cannot create", folder);
  fs::path path = folder / "orv.log";
  if (auto trimmed = trim_log(path); !trimmed) return in_context(trimmed.error(), "cannot trim", path);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return in_context(orv::Error::from_errno(errno), "cannot open", path);

  auto spec = orv::env_var_text("ORV_LOG").value_or("info");
  // ORV_LOG_STYLE chooses colour for terminals; the file is always plain text.
  if (auto installed = orv::install_logger(orv::LogFilter::parse(spec), {orv::LogSink{fd, false, {}}}); !installed) {
    ::close(fd);
    return installed;
  }
  // The release store pairs with the acquire loads below, so a reader that sees the pointer sees a
  // finished path. The path is never freed, which keeps what log_path_cstr returned valid.
  log_path.store(new fs::path(path), std::memory_order_release);

  orv::install_panic_handlers();
  orv::PanicHook previous = orv::take_panic_hook();
  orv::set_panic_hook([previous](const orv::PanicInfo& info) { log_panic_hook(info, previous); });

  orv::log_info(kTarget, "{} {} started", app_display_name(app), ORV_VERSION);
  return {};
}

std::optional<fs::path> logging_started() {
  if (const fs::path* p = log_path.load(std::memory_order_acquire)) return *p;
  return std::nullopt;
}

const char* log_path_cstr() {
  const fs::path* p = log_path.load(std::memory_order_acquire);
  return p ? p->c_str() : nullptr;
}

void log_panic_hook(const orv::PanicInfo& info, const orv::PanicHook& previous) {
  if (orv::log_enabled(orv::Level::Error, kTarget)) {
    // The line is built in a buffer on the stack; the prefix takes 7 bytes and the description
    // gets the other 2041.
    char line[2048];
    std::memcpy(line, "panic: ", 7);
    size_t n = 7 + info.describe(line + 7, sizeof line - 7);
    std::string_view text(line, n);
    if (info.signal) orv::log_signal_safe(orv::Level::Error, kTarget, text);
    else orv::log(orv::Level::Error, kTarget, text);
  }
  if (previous) previous(info);
}

}  // namespace orv_platform
