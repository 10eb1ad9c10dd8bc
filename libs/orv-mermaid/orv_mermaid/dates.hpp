// Calendar arithmetic for Gantt charts, in UTC seconds since 1970: reading dates by a
// dateFormat pattern, durations, and writing axis labels by a strftime-like pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_mermaid::dates {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d);
// 0 = Sunday.
int weekday(std::int64_t day);

// Reads `text` by a pattern of YYYY, YY, MM, M, DD, D, HH, H, mm, m, ss, s, SSS, X, x and literal
// characters.
std::optional<std::int64_t> parse_date(std::string_view text, std::string_view format);
// "3d", "24h", "1.5w", "30m", "10s", "500ms"; seconds.
std::optional<double> parse_duration(std::string_view text);
// %Y %y %m %d %e %H %M %S %b %B %a %A %j %%.
std::string format_date(std::int64_t seconds, std::string_view format);

}  // namespace orv_mermaid::dates
