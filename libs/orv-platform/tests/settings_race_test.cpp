// Several processes that start together behind a gate and save different keys of one settings
// file: no key is lost and no temporary file stays.
#include "test_support.hpp"

#include <orv_platform/settings.hpp>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

// Each of 12 rounds starts 6 writers on the same file, so every save has to read, change and
// replace the file without dropping a neighbour's key. The file is kept between rounds, which also
// shows that later saves preserve older keys.
TEST(SettingsAcrossProcesses, ConcurrentSavesOfDifferentKeysAllLand) {
  constexpr int kRounds = 12, kWriters = 6;
  TempDir dir;
  fs::path file = dir / "suite/settings.json";
  fs::path gate = dir / "gate";
  write_text(gate, "");
  for (int round = 0; round < kRounds; ++round) {
    // The exclusive lock must be held before the first writer is spawned, or early ones would run
    // through the gate alone. Close-on-exec keeps this descriptor out of the writers.
    int gate_fd = ::open(gate.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gate_fd, 0);
    ASSERT_EQ(::flock(gate_fd, LOCK_EX), 0);
    std::vector<orv::Child> writers;
    for (int w = 0; w < kWriters; ++w) {
      auto c = probe({"--gate", gate.string(), "settings-save", file.string(), fmt::format("r{}w{}", round, w),
                      fmt::format("{{\"round\":{},\"writer\":{}}}", round, w)});
      c.stderr_to(orv::Stdio::Pipe).env("ORV_LOG", "warn");
      auto child = c.spawn();
      ASSERT_TRUE(child) << child.error().text();
      writers.push_back(std::move(*child));
    }
    // This gives the writers time to reach the gate. One that comes later finds it open, which
    // lessens the overlap but not what the file must hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::flock(gate_fd, LOCK_UN);  // every writer goes at once
    ::close(gate_fd);
    for (auto& w : writers) {
      auto out = w.wait_with_output();
      ASSERT_TRUE(out);
      EXPECT_TRUE(out->status.success()) << out->err;
    }
    auto doc = load_settings_file(file);
    ASSERT_TRUE(doc) << doc.error().text();
    // The extra one is the version key: 1 * 6 + 1 = 7 entries after the first round, 12 * 6 + 1 =
    // 73 after the last.
    EXPECT_EQ(doc->size(), static_cast<size_t>((round + 1) * kWriters + 1)) << "round " << round;
    for (int r = 0; r <= round; ++r) {
      for (int w = 0; w < kWriters; ++w) {
        auto it = doc->find(fmt::format("r{}w{}", r, w));
        ASSERT_NE(it, doc->end()) << "lost r" << r << "w" << w;
        EXPECT_EQ((*it)["writer"], w);
      }
    }
    EXPECT_EQ((*doc)["version"], 1);
  }
  for (auto& e : fs::directory_iterator(file.parent_path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
  }
}

}  // namespace
