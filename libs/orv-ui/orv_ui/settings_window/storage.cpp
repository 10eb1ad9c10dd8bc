/*
 * Gathers the sizes, paths and recovery limits of the stored data into one reading, and does the
 * small arithmetic the storage section needs.
 */
#include <orv_ui/settings_window/storage.hpp>

namespace orv_ui::settings_window {

StorageReading measure_storage(orv_platform::AppId app) {
  // The lambda confines the early return of `ORV_TRY`, so a failure here still leaves the limits
  // to be read.
  auto figures = [&]() -> orv::Result<std::vector<StorageFigure>> {
    auto sizes = ORV_TRY(orv_platform::storage_page_info(app));
    std::vector<StorageFigure> rows;
    rows.reserve(sizes.size());
    for (auto [part, bytes] : sizes) rows.push_back({bytes, part, ORV_TRY(orv_platform::storage_paths(app, part))});
    return rows;
  }();
  return StorageReading{std::move(figures), orv_platform::recovery_limits(app)};
}

std::uint64_t kibibytes_up(std::uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0); }

RecoveryLimits LimitChange::applied_to(RecoveryLimits limits) const {
  (kind == LimitKind::Keep ? limits.keep : limits.megabytes) = value;
  return limits;
}

}  // namespace orv_ui::settings_window
