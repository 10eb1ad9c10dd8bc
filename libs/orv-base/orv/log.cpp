/*
 * Filters records by target and message, lays them out as lines and writes them to the installed
 * sinks. One atomic pointer holds the current Logger: install_logger publishes it complete, and
 * log calls read it without a lock. log goes through emit, which shares formatted lines between
 * sinks under a mutex; log_signal_safe lays out in a stack buffer and takes neither the mutex nor
 * the callbacks.
 */
#include <orv/log.hpp>

// Must come before pcre2.h, which uses it to map the generic names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace orv {
namespace {

std::string trim_ascii(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// The filter and sinks do not change after installation, so readers need no lock for them;
// write_lock only orders output.
struct Logger {
  LogFilter filter;
  std::vector<LogSink> sinks;
  std::mutex write_lock;
};

// Held while a logger is installed or reset; log calls do not take it.
std::mutex install_lock;
std::atomic<Logger*> active{nullptr};
// Loggers replaced in tests are kept, since another thread may still be writing through one.
std::vector<std::unique_ptr<Logger>> retired;

// Repeats partial writes and gives up silently on an error, since a logger has nowhere to report
// its own failure.
void write_sink_bytes(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

const char* level_colour(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    default: return "\x1b[36m";
  }
}

// RFC 3339 UTC to the second, without the C library's locale-dependent calls.
size_t format_time(std::time_t t, char* out) {
  long long days = t / 86400, rem = t % 86400;
  // Division truncates towards zero, so times before 1970 need a step down: -1 gives day -1 and
  // second 86399.
  if (rem < 0) { rem += 86400; --days; }
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  long long z = days + 719468;
  // An era is 400 years, or 146097 days. The adjustment for negative z makes the division round
  // down, which keeps doe between 0 and 146096.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. For 2026-01-31, z is 739952, era 5 and doe
  // 9467, so yoe is 9461 / 365 = 25.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  // Years start on 1 March here, which puts the leap day last; the example gives day 336.
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month 0 is March. The example gives month 10 and, below, day 336 - 306 + 1 = 31.
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year: the example's 2025 becomes 2026.
  if (m <= 2) ++y;
  int hh = static_cast<int>(rem / 3600), mm = static_cast<int>(rem % 3600 / 60), ss = static_cast<int>(rem % 60);
  auto two = [](char* p, int v) { p[0] = static_cast<char>('0' + v / 10); p[1] = static_cast<char>('0' + v % 10); };
  int yi = static_cast<int>(y);
  out[0] = static_cast<char>('0' + yi / 1000 % 10);
  out[1] = static_cast<char>('0' + yi / 100 % 10);
  out[2] = static_cast<char>('0' + yi / 10 % 10);
  out[3] = static_cast<char>('0' + yi % 10);
  out[4] = '-';
  two(out + 5, static_cast<int>(m));
  out[7] = '-';
  two(out + 8, static_cast<int>(d));
  out[10] = 'T';
  two(out + 11, hh);
  out[13] = ':';
  two(out + 14, mm);
  out[16] = ':';
  two(out + 17, ss);
  out[19] = 'Z';
  return 20;
}

// Lays a line out into buf without allocating; returns its length (cut to the buffer).
size_t layout_line(char* buf, size_t size, std::time_t when, Level level, std::string_view target,
                   std::string_view message, bool colour) {
  size_t n = 0;
  auto put = [&](std::string_view s) {
    // Keeps one byte back for the line end, so n never passes size - 1 and the subtraction cannot
    // wrap; size must be at least 1.
    size_t k = std::min(s.size(), size - 1 - n);
    std::memcpy(buf + n, s.data(), k);
    n += k;
  };
  char stamp[24];
  put("[");
  put(std::string_view(stamp, format_time(when, stamp)));
  put(" ");
  if (colour) put(level_colour(level));
  std::string_view name = level_name(level);
  put(name);
  if (colour) put("\x1b[0m");
  // Pads by the bare name's length, not counting colour codes, so "INFO" gets one space and the
  // targets line up.
  for (size_t i = name.size(); i < 5; ++i) put(" ");
  put(" ");
  put(target);
  put("] ");
  put(message);
  buf[n++] = '\n';
  return n;
}

void emit(Logger& logger, Level level, std::string_view target, std::string_view message) {
  std::time_t now = std::time(nullptr);
  // Each form is built when the first sink needs it and reused for the rest, so a record is
  // formatted at most twice.
  std::string plain, coloured;
  // Keeps lines from different threads whole. Callbacks run under this lock too, and the mutex is
  // not recursive, so a callback must not log.
  std::lock_guard lock(logger.write_lock);
  for (auto& sink : logger.sinks) {
    std::string& line = sink.colour ? coloured : plain;
    if (line.empty()) {
      line = format_log_line(now, level, target, message);
      if (sink.colour) {
        std::string_view name = level_name(level);
        // The search starts after "[" and the 20-character time, so a letter in the stamp cannot
        // match.
        size_t at = line.find(name, 21);
        // The reset goes in first, because inserting the colour before the name would shift this
        // position.
        line.insert(at + name.size(), "\x1b[0m");
        line.insert(at, level_colour(level));
      }
    }
    if (sink.callback) sink.callback(line);
    if (sink.fd >= 0) write_sink_bytes(sink.fd, line.data(), line.size());
  }
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "OFF";
}

std::optional<Level> parse_level(std::string_view text) {
  std::string lower;
  // Folds ASCII letters only, without the locale.
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "off") return Level::Off;
  if (lower == "error") return Level::Error;
  if (lower == "warn") return Level::Warn;
  if (lower == "info") return Level::Info;
  if (lower == "debug") return Level::Debug;
  if (lower == "trace") return Level::Trace;
  return std::nullopt;
}

LogFilter::LogFilter() = default;

LogFilter LogFilter::parse(std::string_view spec) {
  LogFilter f;
  std::string_view directives = spec, pattern;
  bool has_pattern = false;
  // The first slash ends the directives; any later one belongs to the pattern.
  // "info,orv=debug/lost" sets a default, one target and the pattern "lost".
  if (size_t slash = spec.find('/'); slash != std::string_view::npos) {
    directives = spec.substr(0, slash);
    pattern = spec.substr(slash + 1);
    has_pattern = true;
  }
  size_t start = 0;
  // The last directive sets start to size + 1, which ends the loop; empty pieces, as after a
  // trailing comma, are skipped.
  while (start <= directives.size()) {
    size_t comma = directives.find(',', start);
    if (comma == std::string_view::npos) comma = directives.size();
    std::string d = trim_ascii(directives.substr(start, comma - start));
    start = comma + 1;
    if (d.empty()) continue;
    size_t eq = d.find('=');
    // A bare word is tried as a level first, so a target named like a level needs the "=" form. A
    // later bare level replaces an earlier one.
    if (eq == std::string::npos) {
      if (auto level = parse_level(d)) {
        f.default_level_ = *level;
      } else if (d.find_first_of(" \t") == std::string::npos) {
        f.directives_.push_back({d, Level::Trace});
      } else {
        std::fprintf(stderr, "warning: invalid logging spec '%s', ignoring it\n", d.c_str());
      }
      continue;
    }
    std::string target = trim_ascii(d.substr(0, eq));
    auto level = parse_level(trim_ascii(d.substr(eq + 1)));
    if (target.empty() || !level || d.find('=', eq + 1) != std::string::npos) {
      std::fprintf(stderr, "warning: invalid logging spec '%s', ignoring it\n", d.c_str());
      continue;
    }
    f.directives_.push_back({target, *level});
  }
  if (has_pattern) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    // With PCRE2_UTF the pattern must be valid UTF-8, or compiling fails and the filter runs
    // without a pattern.
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF,
                                   &code, &offset, nullptr);
    if (re) {
      // Copies of the filter share the compiled pattern, and the last one frees it; the void type
      // keeps PCRE2 out of the header.
      f.pattern_ = std::shared_ptr<void>(re, [](void* p) { pcre2_code_free(static_cast<pcre2_code*>(p)); });
    } else {
      std::fprintf(stderr, "warning: invalid regex filter '%.*s', ignoring it\n", static_cast<int>(pattern.size()),
                   pattern.data());
    }
  }
  return f;
}

Level LogFilter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // Prefixes are compared as plain text, so "orv" also covers "orv_gui". With orv=warn and
    // orv_gui=debug, "orv_gui::x" gets debug; between equal lengths the later directive wins.
    if (target.starts_with(d.target) && (!best || d.target.size() >= best->target.size())) best = &d;
  }
  return best ? best->level : default_level_;
}

bool LogFilter::enabled(Level level, std::string_view target) const {
  // A larger number is more verbose: at Warn (2), Error (1) passes and Info (3) does not. A target
  // set to Off passes nothing, as Error is already above 0.
  return level != Level::Off && static_cast<int>(level) <= static_cast<int>(level_for(target));
}

bool LogFilter::message_matches(std::string_view message) const {
  if (!pattern_) return true;
  auto* re = static_cast<pcre2_code*>(pattern_.get());
  // Match data belongs to one call, so threads can share the compiled pattern.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(message.data()), message.size(), 0, 0, md, nullptr);
  pcre2_match_data_free(md);
  // Negative codes cover errors as well as no match, so a message that is not valid UTF-8 is
  // dropped when a pattern is set.
  return rc >= 0;
}

Level LogFilter::max_level() const {
  // Starts from the default, which applies wherever no directive matches.
  Level max = default_level_;
  for (const auto& d : directives_) {
    if (static_cast<int>(d.level) > static_cast<int>(max)) max = d.level;
  }
  return max;
}

std::string format_log_line(std::time_t when, Level level, std::string_view target, std::string_view message) {
  std::string line;
  // The fixed parts take 31 bytes: bracket, time, padded level, spaces, closing bracket and line
  // end. With 40 spare, layout_line never cuts here.
  line.resize(40 + target.size() + message.size());
  size_t n = layout_line(line.data(), line.size(), when, level, target, message, false);
  line.resize(n);
  return line;
}

Result<> install_logger(LogFilter filter, std::vector<LogSink> sinks) {
  std::lock_guard lock(install_lock);
  // Checked under the lock, so of two racing installers only one succeeds.
  if (active.load()) return fail(ErrorKind::Other, "a logger is already set");
  auto* logger = new Logger{std::move(filter), std::move(sinks), {}};
  // Published only once fully built; from here the pointer owns the logger, which is not freed
  // while active.
  active.store(logger);
  return {};
}

bool logger_installed() { return active.load() != nullptr; }

void reset_logger_for_tests() {
  std::lock_guard lock(install_lock);
  // Takes the logger out of use first, then hands it to retired, so a thread that loaded the
  // pointer earlier can still finish with it.
  if (Logger* old = active.exchange(nullptr)) retired.emplace_back(old);
}

bool log_enabled(Level level, std::string_view target) {
  // Acquire pairs with the store in install_logger, so a thread that sees the pointer also sees
  // the filled-in filter and sinks.
  Logger* logger = active.load(std::memory_order_acquire);
  return logger && logger->filter.enabled(level, target);
}

void log(Level level, std::string_view target, std::string_view message) {
  Logger* logger = active.load(std::memory_order_acquire);
  // Ordered by cost: the level test rejects most unwanted records before the pattern has to run.
  if (!logger || !logger->filter.enabled(level, target) || !logger->filter.message_matches(message)) return;
  emit(*logger, level, target, message);
}

void log_signal_safe(Level level, std::string_view target, std::string_view message) {
  Logger* logger = active.load(std::memory_order_acquire);
  // The message pattern is not applied, since matching would allocate; records it would drop are
  // written here.
  if (!logger || !logger->filter.enabled(level, target)) return;
  // A longer record is cut to 4095 bytes and still ends its line.
  char buf[4096];
  for (const auto& sink : logger->sinks) {
    if (sink.fd < 0) continue;
    // Laid out afresh for each sink, as colour may differ. Without the lock, a line may fall among
    // those another thread is writing.
    size_t n = layout_line(buf, sizeof buf, std::time(nullptr), level, target, message, sink.colour);
    write_sink_bytes(sink.fd, buf, n);
  }
}

}  // namespace orv
