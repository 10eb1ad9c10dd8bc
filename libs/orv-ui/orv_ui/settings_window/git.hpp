// The tree application's Git program setting: reading the stored path, and the background step
// that tries a chosen program and stores it only when it is Git 2.40 or later.
#pragma once

#include <orv/result.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace orv_ui::settings_window {

inline constexpr std::string_view window_log_target = "orv_ui::settings::window";

// The "git" key of the tree application's settings; absent reads as "".
orv::Result<std::string> read_git_setting();

// What the background step came to: stored (or overtaken while waiting), the program refused by
// its check, or the file not written.
struct GitOutcome {
  enum class Kind : std::uint8_t { Stored, Refused, NotSaved };
  Kind kind = Kind::Stored;
  std::string message;
};

GitOutcome check_and_store_git_path(const std::string& path, std::shared_ptr<std::atomic<std::uint64_t>> counter,
                                    std::uint64_t generation);

}  // namespace orv_ui::settings_window
