/*
 * Works out the per-user paths of each application and measures, clears and limits what lies
 * there. Paths build on one another: home folder, suite folder, application folder, then the
 * item's name. A recovery clear takes two runs: clear_storage_at_next_start leaves a marker file,
 * and open_storage finds it at a later start and deletes the folder. open_storage therefore has to
 * run before new recovery data is written, or that data goes too. Sizes come from path_size and
 * folder_size, which call each other down the tree.
 */
#include <orv_platform/storage.hpp>

#include <orv_platform/fs.hpp>
#include <orv_platform/settings.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_platform {
namespace {

constexpr std::string_view kTarget = "orv_platform::storage";

struct AppRow {
  std::string_view folder, display;
};
// The rows stand in the order of AppId, whose value is the index: OrvZivu is 6 and finds
// "orv-zivu". A ninth application needs a wider mask in row as well as a new row, since 8 & 7 is 0
// and would give OrvDoc.
constexpr AppRow kApps[] = {
    {"orv-doc", "OrvDoc"},   {"orv-table", "OrvTable"}, {"orv-show", "OrvShow"}, {"orv-pdf", "OrvPDF"},
    {"orv-mail", "OrvMail"}, {"orv-tree", "OrvTree"},   {"orv-zivu", "OrvZivu"}, {"orv-agent", "OrvAgent"},
};

const AppRow& row(AppId app) { return kApps[static_cast<size_t>(app) & 7]; }

// The marker, ".clear-recovery" for Recovery, lies beside the recovery folder and not in it, so
// deleting the folder leaves it standing.
fs::path marker_path(const fs::path& folder, StoreKind kind) {
  return folder / (std::string(".clear-") + std::string(store_item_name(kind)));
}

// Existence, following links; a missing file is false, other failures are errors.
orv::Result<bool> file_exists(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return orv::fail_errno(errno, path.string());
}

}  // namespace

std::string_view app_folder_name(AppId app) { return row(app).folder; }
std::string_view app_display_name(AppId app) { return row(app).display; }

orv::Result<fs::path> home_folder() {
  // Paths are bytes: they are taken as the environment holds them, not as text.
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  // A user without an entry gives a return of 0 with found null, so both are tested. pw_dir points
  // into buf and is copied into the path before buf goes.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return fs::path(found->pw_dir);
  }
  return orv::fail(orv::ErrorKind::Other, "no home directory");
}

orv::Result<fs::path> suite_folder() {
  fs::path data_home;
  // A relative XDG_DATA_HOME is ignored as if unset. With an absolute one the home folder is not
  // looked up, so a missing home is then no error.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data_home = xdg;
  } else {
    data_home = ORV_TRY(home_folder()) / ".local" / "share";
  }
  return data_home / "OrvOffice";
}

orv::Result<fs::path> app_folder(AppId app) { return ORV_TRY(suite_folder()) / std::string(app_folder_name(app)); }

orv::Result<fs::path> app_settings_path(AppId app) { return ORV_TRY(app_folder(app)) / "settings.json"; }

std::string_view store_kind_name(StoreKind kind) { return kind == StoreKind::Log ? "Log" : "Recovery"; }
std::string_view store_item_name(StoreKind kind) { return kind == StoreKind::Log ? "orv.log" : "recovery"; }

orv::Result<> open_storage(AppId app) {
  fs::path folder = ORV_TRY(app_folder(app));
  fs::path marker = marker_path(folder, StoreKind::Recovery);
  if (!ORV_TRY(file_exists(marker))) return {};
  std::error_code ec;
  // The folder goes first and the marker last. If the removal fails or the program dies midway,
  // the marker is still there and the next start tries again.
  fs::remove_all(folder / "recovery", ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return orv::fail_errno(ec.value(), (folder / "recovery").string());
  }
  if (::unlink(marker.c_str()) != 0) return orv::fail_errno(errno, marker.string());
  orv::log_info(kTarget, "storage: {} cleared as asked", store_kind_name(StoreKind::Recovery));
  return {};
}

orv::Result<> clear_storage_at_next_start(AppId app, StoreKind kind) {
  fs::path folder = ORV_TRY(app_folder(app));
  if (kind == StoreKind::Recovery) {
    ORV_TRY(create_private_folders(folder));
    fs::path marker = marker_path(folder, kind);
    // Only the marker's existence counts, so it stays empty and asking twice changes nothing.
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return orv::fail_errno(errno, marker.string());
    ::close(fd);
    orv::log_info(kTarget, "storage: {} clears at the next start", store_kind_name(kind));
    return {};
  }
  fs::path log = folder / "orv.log";
  // The log is emptied in place, not unlinked, so a descriptor already open on it still refers to
  // the same file. Without O_CREAT a missing log is an error.
  int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return orv::fail_errno(errno, log.string());
  int rc = ::ftruncate(fd, 0);
  // Kept before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (rc != 0) return orv::fail_errno(err, log.string());
  orv::log_info(kTarget, "storage: {} cleared", store_kind_name(kind));
  return {};
}

orv::Result<bool> storage_paths(AppId app, StoreKind kind) {
  fs::path folder = ORV_TRY(app_folder(app));
  return file_exists(marker_path(folder, kind));
}

orv::Result<std::vector<std::pair<StoreKind, std::uint64_t>>> storage_page_info(AppId app) {
  fs::path folder = ORV_TRY(app_folder(app));
  return storage_item_size(folder, {StoreKind::Log, StoreKind::Recovery});
}

orv::Result<std::uint64_t> disk_usage(const fs::path& path) { return path_size(path); }

orv::Result<std::uint64_t> path_size(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a parent folder cannot send the walk round in
  // circles. A file that vanishes after it was listed counts as 0.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    return orv::fail_errno(errno, path.string());
  }
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  std::error_code ec;
  fs::directory_iterator listing(path, ec);
  if (ec) return orv::fail_errno(ec.value(), path.string());
  return folder_size(std::move(listing));
}

orv::Result<std::uint64_t> folder_size(fs::directory_iterator listing) {
  std::uint64_t total = 0;
  std::error_code ec;
  // A folder's own size is left out: a 100-byte file beside a subfolder holding 50 bytes gives
  // 150. A failed increment turns the iterator into the end one, which leaves the loop, so ec is
  // tested again below.
  for (auto it = std::move(listing); it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return orv::fail_errno(ec.value());
    total += ORV_TRY(path_size(it->path()));
  }
  if (ec) return orv::fail_errno(ec.value());
  return total;
}

orv::Result<std::vector<std::pair<StorageItem, std::uint64_t>>> storage_item_size(const fs::path& app_folder,
                                                                                   const std::vector<StorageItem>& items) {
  std::vector<std::pair<StorageItem, std::uint64_t>> sizes;
  for (StorageItem item : items) {
    std::uint64_t size = ORV_TRY(path_size(app_folder / std::string(store_item_name(item))));
    sizes.emplace_back(item, size);
  }
  return sizes;
}

orv::Result<RecoveryLimits> recovery_limits(AppId app) {
  fs::path path = ORV_TRY(app_settings_path(app));
  SettingsDocument doc = ORV_TRY(load_settings_file(path));
  auto section = doc.find("recovery");
  if (section == doc.end()) return RecoveryLimits{};
  // Once the section exists both keys are required; the defaults 20 and 64 serve only when it is
  // absent. For keep, 1 and 100 pass while 0, 101 and "20" in quotes are refused, not clamped.
  auto read = [&](const char* key, std::uint64_t max) -> orv::Result<std::uint64_t> {
    const SettingsDocument& v = *section;
    if (v.is_object()) {
      auto it = v.find(key);
      // Whole numbers only: 20.0 is as refused as 20.5.
      if (it != v.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))) {
        std::uint64_t n = it->get<std::uint64_t>();
        if (n >= 1 && n <= max) return n;
      }
    }
    return orv::fail(orv::ErrorKind::InvalidData, "settings: recovery {} cannot be {}", key, compact_json(v));
  };
  RecoveryLimits limits;
  limits.keep = ORV_TRY(read("keep", 100));
  limits.megabytes = ORV_TRY(read("megabytes", 4096));
  return limits;
}

}  // namespace orv_platform
