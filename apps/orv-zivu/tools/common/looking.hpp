// What the editor's looking tools share: the options of a shot, their messages, a scratch folder
// for the desk's files, the editor window offscreen in the theme asked for, and the PNG of it.
#pragma once

#include <orv_zivu/desk/harness.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/scene/paint.hpp>
#include <orv_gui/window/frame.hpp>

#include <orv/log.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orv_zivu::looking {

// The tool's name and its usage line, for what it prints when it cannot go on.
class Tool {
 public:
  Tool(std::string_view name, std::string_view arguments) : name_(name), arguments_(arguments) {}
  const std::string& name() const { return name_; }
  // The usage line on stderr; the exit status of a wrong call.
  int usage() const {
    std::fprintf(stderr, "usage: %s %s\n", name_.c_str(), arguments_.c_str());
    return 2;
  }
  // The failure on stderr; the exit status of a failed shot.
  int fail(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
    return 1;
  }

 private:
  std::string name_;
  std::string arguments_;
};

// The options every looking tool takes: --shot OUT.png, --dark, --width W, --height H.
struct Shot {
  std::optional<std::string> out;
  bool dark = false;
  float width = 1100, height = 720;

  // Takes argv[i], and the value after it, when it is one of the shot's options.
  bool take(int argc, char** argv, int& i) {
    const std::string_view a = argv[i];
    const bool valued = i + 1 < argc;
    if (a == "--shot" && valued) out = argv[++i];
    else if (a == "--dark") dark = true;
    else if (a == "--width" && valued) width = std::strtof(argv[++i], nullptr);
    else if (a == "--height" && valued) height = std::strtof(argv[++i], nullptr);
    else return false;
    return true;
  }
  // An output is named and the window is no smaller than the editor lays out (NaN fails too).
  bool complete() const { return out && width >= 320 && height >= 240; }
};

// A folder of its own under /tmp for the desk's files, removed with everything in it on the way out.
class Scratch {
 public:
  explicit Scratch(const std::string& tool) {
    std::string name = "/tmp/" + tool + "-XXXXXX";
    if (::mkdtemp(name.data())) path_ = name;
  }
  ~Scratch() {
    std::error_code ec;
    if (path_) std::filesystem::remove_all(*path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool made() const { return path_.has_value(); }
  const std::filesystem::path& path() const { return *path_; }

 private:
  std::optional<std::filesystem::path> path_;
};

// The offscreen platform whatever display the machine has, and the logs on stderr; before the
// application starts.
inline void start_offscreen() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});
}

// The editor window over the scratch folder, texts shaped for real, in the shot's theme and size.
inline orv::Result<> open_window(desk::DeskWindow& w, const Shot& shot, const std::filesystem::path& scratch,
                                 std::string_view locale = "en-US") {
  if (auto ready = w.prepare(true, locale); !ready) return ready;
  namespace theme = orv_tavu_component::theme;
  theme::Theme::set_mode(w.cx.app(), shot.dark ? theme::Mode::Dark : theme::Mode::Light);
  return w.open(scratch, {shot.width, shot.height});
}

// Runs the pool and a tenth of a second of the clock `frames` times, drawing what changed, so that
// reads, pictures, formulas and fades are done when the window is written.
inline void run_frames(desk::DeskWindow& w, int frames) {
  for (int i = 0; i < frames; ++i) {
    while (w.cx.step_background()) {
    }
    w.cx.advance_clock(std::chrono::milliseconds(100));
    w.settle();
    if (w.window->is_dirty()) w.window->draw();
  }
}

// Every drawn element's id path and bounds on stderr when `variable` is set in the environment;
// with `within`, only the elements whose path holds it.
inline void print_ids(const char* variable, const orv_gui::Frame& frame, std::string_view within = {}) {
  if (!std::getenv(variable)) return;
  for (const auto& r : frame.elements)
    if (r.path.find(within) != std::string::npos)
      std::fprintf(stderr, "%s %.0f %.0f %.0f %.0f\n", r.path.c_str(), r.bounds.origin.x, r.bounds.origin.y,
                   r.bounds.size.width, r.bounds.size.height);
}

// The window as drawn now, written as a PNG at `path`.
inline orv::Result<> write_shot(desk::DeskWindow& w, const std::string& path) {
  auto image = w.window->render_image();
  if (!image) return orv::fail(image.error());
  return orv_gui::write_png(*image, path);
}

}  // namespace orv_zivu::looking
