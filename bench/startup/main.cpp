// bench-startup: the editor's start as a person meets it, against a bare Qt window in the same run.
// - Start: the bare window program, the same window drawing one line of Latin and Chinese text,
//   and `ORV_SMOKE=1 orv-zivu` offscreen (a HOME of its own), alternating, each timed to the line
//   it writes at its first frame ("shown", "ready ...") and to its end; the medians and the ratio
//   at the first frame against either baseline (goal: under 1.5 against the bare one), and at
//   the end; and the main thread's CPU time by the first frame against the bare window's.
// - The document: the same smoke run on welcome.md against the bare window; and in held runs, whether
//   the first frame's dump shows the document (goal: every time).
// - Idle memory: the editor on welcome.md once it is shown and idle, and the bare window held open,
//   offscreen and, where Xvfb is installed, on an X server with the renderer the editor picks there;
//   resident memory of each (goal: under 80 MB for the editor).
#include <orv/process.hpp>
#include <orv/testing/x_display.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 20;
constexpr int kWarmRounds = 2;
constexpr int kMemoryRounds = 3;
constexpr double kMemoryGoalMb = 80;
// What only the document's own text draws: its first heading.
constexpr std::string_view kDocumentMark = "Welcome to Orv Zivu";

struct Timed {
  double first_frame_ms = 0;  // when the first line of its standard output came
  double end_ms = 0;
  double main_cpu_ms = 0;  // CPU time of its main thread by then
};

// CPU time a thread has run, from the scheduler's own count: steadier than the wall clock on a
// loaded machine, where the wall clock also counts the turns waited for a core.
double thread_cpu_ms(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/task/{}/schedstat", pid, pid));
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

// Runs `c` to its end: the first frame is what a person waits for; what follows it (background
// work finishing, the teardown) is timed to the end.
Timed run_timed(const orv::Command& c) {
  auto start = std::chrono::steady_clock::now();
  auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
  auto child = c.spawn();
  if (!child) {
    std::fprintf(stderr, "bench-startup: %s did not start: %s\n", c.program().c_str(), child.error().text().c_str());
    std::exit(1);
  }
  Timed t;
  int fd = child->take_stdout();
  std::string line;
  for (char ch; fd >= 0 && ::read(fd, &ch, 1) == 1 && ch != '\n';) line += ch;
  t.first_frame_ms = since();
  t.main_cpu_ms = thread_cpu_ms(child->pid());
  for (char buf[256]; fd >= 0 && ::read(fd, buf, sizeof buf) > 0;) {
  }
  if (fd >= 0) ::close(fd);
  auto out = child->wait_with_output(start + std::chrono::seconds(60));
  t.end_ms = since();
  if (!out || !out->status.success() || line.empty()) {
    std::fprintf(stderr, "bench-startup: %s did not end well: %s\n", c.program().c_str(),
                 !out ? out.error().text().c_str()
                      : (out->status.text() + (line.empty() ? " without a first line\n" : "\n") + out->err).c_str());
    std::exit(1);
  }
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Resident memory of a running process, in MB.
double resident_mb(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Starts `c`, waits (at most a minute) until `ready` holds, lets it idle, reads its resident
// memory, and ends it.
template <typename Ready>
double idle_resident_mb(const orv::Command& c, Ready ready) {
  auto child = c.spawn();
  if (!child) {
    std::fprintf(stderr, "bench-startup: %s did not start: %s\n", c.program().c_str(), child.error().text().c_str());
    std::exit(1);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready(*child)) {
    auto ended = child->try_wait();
    if (std::chrono::steady_clock::now() > until || (ended && *ended)) {
      std::fprintf(stderr, "bench-startup: %s never became ready\n", c.program().c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Idle: what a person's editor holds while they read, after the start's pages settled.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  double mb = resident_mb(child->pid());
  (void)child->kill();
  (void)child->wait();
  return mb;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench-startup-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  for (const char* d : {"home", "data", "run"}) fs::create_directories(root / d);
  fs::permissions(root / "run", fs::perms::owner_all);
  const fs::path welcome = fs::path(ORV_SOURCE_DIR) / "examples" / "welcome.md";
  const fs::path dump = root / "first-frame.json";

  // Every run starts on a fresh data folder, as a first start does, with no desktop bus.
  auto with_env = [&](orv::Command c, const std::string& platform) {
    c.env("HOME", (root / "home").string())
        .env("XDG_DATA_HOME", (root / "data").string())
        .env("XDG_RUNTIME_DIR", (root / "run").string())
        .env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "run" / "no-bus").string())
        .env("QT_QPA_PLATFORM", platform)
        .env("ORV_NO_DIALOG", "1")
        .env_remove("ORV_GUI_DUMP")
        .env_remove("ORV_GUI_SHOT")
        .env_remove("ORV_GUI_SCRIPT")
        .env_remove("ORV_SMOKE")
        .stdout_to(orv::Stdio::Pipe)
        .stderr_to(orv::Stdio::Pipe)
        .timeout(std::chrono::milliseconds(60000));
    return c;
  };
  auto fresh = [&] {
    std::error_code ec;
    fs::remove_all(root / "data", ec);
    fs::create_directories(root / "data");
  };
  orv::Command bare = with_env(orv::Command(ORV_BARE_EXE), "offscreen");
  orv::Command bare_text = with_env(orv::Command(ORV_BARE_EXE), "offscreen").arg("--text");
  orv::Command zivu = with_env(orv::Command(ORV_ZIVU_EXE), "offscreen").env("ORV_SMOKE", "1");
  orv::Command zivu_doc = with_env(orv::Command(ORV_ZIVU_EXE), "offscreen").env("ORV_SMOKE", "1").arg(welcome.string());
  // A held run's probe dump is its first frame's: no quit writes a later one over it.
  orv::Command zivu_held = with_env(orv::Command(ORV_ZIVU_EXE), "offscreen")
                               .env("ORV_SMOKE", "hold")
                               .env("ORV_GUI_DUMP", dump.string())
                               .stdout_to(orv::Stdio::Null)
                               .stderr_to(orv::Stdio::Null)
                               .arg(welcome.string());
  auto first_frame_shows_document = [&] {
    fresh();
    fs::remove(dump);
    std::string text;
    // Complete once it ends its top object.
    (void)idle_resident_mb(zivu_held, [&](orv::Child&) {
      text = read_text(dump);
      return text.ends_with("}\n");
    });
    return text.find(kDocumentMark) != std::string::npos;
  };

  std::vector<double> bare_ms, text_ms, zivu_ms, doc_ms, bare_end, text_end, zivu_end, doc_end, bare_cpu, zivu_cpu;
  int shown_first = 0;
  for (int i = 0; i < kWarmRounds + kRounds; ++i) {
    Timed b = run_timed(bare);
    Timed bt = run_timed(bare_text);
    fresh();
    Timed z = run_timed(zivu);
    fresh();
    fs::remove(dump);
    Timed d = run_timed(zivu_doc);
    if (i < kWarmRounds) continue;
    bare_ms.push_back(b.first_frame_ms);
    bare_cpu.push_back(b.main_cpu_ms);
    zivu_cpu.push_back(z.main_cpu_ms);
    text_ms.push_back(bt.first_frame_ms);
    text_end.push_back(bt.end_ms);
    zivu_ms.push_back(z.first_frame_ms);
    doc_ms.push_back(d.first_frame_ms);
    bare_end.push_back(b.end_ms);
    zivu_end.push_back(z.end_ms);
    doc_end.push_back(d.end_ms);
  }
  for (int i = 0; i < kMemoryRounds; ++i) shown_first += first_frame_shows_document() ? 1 : 0;

  const double mb = median(bare_ms), mz = median(zivu_ms), md = median(doc_ms);
  const double eb = median(bare_end), ez = median(zivu_end), ed = median(doc_end);
  const double mt = median(text_ms), et = median(text_end);
  std::printf("bench-startup: %d runs each, offscreen\n", kRounds);
  std::printf("  bare Qt window to its first frame       median %7.1f ms, to its end %7.1f ms\n", mb, eb);
  std::printf("  orv-zivu ORV_SMOKE=1 to ready line      median %7.1f ms, to its end %7.1f ms\n", mz, ez);
  std::printf("  Qt window with a line of text            median %7.1f ms, to its end %7.1f ms (%.2fx the bare one)\n", mt,
              et, mt / mb);
  std::printf("  ratio %.2f (goal: under 1.50); to the end of both runs %.2f\n", mz / mb, ez / eb);
  std::printf("  ratio against the window with text %.2f; to the end of both runs %.2f\n", mz / mt, ez / et);
  const double cb = median(bare_cpu), cz = median(zivu_cpu);
  std::printf("  main thread's CPU to the first frame: orv-zivu %.1f ms, bare window %.1f ms, ratio %.2f\n", cz, cb,
              cz / cb);
  std::printf("  orv-zivu welcome.md to its first frame  median %7.1f ms, %.2fx the bare window; to its end %7.1f ms, %.2fx\n",
              md, md / mb, ed, ed / eb);
  std::printf("  welcome.md shown in the first frame: %d of %d runs (goal: all)\n", shown_first, kMemoryRounds);

  // Idle memory, offscreen and on a private X server.
  const fs::path script = root / "idle.script";
  const fs::path idle_dump = root / "idle.json";
  std::ofstream(script) << "wait-text " << "zivu-view-document" << " " << kDocumentMark << "\nwait-parked\ndump "
                        << idle_dump.string() << "\nadvance 600000\n";
  auto memory_row = [&](const std::string& where, const std::string& platform, const std::string& display) {
    std::vector<double> bare_mb, zivu_mb;
    for (int i = 0; i < kMemoryRounds; ++i) {
      orv::Command held = with_env(orv::Command(ORV_BARE_EXE), platform).arg("--hold").env("DISPLAY", display);
      // The held bare window says "shown" on its standard output after its first frame.
      bare_mb.push_back(idle_resident_mb(held, [](orv::Child& c) {
        int fd = c.take_stdout();
        if (fd < 0) return false;
        std::string got;
        for (char ch; ::read(fd, &ch, 1) == 1 && ch != '\n';) got += ch;
        ::close(fd);
        return got == "shown";
      }));
      fresh();
      fs::remove(idle_dump);
      orv::Command idle = with_env(orv::Command(ORV_ZIVU_EXE), platform)
                              .env("ORV_GUI_SCRIPT", script.string())
                              .env("DISPLAY", display)
                              .stdout_to(orv::Stdio::Null)
                              .stderr_to(orv::Stdio::Null)
                              .arg(welcome.string());
      zivu_mb.push_back(idle_resident_mb(idle, [&](orv::Child&) { return fs::exists(idle_dump) && fs::file_size(idle_dump) > 0; }));
    }
    const double b = median(bare_mb), z = median(zivu_mb);
    std::printf("  idle resident memory, %s: orv-zivu on welcome.md %6.1f MB (goal: under %.0f MB), bare window %6.1f MB, "
                "%.2fx\n",
                where.c_str(), z, kMemoryGoalMb, b, z / b);
  };
  memory_row("offscreen", "offscreen", "");
  orv::testing::XDisplay x;
  if (x.name().empty()) std::printf("  idle resident memory under X: not measured, %s\n", x.missing() ? "no Xvfb" : x.error().c_str());
  else memory_row("Xvfb", "xcb", x.name());

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
