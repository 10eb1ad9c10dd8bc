/*
 * Hands launch files from one copy of an application to another over loopback TCP. open_door
 * listens, then publishes the port, process id and a random token in the door file;
 * door_accept_loop then serves each accepted caller in its own thread. On the other side
 * knock_on_door reads and checks that file, connects and sends. The talk runs in a fixed order:
 * token, welcome or refusal, one frame per path, done, and a done in return once the handler has
 * taken the paths. The threads share one handler, which may therefore be called from several of
 * them at once.
 */
#include <orv_platform/instance/door.hpp>

#include <orv_platform/fs.hpp>

#include <orv/bytes.hpp>
#include <orv/log.hpp>
#include <orv/random.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_platform::instance::door {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTarget = "orv_platform::instance::door";

// Shared by all accept loops of the process. It is raised before a caller's thread starts, and
// lowered when the caller is turned away, the thread fails to start or the service ends.
std::atomic<int> callers_in_service{0};

void set_read_timeout(int fd, std::chrono::microseconds t) {
  if (t < 1us) t = 1us;  // zero would mean no time-out at all
  // 1500000 microseconds become 1 second and 500000 microseconds.
  timeval tv{static_cast<time_t>(t.count() / 1000000), static_cast<suseconds_t>(t.count() % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

orv::Unexpected hung_up() { return orv::fail(orv::ErrorKind::UnexpectedEof, "the other copy hung up"); }
orv::Unexpected cut_frame() { return orv::fail(orv::ErrorKind::UnexpectedEof, "failed to fill whole buffer"); }

// Reads into `out` until it is full or the stream ends, setting the read time-out to the time
// left before every read; the count read.
orv::Result<std::size_t> fill_until(orv_ipc::ByteReader& in, std::span<std::uint8_t> out, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < out.size()) {
    // Worked out anew for each read: with one fixed time-out, a caller sending a byte at a time
    // could hold the door far beyond the deadline.
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left <= 0us) return orv::fail(orv::ErrorKind::TimedOut, "a caller held the door too long");
    set_read_timeout(in.fd(), left);
    std::size_t n = ORV_TRY(in.read_some(out.subspan(got)));
    // The stream ended; the short count lets the caller tell an end between frames from a cut one.
    if (n == 0) break;
    got += n;
  }
  return got;
}

orv::Result<int> connect_loopback(std::uint16_t port, std::chrono::milliseconds limit) {
  // Non-blocking, so connect returns at once with EINPROGRESS and poll can bound the wait.
  // Blocking mode is put back before the descriptor is returned, since the frame reads and writes
  // expect to wait.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return orv::fail_errno(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      int err = errno;
      ::close(fd);
      return orv::fail_errno(err);
    }
    pollfd p{fd, POLLOUT, 0};
    int r;
    while ((r = ::poll(&p, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    // A ready socket only means that the attempt has ended. SO_ERROR tells how: zero for a
    // connection, or a code such as ECONNREFUSED.
    if (r == 0) err = ETIMEDOUT;
    else if (r < 0) err = errno;
    else ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err) {
      ::close(fd);
      return orv::fail_errno(err);
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The uid that owns the socket listening on 127.0.0.1:port (or on any address), from
// /proc/net/tcp; nothing when no such listener is found.
std::optional<uid_t> listener_owner(std::uint16_t port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  char want_local[16], want_any[16];
  std::snprintf(want_local, sizeof want_local, "0100007F:%04X", port);
  std::snprintf(want_any, sizeof want_any, "00000000:%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
    // The two queue sizes are joined by a colon and make one field, as do the timer and its time,
    // so the uid is the eighth field.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    // 0A is the listening state; without this test an established connection on the same port
    // could match.
    if (state == "0A" && (local == want_local || local == want_any)) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

// The door file passes for this user's running copy: owned by the user, naming the lock holder,
// and its port listened on by a socket of the user.
orv::Result<> check_door_identity(const fs::path& file, const DoorFile& door, std::optional<pid_t> holder) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return orv::fail_errno(errno, file.string());
  if (st.st_uid != ::geteuid()) return orv::fail(orv::ErrorKind::PermissionDenied, "{} belongs to another user", file.string());
  // A mismatch is expected while a new copy holds the lock but has not yet replaced an older door
  // file; knock_on_door then tries again. Without a known holder this test is skipped.
  if (holder && static_cast<pid_t>(door.pid) != *holder) {
    return orv::fail(orv::ErrorKind::NotFound, "instance.door names process {}, not the lock holder {}", door.pid, *holder);
  }
  auto owner = listener_owner(door.port);
  if (!owner) return orv::fail(orv::ErrorKind::NotFound, "nothing listens on port {}", door.port);
  if (*owner != ::geteuid()) return orv::fail(orv::ErrorKind::PermissionDenied, "port {} is another user's", door.port);
  return {};
}

// A refusal is a value and not an error, so knock_on_door can tell it from a failed attempt.
enum class Attempt { Done, Refused };

orv::Result<Attempt> one_knock(const fs::path& folder, const std::vector<std::string>& paths, std::optional<pid_t> holder,
                               bool& welcomed) {
  fs::path file = folder / "instance.door";
  // Read afresh in each attempt, so a retry picks up a door file written since the last one.
  std::string text = ORV_TRY(read_file(file));
  DoorFile door = ORV_TRY(parse_door_file(text));
  // Must come before the first frame, which gives away the token: a leftover door file may name a
  // port that another program has taken since.
  ORV_TRY(check_door_identity(file, door, holder));
  int fd = ORV_TRY(connect_loopback(door.port, 5000ms));
  // Closes the socket on each early return hidden in ORV_TRY. It is declared before the reader, so
  // the reader is gone by the time the socket closes.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  set_read_timeout(fd, 5s);
  ORV_TRY(write_door_frame(fd, door_token, 0, door.token));
  orv_ipc::ByteReader in(fd, orv_ipc::Fd::Borrowed);
  auto answer = ORV_TRY(read_door_frame(in, answer_cap));
  if (!answer) return hung_up();
  if (answer->kind == door_refused) return Attempt::Refused;
  if (answer->kind != door_welcome) return orv::fail(orv::ErrorKind::InvalidData, "it answered frame {}", answer->kind);

  // From here on nothing is tried again: the other copy may already hold some of the paths.
  welcomed = true;
  for (const auto& path : paths) ORV_TRY(write_door_frame(fd, door_file, 0, orv::as_bytes(path)));
  ORV_TRY(write_door_frame(fd, door_done, 0, {}));
  // This answer waits for the other copy's handler to take the files, so it gets more time than
  // the welcome.
  set_read_timeout(fd, 10s);
  auto done = ORV_TRY(read_door_frame(in, answer_cap));
  if (!done) return hung_up();
  if (done->kind != door_done) return orv::fail(orv::ErrorKind::InvalidData, "it answered frame {}", done->kind);
  return Attempt::Done;
}

}  // namespace

// Port 40000, process 1234 and a token starting with byte 0x0a give "40000 1234 0a" followed by
// the rest of the token; parse_door_file reads the same three fields back.
std::string door_line(std::uint16_t port, pid_t pid, const Token& token) {
  std::string line = fmt::format("{} {} ", port, pid);
  orv::hex_into(token, line);
  return line + "\n";
}

orv::Result<DoorFile> parse_door_file(std::string_view text) {
  auto unreadable = [] { return orv::fail(orv::ErrorKind::InvalidData, "an unreadable {}", "instance.door"); };
  std::vector<std::string_view> fields;
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  // Stops after three fields, so text behind the token is ignored, as is extra white space between
  // fields.
  while (i < text.size() && fields.size() < 3) {
    while (i < text.size() && space(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  if (fields.size() < 3) return unreadable();
  DoorFile door;
  auto number = [](std::string_view s, auto& out) {
    // from_chars stops at the first character that is no digit, so the end is compared as well:
    // "80x" is refused, and so is a number too large for its field.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() && s[0] != '-';
  };
  if (!number(fields[0], door.port) || !number(fields[1], door.pid)) return unreadable();
  std::string_view hex = fields[2];
  // "0aff" gives the bytes 0x0a and 0xff, and "0af" gives 0x0a and 0x0f. The length is not checked
  // here; a token of the wrong length has to fail at the door.
  for (size_t k = 0; k < hex.size(); k += 2) {
    auto hi = orv::hex_digit_value(hex[k]);
    if (!hi) return unreadable();
    if (k + 1 == hex.size()) {  // a last single digit stands alone
      door.token.push_back(*hi);
      break;
    }
    auto lo = orv::hex_digit_value(hex[k + 1]);
    if (!lo) return unreadable();
    door.token.push_back(static_cast<std::uint8_t>(*hi << 4 | *lo));
  }
  return door;
}

orv::Result<> write_door_frame(int fd, std::uint8_t kind, std::uint64_t value, std::span<const std::uint8_t> payload) {
  // The descriptor still belongs to the caller, which closes it after the whole talk.
  orv_ipc::ByteWriter out(fd, orv_ipc::Fd::Borrowed);
  return orv_ipc::write_frame(out, kind, value, payload);
}

orv::Result<std::optional<orv_ipc::Frame>> read_door_frame(orv_ipc::ByteReader& in, std::uint64_t cap) {
  // For the knocking side: here the socket's own read time-out limits the waits, with no deadline
  // over the whole frame.
  return orv_ipc::read_frame(in, cap);
}

orv::Result<std::optional<orv_ipc::Frame>> read_door_frame_until(orv_ipc::ByteReader& in, Clock::time_point deadline,
                                                                 std::uint64_t cap) {
  // On the wire a frame is a four-byte length, one kind byte, an eight-byte id and the payload,
  // with the numbers' lowest byte first. The length counts the payload alone: the bytes 2c 01 00
  // 00 mean 300.
  std::array<std::uint8_t, orv_ipc::frame_header_size> header{};
  std::size_t got = ORV_TRY(fill_until(in, std::span(header).first(4), deadline));
  // An end before the first byte is a hang-up between frames and gives an empty optional; one to
  // three bytes are a cut header and an error.
  if (got == 0) return std::optional<orv_ipc::Frame>();
  if (got < 4) return orv::fail(orv::ErrorKind::UnexpectedEof, "a cut frame header");
  std::uint64_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint64_t(header[i]) << (8 * i);
  // Tested before the payload is resized, so a length stated by the caller cannot ask for more
  // memory than the cap.
  if (length > cap) return orv::fail(orv::ErrorKind::InvalidData, "a {} byte frame is over the {} byte cap", length, cap);
  auto rest = std::span(header).subspan(4);
  if (ORV_TRY(fill_until(in, rest, deadline)) < rest.size()) return cut_frame();
  orv_ipc::Frame frame;
  frame.kind = rest[0];
  for (int i = 0; i < 8; ++i) frame.id |= std::uint64_t(rest[1 + i]) << (8 * i);
  frame.payload.resize(static_cast<std::size_t>(length));
  if (ORV_TRY(fill_until(in, frame.payload, deadline)) < frame.payload.size()) return cut_frame();
  return std::optional<orv_ipc::Frame>(std::move(frame));
}

orv::Result<Door> open_door(const fs::path& folder) {
  Door door;
  door.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (door.listener < 0) return orv::fail_errno(errno);
  // Later failures go through here so that the listener is not left open. The error is built from
  // errno as the argument, before close can change it.
  auto fail_closing = [&](orv::Error e) {
    ::close(door.listener);
    return orv::fail(std::move(e));
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system pick a free one; getsockname below finds out which.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // From listen on, callers can connect and wait in the queue, even if door_accept_loop starts a
  // little later.
  if (::bind(door.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(door.listener, 128) != 0) {
    return fail_closing(orv::Error::from_errno(errno));
  }
  if (!orv::random_bytes(door.token)) return fail_closing(orv::Error(orv::ErrorKind::Other, "system randomness failed"));
  socklen_t len = sizeof addr;
  if (::getsockname(door.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return fail_closing(orv::Error::from_errno(errno));
  }
  door.port = ntohs(addr.sin_port);
  std::string line = door_line(door.port, ::getpid(), door.token);

  // A leftover file may be a link or readable by others: it is removed, and the new one is made
  // fresh with mode 0600 only.
  fs::path fresh = folder / "instance.door.new";
  if (::unlink(fresh.c_str()) != 0 && errno != ENOENT) return fail_closing(orv::Error::from_errno(errno, fresh.string()));
  // O_EXCL makes the open fail if something took the name after the unlink, so nothing that
  // already exists is written to.
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail_closing(orv::Error::from_errno(errno, fresh.string()));
  // Not synced to the disk: the door is only ever read while its process holds the lock, and a
  // door that outlived a crash names a process that is gone, which a caller already refuses.
  auto written = write_all(fd, line);
  ::close(fd);
  if (!written) return fail_closing(written.error());
  // The rename swaps the file in one step: a knocking copy reads the whole old line or the whole
  // new one, not a half-written one.
  if (::rename(fresh.c_str(), (folder / "instance.door").c_str()) != 0) {
    return fail_closing(orv::Error::from_errno(errno, (folder / "instance.door").string()));
  }
  return door;
}

int door_callers_in_service() { return callers_in_service.load(); }

// Does not return, so it needs a thread of its own. The shared pointer keeps the handler alive for
// the detached threads that use it.
void door_accept_loop(Door door, std::shared_ptr<Handler> handler, std::chrono::milliseconds limit) {
  for (;;) {
    int fd = ::accept4(door.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      orv::log_warn(kTarget, "instance: a caller was not answered: {}", orv::errno_text(errno));
      // A lasting failure (no descriptors left) must not spin.
      std::this_thread::sleep_for(100ms);
      continue;
    }
    // fetch_add returns the count before the addition: with a limit of 4, the fifth caller sees 4,
    // and the count is put back and the connection closed unanswered.
    if (callers_in_service.fetch_add(1) >= max_callers) {
      callers_in_service.fetch_sub(1);
      ::close(fd);
      continue;
    }
    try {
      std::thread([fd, token = door.token, handler, limit] {
        // Linux allows 15 characters and a closing NUL in a thread name, and this one has exactly
        // 15; a longer one would be refused.
        pthread_setname_np(pthread_self(), "instance caller");
        if (auto served = serve_door_caller(fd, token, handler, limit); !served) {
          orv::log_warn(kTarget, "instance: a hand-over failed: {}", served.error().text());
        }
        ::close(fd);
        callers_in_service.fetch_sub(1);
      }).detach();
    } catch (const std::system_error& e) {
      // The thread did not start, so its own clean-up will not run; the count and the descriptor
      // are given back here.
      callers_in_service.fetch_sub(1);
      orv::log_warn(kTarget, "instance: a caller was not answered: {}", orv::errno_text(e.code().value()));
      ::close(fd);
    }
  }
}

orv::Result<> serve_door_caller(int fd, const Token& token, const std::shared_ptr<Handler>& handler,
                                std::chrono::milliseconds limit) {
  // One deadline covers all reads of the talk, so many small frames cannot add up to more waiting
  // than the limit.
  Clock::time_point deadline = Clock::now() + limit;
  orv_ipc::ByteReader in(fd, orv_ipc::Fd::Borrowed);
  auto first = ORV_TRY(read_door_frame_until(in, deadline, first_frame_cap));
  if (!first) return hung_up();
  if (first->kind != door_token || !orv::constant_time_equal(first->payload, token)) {
    // The refusal is sent before the connection closes, so the knocking copy can tell a wrong
    // token from a hang-up and read the door file again.
    ORV_TRY(write_door_frame(fd, door_refused, 0, {}));
    return orv::fail(orv::ErrorKind::PermissionDenied, "a caller without the token");
  }
  ORV_TRY(write_door_frame(fd, door_welcome, 0, {}));
  // Gathered until the done frame: if the caller hangs up or sends another kind of frame first,
  // the handler gets none of them.
  std::vector<std::string> paths;
  for (;;) {
    auto frame = ORV_TRY(read_door_frame_until(in, deadline, later_frame_cap));
    if (!frame) return hung_up();
    if (frame->kind == door_file) {
      paths.emplace_back(frame->payload.begin(), frame->payload.end());
    } else if (frame->kind == door_done) {
      break;
    } else {
      return orv::fail(orv::ErrorKind::InvalidData, "frame {} is not a hand-over's", frame->kind);
    }
  }
  orv::log_info(kTarget, "instance: another copy handed over {} files", paths.size());
  // The closing done frame is sent only after the handler has accepted, as the other copy takes it
  // for success. On false the connection ends without it, and the other copy sees a hang-up.
  if (!(*handler)(std::move(paths))) return orv::fail(orv::ErrorKind::Other, "the app is quitting and took no files");
  return write_door_frame(fd, door_done, 0, {});
}

orv::Result<> knock_on_door(const fs::path& folder, const std::vector<std::string>& paths, std::chrono::milliseconds limit,
                            std::optional<pid_t> holder) {
  // Looked at between attempts, so one attempt is made even with a zero limit, and an attempt
  // under way is not cut short and may run past it.
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    bool welcomed = false;
    auto attempt = one_knock(folder, paths, holder, welcomed);
    if (attempt && *attempt == Attempt::Done) return {};
    if (!attempt && welcomed) return orv::fail(attempt.error());
    if (Clock::now() >= deadline) {
      // Done has returned above, so an attempt with a value can only be a refusal here.
      if (attempt) return orv::fail(orv::ErrorKind::PermissionDenied, "it refused the door's token");
      return orv::fail(attempt.error());
    }
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace orv_platform::instance::door
