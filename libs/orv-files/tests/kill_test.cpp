// A child saves large files again and again and is killed with SIGKILL at many points: at each
// step of its writes, and at moments spread over its saves. After every kill the target holds
// one whole generation, never a mix or an empty file, and whatever else is left is a hidden
// temporary file that no listing takes for a document.
#include "../tools/save_pattern.hpp"
#include "helpers.hpp"

#include <orv_files/recovery.hpp>

#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

extern char** environ;

namespace {

using namespace files_test;

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn_saver(const stdfs::path& target, size_t base, std::uint64_t first, std::uint64_t count,
                  std::optional<long> kill_at) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {ORV_FILES_SAVE_CHILD, target.string(), std::to_string(base), std::to_string(first),
                                   std::to_string(count)};
  if (kill_at) args.push_back(std::to_string(*kill_at));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads the child's reports until it has reported `count` saves (or its output ends).
void wait_for_reports(Child& c, std::string& out, size_t count) {
  char buf[256];
  while (static_cast<size_t>(std::ranges::count(out, '\n')) < count) {
    ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n <= 0) return;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Waits for the child and gives the last generation it reported as saved (first - 1 if none).
std::uint64_t reap(Child& c, std::uint64_t first, int* status, std::string out = {}) {
  char buf[256];
  for (ssize_t n; (n = ::read(c.out, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(c.out);
  ::waitpid(c.pid, status, 0);
  std::uint64_t last = first - 1;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) last = std::stoull(line);
  return last;
}

// The target holds one whole generation between the last reported and the one after it, and
// every other file is a hidden temporary file, which is then cleared away.
std::string check_folder(const stdfs::path& folder, const stdfs::path& target, size_t base, std::uint64_t reported) {
  auto g = save_pattern::whole_generation(read_text(target), base);
  if (!g) return fmt::format("the target holds no whole generation ({} bytes)", stdfs::file_size(target));
  if (*g != reported && *g != reported + 1) return fmt::format("generation {} after {} was reported", *g, reported);
  static const std::regex temp_name(R"(\.tmp[A-Za-z0-9]{6})");
  for (const auto& name : names_in(folder)) {
    if (name == target.filename()) continue;
    if (!std::regex_match(name, temp_name)) return "a stray file " + name;
    stdfs::remove(folder / name);
  }
  return "";
}

class KilledSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    target = dir / "doc.md";
    write_text(target, save_pattern::content(0, kBase));
  }
  static constexpr size_t kBase = 3 << 20;  // several write calls per save
  TempDir dir;
  stdfs::path target;
};

TEST_F(KilledSaves, AtEveryStepOfThreeSaves) {
  // Each save passes creation, one step per MiB written, the flush, the mode and the rename.
  std::uint64_t first = 1;
  for (long step = 1; step <= 27; ++step) {
    Child c = spawn_saver(target, kBase, first, 3, step);
    ASSERT_GT(c.pid, 0);
    int status = 0;
    std::uint64_t reported = reap(c, first, &status);
    if (WIFEXITED(status)) {
      // The step lies beyond the three saves: all of them went through.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(reported, first + 2);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    ASSERT_EQ(check_folder(dir.path(), target, kBase, reported), "") << "killed at step " << step;
    first = save_pattern::whole_generation(read_text(target), kBase).value() + 1;
  }
}

TEST_F(KilledSaves, AtMomentsSpreadOverManySaves) {
  constexpr size_t kLarge = 4 << 20;
  write_text(target, save_pattern::content(0, kLarge));
  // How long one save takes on this machine, measured between the child's reports so that the
  // start of the process does not count.
  Child timing = spawn_saver(dir / "timing.md", kLarge, 1, 5, std::nullopt);
  ASSERT_GT(timing.pid, 0);
  std::string timing_out;
  wait_for_reports(timing, timing_out, 1);
  auto started = std::chrono::steady_clock::now();
  wait_for_reports(timing, timing_out, 5);
  auto per_save = (std::chrono::steady_clock::now() - started) / 4;
  int timing_status = 0;
  reap(timing, 1, &timing_status, timing_out);
  stdfs::remove(dir / "timing.md");

  std::uint64_t first = 1;
  constexpr int kKills = 24;
  for (int k = 0; k < kKills; ++k) {
    Child c = spawn_saver(target, kLarge, first, 1000, std::nullopt);
    ASSERT_GT(c.pid, 0);
    // Some kills come before the first save ends, the others after one or two saves went
    // through, each at a different moment inside the save that follows.
    std::string out;
    wait_for_reports(c, out, static_cast<size_t>(k % 3));
    std::this_thread::sleep_for(per_save * (k % 8) / 8 + std::chrono::microseconds(137 * (k % 7)));
    ::kill(c.pid, SIGKILL);
    int status = 0;
    std::uint64_t reported = reap(c, first, &status, out);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(check_folder(dir.path(), target, kLarge, reported), "") << "kill " << k;
    first = save_pattern::whole_generation(read_text(target), kLarge).value() + 1;
  }
}

TEST_F(KilledSaves, LeftTemporaryFilesAreNoRecoveryPoints) {
  // A point folder where a write was cut short: its temporary file is not listed.
  stdfs::path points = dir / "rec" / "points";
  stdfs::create_directories(points);
  Child c = spawn_saver(points / "1700000000000000000.bin", 1 << 20, 1, 1, 2);
  int status = 0;
  reap(c, 1, &status);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(names_in(points).size(), 1u);
  EXPECT_TRUE(names_in(points)[0].starts_with(".tmp"));
  auto names = orv_files::recovery::scan_points(dir / "rec");
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
}

}  // namespace
