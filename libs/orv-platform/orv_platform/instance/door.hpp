// The single-instance door: the running copy listens on a loopback TCP port and publishes the
// port and a random token in `instance.door`; a later copy proves it read that file by sending
// the token, then hands over its launch files, one frame per path.
#pragma once

#include <orv_ipc/frame.hpp>
#include <orv_ipc/stream.hpp>

#include <orv/result.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orv_platform::instance::door {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Token = std::array<std::uint8_t, 32>;

// The frame kinds spoken on the door.
inline constexpr std::uint8_t door_token = 1;
inline constexpr std::uint8_t door_file = 2;
inline constexpr std::uint8_t door_done = 3;
inline constexpr std::uint8_t door_refused = 4;
inline constexpr std::uint8_t door_welcome = 5;

// Caps on what is read: a caller's first frame, its later frames, and the door's answers.
inline constexpr std::uint64_t first_frame_cap = 64;
inline constexpr std::uint64_t later_frame_cap = 131'072;
inline constexpr std::uint64_t answer_cap = 64;
// The time one caller has for its whole exchange, from the start of serving it.
inline constexpr std::chrono::milliseconds caller_time_limit{5000};
// Callers served at once, each on a thread of its own: enough that silent connections leave room
// for a real later start, few enough that a flood cannot use up the threads. A connection beyond
// that is closed unanswered.
inline constexpr int max_callers = 256;

// The listening socket (owned) and this run's token.
struct Door {
  int listener = -1;
  Token token{};
  std::uint16_t port = 0;
};

// Takes the paths a later copy handed over; false when the app cannot take them (quitting).
// May be called from several caller threads at once.
using Handler = std::function<bool(std::vector<std::string> paths)>;

orv::Result<Door> open_door(const fs::path& folder);
// Accepts callers for ever, one thread each, giving each `limit` for its exchange; run on the
// thread "instance door".
[[noreturn]] void door_accept_loop(Door door, std::shared_ptr<Handler> handler,
                                   std::chrono::milliseconds limit = caller_time_limit);
// How many callers the doors of this process are serving now (all doors share the cap).
int door_callers_in_service();
// One caller's exchange on the door's side; `fd` stays open (the caller closes it).
orv::Result<> serve_door_caller(int fd, const Token& token, const std::shared_ptr<Handler>& handler,
                                std::chrono::milliseconds limit = caller_time_limit);
// The later copy's side: hands `paths` to the copy listening on the door of `folder`.
// `holder` is the lock holder's process number when the lock reported one: a door file that
// names another process is not knocked on.
orv::Result<> knock_on_door(const fs::path& folder, const std::vector<std::string>& paths,
                            std::chrono::milliseconds limit, std::optional<pid_t> holder = std::nullopt);

orv::Result<> write_door_frame(int fd, std::uint8_t kind, std::uint64_t value, std::span<const std::uint8_t> payload);
// A frame, or nothing at a clean end of the stream.
orv::Result<std::optional<orv_ipc::Frame>> read_door_frame(orv_ipc::ByteReader& in, std::uint64_t cap);
// The same, with every single read bounded by the time left until the deadline, so a frame sent
// a byte at a time cannot stretch past it: none left before a read is the timed-out error "a
// caller held the door too long"; a read that waits it out is the system's time-out.
orv::Result<std::optional<orv_ipc::Frame>> read_door_frame_until(orv_ipc::ByteReader& in, Clock::time_point deadline,
                                                                 std::uint64_t cap);

// The door file's line: "{port} {pid} {64 lower-case hex digits}\n".
std::string door_line(std::uint16_t port, pid_t pid, const Token& token);

struct DoorFile {
  std::uint16_t port = 0;
  std::uint32_t pid = 0;
  std::vector<std::uint8_t> token;
};
// Reads the fields of a door file's text; "an unreadable instance.door" when one is missing
// or malformed.
orv::Result<DoorFile> parse_door_file(std::string_view text);

}  // namespace orv_platform::instance::door
