// The diagnostics report of the settings window: the parts a report would hold, the label each
// is listed with, the job that builds and writes a report, and where the save panel starts.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {
class App;
}

namespace orv_ui::settings_window {

inline constexpr std::string_view diagnostics_log_target = "orv_ui::settings::diagnostics";

// One file of a report and the most the report takes from its end.
struct DiagnosticsPart {
  std::filesystem::path path;
  std::uint64_t size = 0;
  bool operator==(const DiagnosticsPart&) const = default;
};

// The application's log, when there is one. Blocks: background only.
orv::Result<std::vector<DiagnosticsPart>> diagnostics_parts(orv_platform::AppId app);
// "This app's log · 5 KB", "Crash report crash-1.txt · 0 KB" in the language in force.
std::string diagnostics_part_label(const DiagnosticsPart& part, const orv_gui::App& cx);
// Builds the report (redacted when asked) and writes it over `destination`. Blocks.
orv::Result<> diagnostics_export_job(const std::vector<DiagnosticsPart>& parts, const std::filesystem::path& destination,
                                     bool redact, orv_platform::AppId app);
// "OrvZivu-diagnostics.txt"
std::string diagnostics_file_name(orv_platform::AppId app);

// The desktop's documents folder as the user's folder list names it, or the home folder when the
// list names none that is there; none only without a home folder that is there.
std::optional<std::filesystem::path> documents_folder();

}  // namespace orv_ui::settings_window
