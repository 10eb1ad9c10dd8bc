/*
 * Copies a worker's stderr into the log, line by line, on a thread of its own. spawn_relay_thread
 * starts relay_worker_log, which sorts each line: a parsed log line keeps its level and target, a
 * trace line is logged as an error, and the rest is only counted. The handle and the thread share
 * the last error's text under its lock, and shared ownership lets the thread outlive the handle.
 */
#include <orv_ipc/relay.hpp>
#include <orv_ipc/stream.hpp>

#include <orv/stop.hpp>
#include <orv/utf8.hpp>

#include <cstdint>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orv_ipc {

namespace {

// The length of the Unicode white-space character at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  // In valid UTF-8 the third byte is at least 0x80, so this covers U+2000 to U+200A, then U+2028,
  // U+2029 and U+202F.
  if (c == 0xE2 && at(1) == 0x80 && (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF)) return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

// The words are views into s and must not outlive it.
std::vector<std::string_view> words(std::string_view s, std::size_t max_words) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size() && out.size() < max_words) {
    if (std::size_t n = space_at(s, i)) {
      i += n;
      continue;
    }
    std::size_t start = i;
    while (i < s.size() && space_at(s, i) == 0) ++i;
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<orv::Level> level_word(std::string_view w) {
  auto level = orv::parse_level(w);
  // Off is refused like an unknown word, so a line naming it does not count as a log line.
  if (!level || *level == orv::Level::Off) return std::nullopt;
  return level;
}

bool fits_u32(std::string_view w) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  if (w.empty()) return false;
  std::uint64_t v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so v * 10 cannot overflow 64 bits however long the word is.
    if (v > 4'294'967'295ull) return false;
  }
  return true;
}

}  // namespace

RelayHandle::~RelayHandle() {
  // Destroying a joinable std::thread would end the program; detached, the relay runs on until its
  // stream ends.
  if (thread.joinable()) thread.detach();
}

std::optional<std::string> RelayHandle::last_error_text() const {
  if (!last_error) return std::nullopt;
  std::lock_guard<std::mutex> guard(last_error->lock);
  return last_error->text;
}

std::optional<WorkerLogLine> parse_worker_log_line(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  // The first "] " closes the head, so a later one stays in the message. In "[a L net] up", L must
  // be a level, net is the target and up the message; a is not examined.
  std::size_t close = line.find("] ", 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto head = words(line.substr(1, close - 1), 3);
  if (head.size() < 3) return std::nullopt;
  auto level = level_word(head[1]);
  if (!level) return std::nullopt;
  return WorkerLogLine{*level, head[2], line.substr(close + 2)};
}

bool is_trace_line(std::string_view line) {
  auto w = words(line, 3);
  // "0 main 0x1f" passes; "0: main 0x1f" fails on the colon.
  return w.size() == 3 && fits_u32(w[0]) && w[2].size() >= 2 && w[2].starts_with("0x");
}

void relay_worker_log(int fd, std::string_view relay_name, std::shared_ptr<RelayLastError> last_error) {
  ByteReader in(fd);
  std::string line;
  std::uint64_t withheld = 0;
  for (;;) {
    line.clear();
    bool failed = false;
    for (;;) {
      std::uint8_t byte = 0;
      auto n = in.read_some({&byte, 1});
      if (!n) {
        orv::log_warn(relay_name, "stderr unreadable: {}", n.error().text());
        failed = true;
        break;
      }
      // At the end of the stream a last line without a newline is still handled; the next pass
      // then finds nothing and stops.
      if (*n == 0) break;
      line.push_back(static_cast<char>(byte));
      if (byte == '\n') break;
    }
    // A blank line still holds its newline here, so empty means the end.
    if (failed || line.empty()) break;
    std::string decoded = orv::is_valid_utf8(line) ? std::move(line) : orv::lossy_utf8(line);
    std::string_view text = decoded;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (auto parsed = parse_worker_log_line(text)) {
      if (parsed->level == orv::Level::Error) {
        // Kept before the log filter is asked, so the error is remembered even when its target is
        // silenced.
        std::lock_guard<std::mutex> guard(last_error->lock);
        last_error->text = std::string(parsed->message);
      }
      if (orv::log_enabled(parsed->level, parsed->target)) orv::log(parsed->level, parsed->target, parsed->message);
    } else if (is_trace_line(text)) {
      orv::log(orv::Level::Error, relay_name, text);
    } else {
      ++withheld;
      orv::log_debug(relay_name, "native output withheld ({} lines)", withheld);
    }
    // Hands the buffer back for reuse; text points into decoded and must not be used after this.
    line = std::move(decoded);
  }
}

RelayHandle spawn_relay_thread(int fd, std::string_view relay_name) {
  RelayHandle handle;
  handle.last_error = std::make_shared<RelayLastError>();
  try {
    // The thread copies the view, not its characters, so relay_name's text must outlive the
    // thread.
    handle.thread = std::thread(relay_worker_log, fd, relay_name, handle.last_error);
  } catch (const std::system_error& e) {
    orv::log_warn(relay_name, "stderr relay not started: {}", e.what());
    ::close(fd);
  }
  return handle;
}

}  // namespace orv_ipc
