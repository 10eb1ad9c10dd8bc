// Where each suite application keeps its per-user data, the clearing of the log and of the
// recovery data the user asks for, the sizes shown for them and the recovery limits.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_platform {

namespace fs = std::filesystem;

enum class AppId : std::uint8_t {
  OrvDoc = 0,
  OrvTable = 1,
  OrvShow = 2,
  OrvPdf = 3,
  OrvMail = 4,
  OrvTree = 5,
  OrvZivu = 6,
  OrvAgent = 7,
};

// "orv-zivu"
std::string_view app_folder_name(AppId app);
// "OrvZivu": what log lines and messages print for the application.
std::string_view app_display_name(AppId app);

// The user's home folder: HOME, else the password database's; error "no home directory".
orv::Result<fs::path> home_folder();
// The data home joined with "OrvOffice" (not created).
orv::Result<fs::path> suite_folder();
// The suite folder joined with the application's folder name (not created).
orv::Result<fs::path> app_folder(AppId app);
orv::Result<fs::path> app_settings_path(AppId app);

// The data the user can clear, and the measured parts of an application folder.
enum class StoreKind : std::uint8_t { Log = 0, Recovery = 1 };
using StorageItem = StoreKind;

// "Log" or "Recovery".
std::string_view store_kind_name(StoreKind kind);
// "orv.log" or "recovery".
std::string_view store_item_name(StoreKind kind);

// Carries out a clear of the recovery folder asked for at an earlier run.
orv::Result<> open_storage(AppId app);
// Log: empties the log file now; Recovery: leaves the marker that the next start acts on.
orv::Result<> clear_storage_at_next_start(AppId app, StoreKind kind);
// True when the clear marker of that kind exists.
orv::Result<bool> storage_paths(AppId app, StoreKind kind);
// (Log, bytes), (Recovery, bytes).
orv::Result<std::vector<std::pair<StoreKind, std::uint64_t>>> storage_page_info(AppId app);

// The bytes of a file, or of all files below a folder; links count their own size.
orv::Result<std::uint64_t> disk_usage(const fs::path& path);
// The same measure: a missing path is 0, a folder whose listing cannot be opened fails.
orv::Result<std::uint64_t> path_size(const fs::path& path);
// The total of a folder's listing, walked to every depth; the listing is released on return.
orv::Result<std::uint64_t> folder_size(fs::directory_iterator listing);
// One (item, size) per item asked for, in that order; the first failure alone otherwise.
orv::Result<std::vector<std::pair<StorageItem, std::uint64_t>>> storage_item_size(const fs::path& app_folder,
                                                                                   const std::vector<StorageItem>& items);

struct RecoveryLimits {
  std::uint64_t keep = 20;
  std::uint64_t megabytes = 64;
  bool operator==(const RecoveryLimits&) const = default;
};
// The "recovery" section of the application's settings file.
orv::Result<RecoveryLimits> recovery_limits(AppId app);

}  // namespace orv_platform
