#include <orv_ui/settings_window/diagnostics.hpp>
#include <orv_ui/settings_window/storage.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_platform/diagnostics.hpp>

#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orv_ui::settings_window {

namespace fs = std::filesystem;

orv::Result<std::vector<DiagnosticsPart>> diagnostics_parts(orv_platform::AppId app) {
  auto sources = ORV_TRY(orv_platform::diagnostics_sources(app));
  std::vector<DiagnosticsPart> parts;
  parts.reserve(sources.size());
  for (auto& s : sources) parts.push_back({std::move(s.path), s.limit});
  return parts;
}

std::string diagnostics_part_label(const DiagnosticsPart& part, const orv_gui::App& cx) {
  const std::string name = orv::lossy_utf8(part.path.filename().native());
  std::string label = name == "orv.log" ? *i18n::text(cx, "settings.diagnostics.log")
                                        : *i18n::text(cx, "settings.diagnostics.crash", {{"name", name}});
  std::string size = fmt::format("{} KB", kibibytes_up(part.size));
  return *i18n::text(cx, "settings.diagnostics.size", {{"name", label}, {"size", size}});
}

orv::Result<> diagnostics_export_job(const std::vector<DiagnosticsPart>& parts, const fs::path& destination, bool redact,
                                     orv_platform::AppId app) {
  std::optional<std::vector<std::string>> words;
  if (redact) words = ORV_TRY(orv_platform::redaction_words());
  std::vector<orv_platform::LogSource> sources;
  sources.reserve(parts.size());
  for (const auto& p : parts) sources.push_back({p.path, p.size});
  const std::string report = ORV_TRY(orv_platform::diagnostics_report(app, sources, words));

  // A plain write where the user chose: the report is a new file of theirs, not a document to keep safe.
  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return orv::fail_errno(errno, destination.string());
  std::size_t done = 0;
  while (done < report.size()) {
    ssize_t n = ::write(fd, report.data() + done, report.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return orv::fail_errno(err, destination.string());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return orv::fail_errno(errno, destination.string());
  return {};
}

std::string diagnostics_file_name(orv_platform::AppId app) {
  return fmt::format("{}-diagnostics.txt", orv_platform::app_display_name(app));
}

namespace {

// The folder the user's folder list names for documents, as written there: "$HOME/…" or an
// absolute path; none for "$HOME/" alone (the folder is off), for any other form, or without one.
std::optional<fs::path> listed_documents_folder(const fs::path& home) {
  fs::path config = home / ".config";
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') config = xdg;
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME/")) {
      std::string rest = value.substr(6);
      if (rest.empty()) return std::nullopt;
      return home / rest;
    }
    if (value.starts_with('/')) return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> documents_folder() {
  auto home = orv_platform::home_folder();
  if (!home) return std::nullopt;
  // The desktop's own rule: a user folder that is not set, is off, or names no folder that is
  // there stands for the home folder (most fresh installs have no folder list at all).
  std::error_code ec;
  if (auto listed = listed_documents_folder(*home); listed && fs::is_directory(*listed, ec)) return listed;
  // A home that is not there is no place to start either.
  if (!fs::is_directory(*home, ec)) return std::nullopt;
  return *home;
}

}  // namespace orv_ui::settings_window
