#include "test_support.hpp"

#include <orv_platform/instance/door.hpp>

#include <orv/bytes.hpp>
#include <orv/log.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace orv_platform::instance::door;
using namespace orv_platform_test;
using namespace std::chrono_literals;

// Records log lines and handed-over lists from every thread.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> lists;

  bool wait_for_line(const std::string& tail, std::chrono::milliseconds limit = 8000ms) {
    return wait_for_any_line({tail}, limit);
  }
  // `limit` is hang time: only a line that never comes uses it up.
  bool wait_for_any_line(const std::vector<std::string>& tails, std::chrono::milliseconds limit = 8000ms) {
    std::unique_lock lock(mutex);
    return wait_within(changed, lock, limit, [&] {
      for (auto& l : lines) {
        for (auto& tail : tails) {
          if (l.ends_with(tail + "\n")) return true;
        }
      }
      return false;
    });
  }
  void forget_lines() {
    std::lock_guard lock(mutex);
    lines.clear();
  }
};

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"), {orv::LogSink{-1, false, [s = seen](std::string_view l) {
                                      std::lock_guard lock(s->mutex);
                                      s->lines.emplace_back(l);
                                      s->changed.notify_all();
                                    }}}));
  }
  void TearDown() override { orv::reset_logger_for_tests(); }

  // Opens a door in the temporary folder and serves it on a thread of its own, each caller
  // having `limit` for its exchange.
  Door serve(bool take = true, std::chrono::milliseconds limit = caller_time_limit) {
    auto door = open_door(dir.path());
    EXPECT_TRUE(door) << door.error().text();
    auto handler = std::make_shared<Handler>([s = seen, take](std::vector<std::string> paths) {
      std::lock_guard lock(s->mutex);
      s->lists.push_back(std::move(paths));
      s->changed.notify_all();
      return take;
    });
    std::thread([d = *door, handler, limit] { door_accept_loop(d, handler, limit); }).detach();
    return *door;
  }

  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }

  static int connect_to(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }

  // Waits, with a generous bound of hang time, until the doors serve exactly `count` callers.
  static bool served_callers_reach(int count) {
    return poll_within(30s, [count] { return door_callers_in_service() == count; });
  }

  // The door's answer to one frame from a caller: its kind, 0 for a closed stream, -1 when
  // nothing came within the caller's ten seconds of hang time (the socket's own time-out guards
  // only the rest of a frame once it began).
  static int answer(int fd) {
    const HangClock hang;
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 100) != 1;) {
      if (hang.past(10s)) return -1;
    }
    orv_ipc::ByteReader in(fd, orv_ipc::Fd::Borrowed);
    auto frame = read_door_frame(in, answer_cap);
    if (!frame) return frame.error().kind() == orv::ErrorKind::TimedOut ? -1 : 0;
    if (!*frame) return 0;
    return (*frame)->kind;
  }

  TempDir dir;
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

TEST_F(DoorTest, TheDoorFileNamesPortProcessAndTokenPrivately) {
  // A leftover new file that is a link to a file others may read is replaced, not followed.
  write_text(dir / "elsewhere", "");
  fs::create_symlink(dir / "elsewhere", dir / "instance.door.new");
  Door door = serve();
  std::string text = read_text(dir / "instance.door");
  std::string hex;
  orv::hex_into(door.token, hex);
  EXPECT_EQ(text, fmt::format("{} {} {}\n", door.port, ::getpid(), hex));
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(read_text(dir / "elsewhere"), "");
  EXPECT_FALSE(fs::exists(dir / "instance.door.new"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "instance.door").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DoorFile, FieldsAndTheirForms) {
  struct Case {
    std::string text;
    bool readable;
    std::uint16_t port = 0;
    std::uint32_t pid = 0;
    std::vector<std::uint8_t> token = {};
  };
  const std::vector<Case> cases = {
      {"40123 4242 0fA0ff\n", true, 40123, 4242, {0x0f, 0xa0, 0xff}},
      {"1 2 abc extra fields\n", true, 1, 2, {0xab, 0x0c}},
      {"  65535\t4294967295 00 ", true, 65535, 4294967295u, {0x00}},
      {"70000 4242 00", false},
      {"40123 4294967296 00", false},
      {"40123 4242", false},
      {"40123 -1 00", false},
      {"x 4242 00", false},
      {"40123 4242 0g", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto door = parse_door_file(c.text);
    if (!c.readable) {
      ASSERT_FALSE(door) << c.text;
      EXPECT_EQ(door.error().text(), "an unreadable instance.door");
      EXPECT_EQ(door.error().kind(), orv::ErrorKind::InvalidData);
      continue;
    }
    ASSERT_TRUE(door) << c.text;
    EXPECT_EQ(door->port, c.port);
    EXPECT_EQ(door->pid, c.pid);
    EXPECT_EQ(door->token, c.token);
  }
}

TEST_F(DoorTest, FirstFramesThatAreNotTheTokenAreRefused) {
  Door door = serve();
  std::vector<std::uint8_t> right(door.token.begin(), door.token.end());
  std::vector<std::uint8_t> shorter(right.begin(), right.end() - 1), longer = right, wrong = right;
  longer.push_back(0);
  wrong[31] ^= 1;
  struct Case {
    std::uint8_t kind;
    std::vector<std::uint8_t> payload;
    int answer;
    std::string line;
  };
  const std::vector<Case> cases = {
      {door_token, shorter, door_refused, "instance: a hand-over failed: a caller without the token"},
      {door_token, longer, door_refused, "instance: a hand-over failed: a caller without the token"},
      {door_token, wrong, door_refused, "instance: a hand-over failed: a caller without the token"},
      {door_file, right, door_refused, "instance: a hand-over failed: a caller without the token"},
      {door_token, std::vector<std::uint8_t>(65, 1), 0, "instance: a hand-over failed: a 65 byte frame is over the 64 byte cap"},
  };
  for (const Case& c : cases) {
    seen->lines.clear();
    int fd = connect_to(door.port);
    ASSERT_TRUE(write_door_frame(fd, c.kind, 0, c.payload));
    EXPECT_EQ(answer(fd), c.answer);
    ::close(fd);
    EXPECT_TRUE(seen->wait_for_line(c.line)) << c.line;
  }
  EXPECT_TRUE(seen->lists.empty());
}

TEST_F(DoorTest, AHandOverOfNoPathsAndOfAStrayFrame) {
  Door door = serve();
  int fd = connect_to(door.port);
  ASSERT_TRUE(write_door_frame(fd, door_token, 0, door.token));
  EXPECT_EQ(answer(fd), door_welcome);
  ASSERT_TRUE(write_door_frame(fd, door_done, 0, {}));
  EXPECT_EQ(answer(fd), door_done);
  ::close(fd);
  EXPECT_TRUE(seen->wait_for_line("INFO  orv_platform::instance::door] instance: another copy handed over 0 files"));
  ASSERT_EQ(seen->lists.size(), 1u);
  EXPECT_TRUE(seen->lists[0].empty());

  fd = connect_to(door.port);
  ASSERT_TRUE(write_door_frame(fd, door_token, 0, door.token));
  EXPECT_EQ(answer(fd), door_welcome);
  ASSERT_TRUE(write_door_frame(fd, 7, 0, {}));
  EXPECT_EQ(answer(fd), 0);
  ::close(fd);
  EXPECT_TRUE(seen->wait_for_line("instance: a hand-over failed: frame 7 is not a hand-over's"));
}

TEST_F(DoorTest, KnocksHandOverInOrderAndSeparately) {
  serve();
  std::vector<std::string> one{"/a/b c.md", "/x/ü.md", ""}, two{"/second.md"};
  // The knocks' own deadlines are real time, far off: only a hang reaches them.
  std::thread other([&] { EXPECT_TRUE(knock_on_door(dir.path(), two, 30s)); });
  ASSERT_TRUE(knock_on_door(dir.path(), one, 30s));
  other.join();
  ASSERT_EQ(seen->lists.size(), 2u);
  EXPECT_TRUE((seen->lists[0] == one && seen->lists[1] == two) || (seen->lists[0] == two && seen->lists[1] == one));
}

TEST_F(DoorTest, KnockFailuresAndTheirTexts) {
  // No door file until the deadline.
  auto knocked = knock_on_door(dir.path(), {}, 300ms);
  ASSERT_FALSE(knocked);
  EXPECT_EQ(knocked.error().text(), (dir / "instance.door").string() + ": no such file or directory");

  Door door = serve(false);  // an app that is quitting takes nothing
  knocked = knock_on_door(dir.path(), {"/a"}, 30s);
  ASSERT_FALSE(knocked);
  EXPECT_EQ(knocked.error().text(), "the other copy hung up");
  EXPECT_EQ(knocked.error().kind(), orv::ErrorKind::UnexpectedEof);

  // The door file names another process than the lock holder.
  knocked = knock_on_door(dir.path(), {"/a"}, 300ms, ::getpid() + 1);
  ASSERT_FALSE(knocked);
  EXPECT_EQ(knocked.error().text(), fmt::format("instance.door names process {}, not the lock holder {}", ::getpid(), ::getpid() + 1));

  // A token that is not the door's: refused until the deadline.
  std::string line = read_text(dir / "instance.door");
  line[line.size() - 2] = line[line.size() - 2] == '0' ? '1' : '0';
  write_text(dir / "instance.door", line);
  knocked = knock_on_door(dir.path(), {"/a"}, 500ms);
  ASSERT_FALSE(knocked);
  EXPECT_EQ(knocked.error().text(), "it refused the door's token");
  EXPECT_EQ(knocked.error().kind(), orv::ErrorKind::PermissionDenied);

  // A door file whose port nobody listens on.
  write_text(dir / "instance.door", fmt::format("1 {} {}\n", ::getpid(), std::string(64, '0')));
  knocked = knock_on_door(dir.path(), {}, 300ms);
  ASSERT_FALSE(knocked);
  EXPECT_EQ(knocked.error().text(), "nothing listens on port 1");
  (void)door;
}

TEST_F(DoorTest, ReadsPastTheDeadlineAreRefused) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  orv_ipc::ByteReader in(fds[0], orv_ipc::Fd::Owned);
  auto late = read_door_frame_until(in, Clock::now() - 1ms, 64);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "a caller held the door too long");
  EXPECT_EQ(late.error().kind(), orv::ErrorKind::TimedOut);
  // A read that waits out the time left gets the system's time-out.
  auto waited = read_door_frame_until(in, Clock::now() + 100ms, 64);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().kind(), orv::ErrorKind::TimedOut);
  EXPECT_EQ(waited.error().text(), "resource temporarily unavailable");
  // A cut header is told apart from a clean end.
  ASSERT_EQ(::write(fds[1], "\x01\x00", 2), 2);
  ::close(fds[1]);
  auto cut = read_door_frame_until(in, Clock::now() + 1000ms, 64);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text(), "a cut frame header");
}

TEST_F(DoorTest, AKnockWaitsForADoorStillOpening) {
  std::vector<std::string> paths{"/early.md"};
  std::thread early([&] { EXPECT_TRUE(knock_on_door(dir.path(), paths, 30s)); });
  serve();
  early.join();
  ASSERT_EQ(seen->lists.size(), 1u);
  EXPECT_EQ(seen->lists[0], paths);
}

TEST_F(DoorTest, SilentAndTricklingCallersAreCutOffAndAQuickOneServed) {
  Door door = serve(true, 3000ms);
  const std::vector<std::string> cut_lines = {"instance: a hand-over failed: resource temporarily unavailable",
                                              "instance: a hand-over failed: a caller held the door too long"};
  int silent = connect_to(door.port);
  EXPECT_EQ(answer(silent), 0);
  ::close(silent);
  EXPECT_TRUE(seen->wait_for_any_line(cut_lines));

  // A caller that sends a path a byte at a time, each well within the limit, is cut off when the
  // whole exchange has had its time.
  seen->forget_lines();
  int fd = connect_to(door.port);
  ASSERT_TRUE(write_door_frame(fd, door_token, 0, door.token));
  EXPECT_EQ(answer(fd), door_welcome);
  std::string frame("\x90\x01\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00", 13);
  frame += std::string(400, 'p');
  bool cut = false;
  for (char c : frame) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
      cut = true;
      break;
    }
    // Paces the bytes and notices the door closing the stream.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) == 1) {
      cut = true;
      break;
    }
  }
  EXPECT_TRUE(cut);
  EXPECT_TRUE(seen->wait_for_any_line(cut_lines));
  ::close(fd);

  ASSERT_TRUE(knock_on_door(dir.path(), {"/quick.md"}, 30s));
  ASSERT_EQ(seen->lists.size(), 1u);
  EXPECT_EQ(seen->lists[0], std::vector<std::string>{"/quick.md"});
}

TEST_F(DoorTest, CallersBeyondTheCapAreClosedAtOnce) {
  // Callers left by earlier cases of this process would take places of their own.
  ASSERT_TRUE(served_callers_reach(0));
  Door door = serve(true, 10min);
  std::vector<int> silent;
  for (int i = 0; i < max_callers; ++i) silent.push_back(connect_to(door.port));
  ASSERT_TRUE(served_callers_reach(max_callers));
  int surplus = connect_to(door.port);
  EXPECT_EQ(answer(surplus), 0);
  ::close(surplus);
  // Closed while every place is still held, not after some caller's time ran out.
  EXPECT_EQ(door_callers_in_service(), max_callers);
  for (int fd : silent) ::close(fd);
  EXPECT_TRUE(served_callers_reach(0));
  EXPECT_TRUE(seen->lists.empty());
}

TEST_F(DoorTest, SilentCallersAndAReconnectFloodDelayNoHandOver) {
  ASSERT_TRUE(served_callers_reach(0));
  // The silent callers would keep their places for the whole test.
  Door door = serve(true, 10min);
  std::vector<int> silent;
  for (int i = 0; i < 50; ++i) silent.push_back(connect_to(door.port));
  ASSERT_TRUE(served_callers_reach(50));

  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread flood([&] {
    sockaddr_in addr = loopback(door.port);
    for (int i = 0; i < 5000 && !stop; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // A reset on close leaves no port waiting behind, and a full backlog cannot block the loop.
      linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      timeval tv{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) ++made;
      ::close(fd);
    }
  });
  (void)poll_within(30s, [&] { return made >= 100; });

  auto knocked = knock_on_door(dir.path(), {"/real.md"}, 30s);
  stop = true;
  flood.join();
  ASSERT_TRUE(knocked) << knocked.error().text();
  ASSERT_EQ(seen->lists.size(), 1u);
  EXPECT_EQ(seen->lists[0], std::vector<std::string>{"/real.md"});
  // The silent callers still hold their places: the hand-over did not wait for them.
  EXPECT_GE(door_callers_in_service(), 50);
  for (int fd : silent) ::close(fd);
  EXPECT_TRUE(served_callers_reach(0));
}

}  // namespace
