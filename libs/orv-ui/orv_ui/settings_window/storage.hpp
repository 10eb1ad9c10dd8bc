// The stored data of the settings window's storage section: the measured sizes of the log and of
// the recovery copies with their pending clears, the recovery limits and the changes to them, and
// `Limiting`, which carries a limits change while it is being written.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/result.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_ui::settings_window {

inline constexpr std::string_view storage_log_target = "orv_ui::settings::storage";

// Log (0) or Recovery (1); their names "Log" and "Recovery" are part of element ids.
using StoragePart = orv_platform::StoreKind;
using RecoveryLimits = orv_platform::RecoveryLimits;

struct StorageFigure {
  std::uint64_t bytes = 0;
  StoragePart part = StoragePart::Log;
  bool clear_pending = false;
  bool operator==(const StorageFigure&) const = default;
};

// What one measuring found; each half fails on its own.
struct StorageReading {
  orv::Result<std::vector<StorageFigure>> figures;
  orv::Result<RecoveryLimits> limits;
};
// Sizes, pending marks and limits of the application's stored data. Blocks: background only.
StorageReading measure_storage(orv_platform::AppId app);

// Kibibytes rounded up: 0 gives 0, 1 to 1024 give 1, 1025 gives 2.
std::uint64_t kibibytes_up(std::uint64_t bytes);

enum class LimitKind : std::uint8_t { Keep, Megabytes };
// A new value for one of the two limits.
struct LimitChange {
  LimitKind kind = LimitKind::Keep;
  std::uint64_t value = 0;
  RecoveryLimits applied_to(RecoveryLimits limits) const;
};

// The offered choices of each limit.
inline constexpr std::uint64_t keep_choices[] = {10, 20, 50};
inline constexpr std::uint64_t megabytes_choices[] = {32, 64, 256};

// Application-wide: the limits chosen and not yet written, the last failed write's text, and the
// counter of limits changes shared with the writes in flight.
struct Limiting {
  std::optional<RecoveryLimits> pending;
  std::optional<std::string> error;
  std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace orv_ui::settings_window
