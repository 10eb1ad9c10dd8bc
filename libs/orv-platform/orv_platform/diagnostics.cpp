/*
 * Builds the diagnostics report in memory: a header, then the end of each log, cut to begin at a
 * whole line and with invalid UTF-8 replaced. diagnostics_sources and redaction_words prepare the
 * two inputs, which the caller passes to diagnostics_report. When words are given, the finished
 * text is redacted in two passes, first paths and web addresses line by line, then the words over
 * the whole text. The path pass walks code points and uses the preceding one to decide whether a
 * path may start and where it ends.
 */
#include <orv_platform/diagnostics.hpp>

#include <orv_platform/settings.hpp>
#include <orv_platform/user.hpp>

#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_platform {
namespace {

namespace fs = std::filesystem;

const char* system_name() { return "linux"; }

const char* processor_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// Closes the descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `count` bytes from `offset` on; fewer only at the end of the file.
orv::Result<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t count, const fs::path& path) {
  // A single pread may deliver less than was asked, so the loop goes on at offset + got until the
  // count is reached or a read returns 0. The string is then cut to what really came.
  std::string out;
  out.resize(count);
  std::uint64_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return orv::fail_errno(errno, path.string());
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  out.resize(got);
  return out;
}

// The tail of one log that starts at a line's start.
orv::Result<std::string> log_tail(const LogSource& source) {
  Fd f{::open(source.path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return orv::fail_errno(errno, source.path.string());
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return orv::fail_errno(errno, source.path.string());
  auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t start = 0;
  bool at_line_start = true;
  if (size > source.limit) {
    start = size - source.limit;
    // The byte before the cut tells whether the tail begins a line. For "ab\ncd\n" (6 bytes) and
    // limit 3, start is 3 and byte 2 is a line feed, so "cd\n" is kept whole. With limit 4, byte 1
    // is "b", so the tail "\ncd\n" loses everything up to its first line feed. A tail without any
    // line feed lies inside one cut line and becomes empty.
    std::string before = ORV_TRY(read_at(f.fd, start - 1, 1, source.path));
    if (before.size() != 1) return orv::fail(orv::ErrorKind::UnexpectedEof, "failed to fill whole buffer");
    at_line_start = before[0] == '\n';
  }
  std::string tail = ORV_TRY(read_at(f.fd, start, source.limit, source.path));
  if (!at_line_start) {
    size_t lf = tail.find('\n');
    tail = lf == std::string::npos ? std::string() : tail.substr(lf + 1);
  }
  return tail;
}

// One code point at i and its length in bytes; a byte that starts no valid sequence is U+FFFD.
std::pair<char32_t, size_t> code_point_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size() || !orv::is_valid_utf8(s.substr(i, n))) return {U'\uFFFD', 1};
  if (n == 1) return {c, 1};
  // The mask strips the length bits from the lead byte, and each further byte adds six bits. For
  // C3 A9, n is 2, the lead gives 3, and (3 << 6) | 0x29 is U+00E9.
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  return {cp, n};
}

bool is_boundary(char32_t c) {
  switch (c) {
    case U'"': case U'\'': case U'(': case U'[': case U'=': case U':': case U'<': return true;
    default: return orv::is_white_space(c);
  }
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// Whether the text at i starts a path or a web address.
bool starts_path(std::string_view line, size_t i) {
  char c = line[i];
  if (c == '/' || c == '\\') {
    if (i + 1 >= line.size()) return false;
    return !orv::is_white_space(code_point_at(line, i + 1).first);
  }
  if (c == '~') return i + 1 < line.size() && line[i + 1] == '/';
  if (is_ascii_letter(c) && i + 2 < line.size() && line[i + 1] == ':' && (line[i + 2] == '\\' || line[i + 2] == '/'))
    return true;
  size_t end = i;
  while (end < line.size() && is_scheme_char(line[end])) ++end;
  return end - i >= 2 && line.substr(end).starts_with("://");
}

// Where a path that starts at i ends, by what stands before it.
size_t path_end(std::string_view line, size_t i, char32_t before) {
  bool final_lf = !line.empty() && line.back() == '\n';
  if (before == U'\'') {
    size_t close = line.find('\'', i);
    return close == std::string_view::npos ? line.size() : close;
  }
  if (before == U'"') {
    for (size_t k = i; k < line.size(); ++k) {
      if (line[k] == '\\') ++k;
      else if (line[k] == '"') return k;
    }
    return line.size();
  }
  return final_lf ? line.size() - 1 : line.size();
}

// The word must not be empty: it would be found at the same place again and the loop would not
// end. redact_report drops blank words before calling. Inserted text is not searched again for the
// same word.
void replace_all(std::string& text, std::string_view word, std::string_view by) {
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(word, at)) != std::string::npos; at = hit + word.size()) {
    out.append(text, at, hit - at);
    out.append(by);
  }
  if (at == 0) return;
  out.append(text, at);
  text = std::move(out);
}

// A variable's value when it is set and valid UTF-8.
std::optional<std::string> valid_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !orv::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace

orv::Result<std::vector<LogSource>> diagnostics_sources(AppId app) {
  fs::path log = ORV_TRY(app_folder(app)) / "orv.log";
  struct stat st {};
  if (::stat(log.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::vector<LogSource>{};
    return orv::fail_errno(errno, log.string());
  }
  // The limit is fixed at the size seen now: a 1000-byte log gets 1000, a 5 MiB log 4 MiB. If the
  // log grows before the report is built, the last bytes up to that limit are taken.
  return std::vector<LogSource>{{log, std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kDiagnosticsLogLimit)}};
}

// A failure to get the display name or the shared settings fails the whole call, while an
// environment variable that is unset or not valid UTF-8 is just left out.
orv::Result<std::vector<std::string>> redaction_words() {
  std::vector<std::string> words;
  words.push_back(ORV_TRY(user_display_name()));
  words.push_back(ORV_TRY(read_shared_settings()).author);
  for (const char* name : {"USER", "USERNAME"})
    if (auto v = valid_env(name)) words.push_back(std::move(*v));
  return words;
}

orv::Result<std::string> diagnostics_report(AppId app, const std::vector<LogSource>& sources,
                                            const std::optional<std::vector<std::string>>& words) {
  std::string text = fmt::format("{} {} diagnostics\nsystem: {} {}\n", app_display_name(app), ORV_VERSION,
                                 system_name(), processor_name());
  for (const LogSource& source : sources) {
    std::string tail = ORV_TRY(log_tail(source));
    text += fmt::format("\n===== {} =====\n", orv::lossy_utf8(source.path.filename().string()));
    text += orv::lossy_utf8(tail);
  }
  // Absent words mean no redaction at all, whereas an empty list still blanks paths and web
  // addresses.
  if (words) return redact_report(text, *words);
  return text;
}

std::string redact_paths(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  char32_t before = 0;
  bool first = true;
  for (size_t i = 0; i < line.size();) {
    auto [c, n] = code_point_at(line, i);
    // In "open '/a/b': no" the slash follows a quote, so "/a/b" becomes "<path>" and the walk
    // resumes at the closing quote, giving "open '<path>': no". The line's start needs the
    // separate flag because the initial 0 is no boundary character.
    if ((first || is_boundary(before)) && starts_path(line, i)) {
      size_t end = path_end(line, i, first ? 0 : before);
      out += "<path>";
      if (end >= line.size()) break;
      // The walk goes on at the path's end, which counts as preceded by the path's last character.
      before = code_point_at(line, end - 1).first;
      i = end;
      first = false;
      continue;
    }
    out.append(line.substr(i, n));
    before = c;
    first = false;
    i += n;
  }
  return out;
}

std::string redact_report(std::string_view text, const std::vector<std::string>& words) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    out += redact_paths(text.substr(at, end - at));
    at = end;
  }
  std::vector<std::string> kept;
  for (const auto& w : words)
    if (auto t = orv::trim_white_space(w); !t.empty()) kept.emplace_back(t);
  // Longer words go first so that a shorter one cannot break them up: with "sam" and "samuel",
  // replacing "sam" first would turn "samuel" into "<user>uel".
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& w : kept) replace_all(out, w, "<user>");
  return out;
}

}  // namespace orv_platform
