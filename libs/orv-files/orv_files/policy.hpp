// When an automatic save of one document is due, and the stop after a failed save so that a
// file that cannot be written is not retried behind the user's back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace orv_files::policy {

inline constexpr std::string_view kLogTarget = "orv_files::policy";

using Instant = std::chrono::steady_clock::time_point;

struct AutosavePolicy {
  std::uint64_t changes = 0;
  std::uint64_t latest = 0;
  std::uint64_t saved = 0;
  std::optional<Instant> changed_at;
  bool enabled = false;
  bool has_file = false;
  bool stopped = false;
  // The owner's mark of the view's last seen change; the policy never reads it.
  std::uint64_t seen = 0;

  void note_change(Instant now);
  // (due, change number to hand back to note_saved)
  std::pair<bool, std::uint64_t> due(Instant now) const;
  void note_saved(std::uint64_t change, bool succeeded);
  // Whether this call stopped automatic saving.
  bool stop();
};

}  // namespace orv_files::policy
