// The installer helper: a second run of the program with `--orv-install-update`, started as the
// editor quits, that waits for the editor to end, installs the downloaded package and reopens
// the application. On Linux installing and reopening are not built, so it always leaves the
// failure note for the next start and ends with status 1.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_ui::updates {

inline constexpr std::string_view helper_switch = "--orv-install-update";

struct HelperOutcome {
  bool handled = false;
  int status = 0;
};

// A decimal process number with one optional "+", at most 4294967295.
std::optional<std::uint32_t> read_process_number(std::string_view text);

// The helper's five words (the program first) run the helper; anything else is a normal start.
HelperOutcome installer_helper_mode(orv_platform::AppId app, const std::vector<std::string>& args);
HelperOutcome installer_helper_mode(orv_platform::AppId app, int argc, const char* const* argv);

// Waits while the process exists; numbers that name no single process end the wait at once.
void wait_for_process(std::uint32_t pid);

orv::Result<> install_update_unsupported(const std::filesystem::path& package, const std::filesystem::path& app);
orv::Result<> reopen_unsupported(const std::filesystem::path& app);
// "updates/failed.txt" in the application folder, holding the install error's message.
orv::Result<> write_failure_note(const orv::Error& error, const std::filesystem::path& app_folder);

}  // namespace orv_ui::updates
