// The process-wide levelled logger: a text filter over targets (module paths), and sinks that
// receive each record whole. Before a logger is installed, log calls write nothing.
#pragma once

#include <orv/result.hpp>

#include <fmt/core.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(Level level);
// A level name in any letter case, or nothing.
std::optional<Level> parse_level(std::string_view text);

// The filter syntax: comma-separated directives, each a bare level (the default), a bare target
// (trace for it) or target=level; the longest matching target prefix wins; an optional
// "/pattern" keeps only messages the pattern finds. Bad directives are skipped with one line on
// standard error.
class LogFilter {
 public:
  LogFilter();  // "info" for every target
  static LogFilter parse(std::string_view spec);

  Level level_for(std::string_view target) const;
  bool enabled(Level level, std::string_view target) const;
  bool message_matches(std::string_view message) const;
  // The most verbose level any target may log at.
  Level max_level() const;

 private:
  struct Directive {
    std::string target;
    Level level;
  };
  Level default_level_ = Level::Info;
  std::vector<Directive> directives_;
  std::shared_ptr<void> pattern_;  // compiled PCRE2 pattern, or null
};

// Where records go. A descriptor sink writes each line with one write(2); a callback sink gets
// the formatted line (with its line end).
struct LogSink {
  int fd = -1;
  bool colour = false;
  std::function<void(std::string_view line)> callback;
};

// "[2026-01-31T09:15:02Z INFO  target] message\n"
std::string format_log_line(std::time_t when, Level level, std::string_view target, std::string_view message);

// Installs the process's logger; the error "a logger is already set" when one is in force.
Result<> install_logger(LogFilter filter, std::vector<LogSink> sinks);
bool logger_installed();
// Drops the logger so that a test may install another. Not for program code.
void reset_logger_for_tests();

bool log_enabled(Level level, std::string_view target);
void log(Level level, std::string_view target, std::string_view message);

// Writes a record from a signal handler: no allocation, no lock, descriptor sinks only.
void log_signal_safe(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void logf(Level level, std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (log_enabled(level, target)) log(level, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void log_error(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  logf(Level::Error, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void log_warn(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  logf(Level::Warn, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void log_info(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  logf(Level::Info, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void log_debug(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  logf(Level::Debug, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void log_trace(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  logf(Level::Trace, target, text, std::forward<Args>(args)...);
}

}  // namespace orv
