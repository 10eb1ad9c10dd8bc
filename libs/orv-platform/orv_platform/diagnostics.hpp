// The diagnostics report the user exports from the settings window: a header naming the
// application, its version and the system, then the tail of each log, on request with paths,
// web addresses and the user's names blanked out.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform {

// At most the last `limit` bytes of the file enter the report.
struct LogSource {
  std::filesystem::path path;
  std::uint64_t limit = 0;
  bool operator==(const LogSource&) const = default;
};

inline constexpr std::uint64_t kDiagnosticsLogLimit = 4 * 1024 * 1024;

// The application's orv.log with the limit min(size, 4 MiB); empty when there is no log.
orv::Result<std::vector<LogSource>> diagnostics_sources(AppId app);
// The names that sign for the user: display name, the shared author, USER, USERNAME.
orv::Result<std::vector<std::string>> redaction_words();
// The report; with words it is passed through redact_report.
orv::Result<std::string> diagnostics_report(AppId app, const std::vector<LogSource>& sources,
                                            const std::optional<std::vector<std::string>>& words);
// Every line through redact_paths, then each word (longest first) replaced by "<user>".
std::string redact_report(std::string_view text, const std::vector<std::string>& words);
// One line with everything that looks like a path or a web address replaced by "<path>".
std::string redact_paths(std::string_view line);

}  // namespace orv_platform
