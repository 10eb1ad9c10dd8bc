/*
 * Runs one HTTP GET through libcurl's multi interface and lets the caller pull the body at its own
 * pace. Client::get sets up a Transfer and drives it until the head is in; Answer then owns that
 * Transfer, and each read drives it further. Header and body bytes arrive only while drive runs:
 * libcurl calls on_header and on_body from inside it, and these fill the fields that the ready
 * conditions and Answer look at. The library is bound at run time by curl_lib, so calls go through
 * the CurlLib table.
 */
#include <orv_platform/update/http.hpp>

#include <orv/utf8.hpp>

#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace orv_platform::update {

using Clock = std::chrono::steady_clock;

namespace {

// Body bytes held while the reader is busy; beyond this the transfer pauses.
constexpr std::size_t hold_limit = 256 * 1024;
// The longest single poll, so that the limits are looked at often enough.
constexpr int poll_step_ms = 100;

// libcurl and the TLS, name and Kerberos libraries under it are loaded at the first request,
// not with the program: most runs never make one.
struct CurlLib {
  CURLcode (*global_init)(long);
  const char* (*easy_strerror)(CURLcode);
  CURLcode (*easy_pause)(CURL*, int);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  const char* (*multi_strerror)(CURLMcode);
};

constexpr const char* kCurlSoname = "libcurl.so.4";

// RTLD_NOW makes unresolved symbols fail here as a reportable error instead of at some later call,
// and RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
orv::Result<CurlLib> load_curl() {
  void* lib = ::dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    return orv::fail(orv::ErrorKind::NotFound, "the HTTP library did not load: {}", why ? why : kCurlSoname);
  }
  CurlLib c{};
  const char* missing = nullptr;
  // Keeps the first missing name for the message and goes on binding. A table with a gap is never
  // handed out, because load_curl fails when missing is set.
  auto bind = [&](auto& slot, const char* name) {
    void* sym = ::dlsym(lib, name);
    if (!sym && !missing) missing = name;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
  };
  bind(c.global_init, "curl_global_init");
  bind(c.easy_strerror, "curl_easy_strerror");
  bind(c.easy_pause, "curl_easy_pause");
  bind(c.easy_getinfo, "curl_easy_getinfo");
  bind(c.easy_setopt, "curl_easy_setopt");
  bind(c.easy_init, "curl_easy_init");
  bind(c.easy_cleanup, "curl_easy_cleanup");
  bind(c.multi_init, "curl_multi_init");
  bind(c.multi_cleanup, "curl_multi_cleanup");
  bind(c.multi_add_handle, "curl_multi_add_handle");
  bind(c.multi_remove_handle, "curl_multi_remove_handle");
  bind(c.multi_perform, "curl_multi_perform");
  bind(c.multi_poll, "curl_multi_poll");
  bind(c.multi_info_read, "curl_multi_info_read");
  bind(c.multi_strerror, "curl_multi_strerror");
  // The handle stays open: the table points into it for the rest of the run.
  if (missing) return orv::fail(orv::ErrorKind::NotFound, "the HTTP library {} has no {}", kCurlSoname, missing);
  c.global_init(CURL_GLOBAL_DEFAULT);
  return c;
}

orv::Result<const CurlLib*> curl_lib() {
  // The static is initialised once, even when several threads arrive together, so global_init runs
  // once too. A failed load is remembered as well and is not tried again in this run.
  static const orv::Result<CurlLib> loaded = load_curl();
  if (!loaded) return orv::fail(loaded.error());
  // The table lives in the static, so the pointer stays valid for every Transfer that stores it.
  return &*loaded;
}

// Fits libcurl's messages into a chain of causes: "Could not connect.\n" becomes "could not
// connect".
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
  // Sizes are compared first, or equal could read past the end of b. The casts matter because
  // tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string duration_text(Millis d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

// The state of one request, shared by the libcurl callbacks, drive and Answer. libcurl holds raw
// pointers to this object and to errbuf, so it must stay at one address; it lives behind a
// unique_ptr, and moving an Answer moves only that pointer.
struct Transfer {
  const CurlLib* curl = nullptr;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ClientSettings settings;
  char errbuf[CURL_ERROR_SIZE] = {};

  std::vector<std::string> head;  // the last answer's header lines
  bool head_done = false;
  std::string held;               // body bytes not yet read
  // Start of the unread part of held; the bytes before it were already handed out by Answer::read.
  std::size_t held_from = 0;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  Clock::time_point started, last_activity;
  std::optional<Clock::time_point> connected_at;

  ~Transfer() {
    // The easy handle leaves the multi handle before either is freed, the order libcurl asks for.
    // The null tests cover a request whose setup stopped halfway.
    if (multi && easy) curl->multi_remove_handle(multi, easy);
    if (easy) curl->easy_cleanup(easy);
    if (multi) curl->multi_cleanup(multi);
  }

  // libcurl passes one whole header line per call. Returning anything but the full size would make
  // it abort the transfer.
  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    t->last_activity = Clock::now();
    // A status line opens a new head, so the lines of an interim answer are dropped and only the
    // last head remains.
    if (line.starts_with("HTTP/")) {
      t->head.clear();
      t->head_done = false;
    }
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      t->curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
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
    // The test comes before the append, so held can pass the limit by one delivery: with 262,143
    // unread bytes the next piece is still taken, with 262,144 the transfer pauses. libcurl keeps
    // the refused piece and delivers it again after the pause.
    if (t->held.size() - t->held_from >= hold_limit) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // Bytes already read are cut off only when new ones arrive, so reading itself never shifts the
    // buffer.
    if (t->held_from > 0) {
      t->held.erase(0, t->held_from);
      t->held_from = 0;
    }
    t->held.append(data, size * n);
    return size * n;
  }

  orv::Error curl_error() const {
    // libcurl fills errbuf when it has details; otherwise the general text for the result code
    // stands in.
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl->easy_strerror(result));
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
      // Tested before done and before any error, so bytes already held are handed out even after
      // the transfer has ended or failed.
      if (ready()) return {};
      // Success with `ready` still false means the transfer ended cleanly; Answer::read turns that
      // into 0 bytes.
      if (done) return result == CURLE_OK ? orv::Result<>{} : orv::fail(curl_error());
      if (paused) {
        // Cleared before the call, because easy_pause may deliver the kept piece at once and
        // on_body may then pause again. The idle clock restarts too, so time spent paused is not
        // counted as waiting.
        paused = false;
        last_activity = Clock::now();
        curl->easy_pause(easy, CURLPAUSE_CONT);
        continue;
      }
      int running = 0;
      if (CURLMcode m = curl->multi_perform(multi, &running); m != CURLM_OK) {
        return orv::fail(orv::ErrorKind::Other, "{}", lower_first(curl->multi_strerror(m)));
      }
      int left = 0;
      // Only one easy handle is attached, so a DONE message is always about this transfer.
      while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      // Goes back to the top without polling, where the ready data or the final result is
      // returned.
      if (ready() || done) continue;
      auto now = Clock::now();
      if (!connected_at) {
        curl_off_t at = 0;
        curl->easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &at);
        // The head limit counts from when this loop first sees the connection, not from libcurl's
        // own figure.
        if (at > 0) connected_at = now;
      }
      if (settings.idle && now - last_activity > *settings.idle) {
        return orv::fail(timed_out("a wait for the network", *settings.idle));
      }
      if (settings.head && connected_at && !head_done && now - *connected_at > *settings.head) {
        return orv::fail(timed_out("the answer's head", *settings.head));
      }
      // Returns early when the socket has something to do. On a silent connection the limits are
      // looked at about every 100 ms, so one of 1500 ms may be reported near 1600 ms.
      curl->multi_poll(multi, nullptr, 0, poll_step_ms, nullptr);
    }
  }
};

Answer::Answer(std::unique_ptr<Transfer> t) : t_(std::move(t)) {}
Answer::Answer(Answer&&) noexcept = default;
Answer& Answer::operator=(Answer&&) noexcept = default;
Answer::~Answer() = default;

long Answer::status() const {
  long code = 0;
  t_->curl->easy_getinfo(t_->easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::optional<std::string> Answer::header(std::string_view name) const {
  for (const std::string& line : t_->head) {
    auto colon = line.find(':');
    // Skips lines without a colon, such as the status line "HTTP/1.1 200 OK".
    if (colon == std::string::npos) continue;
    if (same_letters(trim_blanks(std::string_view(line).substr(0, colon)), name)) {
      return std::string(trim_blanks(std::string_view(line).substr(colon + 1)));
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Answer::declared_length() const {
  curl_off_t length = -1;
  // libcurl reports -1 when the length is unknown, which becomes no value rather than a huge
  // unsigned number.
  if (t_->curl->easy_getinfo(t_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

// Waits until at least one byte is held, then copies what fits without waiting to fill buf. An
// empty buf gives 0 as well, so only a non-empty one can tell the end of the body.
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
    // Checked before the append, so text never grows past the limit. With a limit of 1,048,576,
    // sixteen full pieces of 65,536 bytes just fit and one more byte fails.
    if (text.size() + n > limit) {
      return orv::fail(orv::ErrorKind::InvalidData, "the answer is longer than {} bytes", limit);
    }
    text.append(reinterpret_cast<const char*>(buf.data()), n);
  }
  // Checked on the whole text, since a character may be split between two pieces.
  if (!orv::is_valid_utf8(text)) return orv::fail(orv::ErrorKind::InvalidData, "the answer is not UTF-8 text");
  return text;
}

orv::Result<Answer> Client::get(const std::string& url) const {
  const CurlLib* curl = ORV_TRY(curl_lib());
  auto t = std::make_unique<Transfer>();
  t->curl = curl;
  t->settings = settings_;
  t->multi = curl->multi_init();
  t->easy = curl->easy_init();
  if (!t->multi || !t->easy) return orv::fail(orv::ErrorKind::Other, "the HTTP client could not start");
  CURL* e = t->easy;
  curl->easy_setopt(e, CURLOPT_URL, url.c_str());
  curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A redirect comes back as an ordinary Answer, so that the caller can check the next address
  // before it is asked.
  curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this the head of a proxy's CONNECT answer would reach on_header and could be taken for
  // the server's.
  curl->easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl->easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl->easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // The limit belongs to the transfer, so it keeps running through the body reads after get has
  // returned.
  if (settings_.whole_request) curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.whole_request->count()));
  if (settings_.connect) curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect->count()));
  if (settings_.trusted_certificates) {
    curl->easy_setopt(e, CURLOPT_CAINFO, settings_.trusted_certificates->c_str());
    // Drops the default certificate directory, which could otherwise be consulted beside the given
    // file.
    curl->easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl->multi_add_handle(t->multi, e);
  // Must be set before the first drive: a zero time point would normally look like a long silence
  // and trip the idle limit at once.
  t->started = t->last_activity = Clock::now();
  Transfer& tr = *t;
  ORV_TRY(tr.drive([&] { return tr.head_done; }));
  // The Transfer stays where it is on the heap, so the pointers given to libcurl remain good. On
  // an early return below, answer's destructor closes the connection.
  Answer answer(std::move(t));
  long code = answer.status();
  if (code >= 400 && code <= 599) return orv::fail(orv::ErrorKind::Other, "the server answered with status {}", code);
  return answer;
}

}  // namespace orv_platform::update
