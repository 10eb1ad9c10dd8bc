// bench-startup: how long the editor takes from its start to its first frame. Each round runs
// the bare window program and then `ORV_SMOKE=1 orv-zivu` offscreen (in a HOME of its own),
// both to their end; it prints both medians and the ratio (goal: under 1.5).
#include <orv/process.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 20;
constexpr int kWarmRounds = 2;

double run_ms(const orv::Command& c) {
  auto start = std::chrono::steady_clock::now();
  auto out = c.output();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!out || !out->status.success()) {
    std::fprintf(stderr, "bench-startup: %s did not end well: %s\n", c.program().c_str(),
                 out ? (out->status.text() + "\n" + out->err).c_str() : out.error().text().c_str());
    std::exit(1);
  }
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench-startup-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  for (const char* d : {"home", "data", "run"}) fs::create_directories(root / d);
  fs::permissions(root / "run", fs::perms::owner_all);

  auto with_env = [&](orv::Command c) {
    c.env("HOME", (root / "home").string())
        .env("XDG_DATA_HOME", (root / "data").string())
        .env("XDG_RUNTIME_DIR", (root / "run").string())
        .env("QT_QPA_PLATFORM", "offscreen")
        .env("ORV_NO_DIALOG", "1")
        .env_remove("ORV_GUI_DUMP")
        .env_remove("ORV_GUI_SHOT")
        .stdout_to(orv::Stdio::Pipe)
        .stderr_to(orv::Stdio::Pipe)
        .timeout(std::chrono::milliseconds(60000));
    return c;
  };
  orv::Command bare = with_env(orv::Command(ORV_BARE_EXE));
  orv::Command zivu = with_env(orv::Command(ORV_ZIVU_EXE)).env("ORV_SMOKE", "1");

  std::vector<double> bare_ms, zivu_ms;
  for (int i = 0; i < kWarmRounds + kRounds; ++i) {
    double b = run_ms(bare);
    double z = run_ms(zivu);
    if (i < kWarmRounds) continue;
    bare_ms.push_back(b);
    zivu_ms.push_back(z);
  }
  std::error_code ec;
  fs::remove_all(root, ec);

  double mb = median(bare_ms), mz = median(zivu_ms);
  std::printf("bench-startup: %d runs each, offscreen\n", kRounds);
  std::printf("  bare Qt window to its first frame   median %7.1f ms\n", mb);
  std::printf("  orv-zivu ORV_SMOKE=1 to ready line  median %7.1f ms\n", mz);
  std::printf("  ratio %.2f (goal: under 1.50)\n", mz / mb);
  return 0;
}
