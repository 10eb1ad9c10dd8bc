#include <orv_platform/update/http.hpp>

#include <orv/utf8.hpp>

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace orv_platform::update {

using Clock = std::chrono::steady_clock;

namespace {

// Body bytes held while the reader is busy; beyond this the transfer pauses.
constexpr std::size_t hold_limit = 256 * 1024;
// The longest single poll, so that the limits are looked at often enough.
constexpr int poll_step_ms = 100;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string duration_text(Millis d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

struct Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ClientSettings settings;
  char errbuf[CURL_ERROR_SIZE] = {};

  std::vector<std::string> head;  // the last answer's header lines
  bool head_done = false;
  std::string held;               // body bytes not yet read
  std::size_t held_from = 0;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  Clock::time_point started, last_activity;
  std::optional<Clock::time_point> connected_at;

  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    t->last_activity = Clock::now();
    if (line.starts_with("HTTP/")) {
      t->head.clear();
      t->head_done = false;
    }
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      // An interim answer (100 Continue and the like) is followed by the real one.
      if (code >= 200 || code == 0) t->head_done = true;
    } else {
      t->head.emplace_back(line);
    }
    return size * n;
  }

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->last_activity = Clock::now();
    t->head_done = true;
    if (t->held.size() - t->held_from >= hold_limit) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (t->held_from > 0) {
      t->held.erase(0, t->held_from);
      t->held_from = 0;
    }
    t->held.append(data, size * n);
    return size * n;
  }

  orv::Error curl_error() const {
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    auto kind = result == CURLE_OPERATION_TIMEDOUT ? orv::ErrorKind::TimedOut : orv::ErrorKind::Other;
    return orv::Error(kind, lower_first(text));
  }

  orv::Error timed_out(std::string_view what, Millis limit) const {
    return orv::Error(orv::ErrorKind::TimedOut, fmt::format("{} took longer than {}", what, duration_text(limit)));
  }

  // Runs the transfer until `ready` holds or it ends, keeping every time limit.
  template <typename Ready>
  orv::Result<> drive(Ready ready) {
    for (;;) {
      if (ready()) return {};
      if (done) return result == CURLE_OK ? orv::Result<>{} : orv::fail(curl_error());
      if (paused) {
        paused = false;
        last_activity = Clock::now();
        curl_easy_pause(easy, CURLPAUSE_CONT);
        continue;
      }
      int running = 0;
      if (CURLMcode m = curl_multi_perform(multi, &running); m != CURLM_OK) {
        return orv::fail(orv::ErrorKind::Other, "{}", lower_first(curl_multi_strerror(m)));
      }
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      if (ready() || done) continue;
      auto now = Clock::now();
      if (!connected_at) {
        curl_off_t at = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &at);
        if (at > 0) connected_at = now;
      }
      if (settings.idle && now - last_activity > *settings.idle) {
        return orv::fail(timed_out("a wait for the network", *settings.idle));
      }
      if (settings.head && connected_at && !head_done && now - *connected_at > *settings.head) {
        return orv::fail(timed_out("the answer's head", *settings.head));
      }
      curl_multi_poll(multi, nullptr, 0, poll_step_ms, nullptr);
    }
  }
};

Answer::Answer(std::unique_ptr<Transfer> t) : t_(std::move(t)) {}
Answer::Answer(Answer&&) noexcept = default;
Answer& Answer::operator=(Answer&&) noexcept = default;
Answer::~Answer() = default;

long Answer::status() const {
  long code = 0;
  curl_easy_getinfo(t_->easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::optional<std::string> Answer::header(std::string_view name) const {
  for (const std::string& line : t_->head) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (same_letters(trim_blanks(std::string_view(line).substr(0, colon)), name)) {
      return std::string(trim_blanks(std::string_view(line).substr(colon + 1)));
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Answer::declared_length() const {
  curl_off_t length = -1;
  if (curl_easy_getinfo(t_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

orv::Result<std::size_t> Answer::read(std::span<std::uint8_t> buf) {
  Transfer& t = *t_;
  ORV_TRY(t.drive([&] { return t.held.size() > t.held_from; }));
  std::size_t n = std::min(buf.size(), t.held.size() - t.held_from);
  std::memcpy(buf.data(), t.held.data() + t.held_from, n);
  t.held_from += n;
  return n;
}

orv::Result<std::string> Answer::read_text(std::size_t limit) {
  std::string text;
  std::vector<std::uint8_t> buf(64 * 1024);
  for (;;) {
    std::size_t n = ORV_TRY(read(buf));
    if (n == 0) break;
    if (text.size() + n > limit) {
      return orv::fail(orv::ErrorKind::InvalidData, "the answer is longer than {} bytes", limit);
    }
    text.append(reinterpret_cast<const char*>(buf.data()), n);
  }
  if (!orv::is_valid_utf8(text)) return orv::fail(orv::ErrorKind::InvalidData, "the answer is not UTF-8 text");
  return text;
}

orv::Result<Answer> Client::get(const std::string& url) const {
  init_curl_once();
  auto t = std::make_unique<Transfer>();
  t->settings = settings_;
  t->multi = curl_multi_init();
  t->easy = curl_easy_init();
  if (!t->multi || !t->easy) return orv::fail(orv::ErrorKind::Other, "the HTTP client could not start");
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  if (settings_.whole_request) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.whole_request->count()));
  if (settings_.connect) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect->count()));
  if (settings_.trusted_certificates) {
    curl_easy_setopt(e, CURLOPT_CAINFO, settings_.trusted_certificates->c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_multi_add_handle(t->multi, e);
  t->started = t->last_activity = Clock::now();
  Transfer& tr = *t;
  ORV_TRY(tr.drive([&] { return tr.head_done; }));
  Answer answer(std::move(t));
  long code = answer.status();
  if (code >= 400 && code <= 599) return orv::fail(orv::ErrorKind::Other, "the server answered with status {}", code);
  return answer;
}

}  // namespace orv_platform::update
