// orv-desk-view FILE --shot OUT.png [--mode visual|source|preview] [--dark] [--width W] [--height H]:
// opens the file in an editor window offscreen, in the mode asked for, and writes the window as a
// PNG. The desk keeps its files in a scratch folder that is removed afterwards. With
// ORV_DESK_VIEW_IDS set it also prints every drawn element's id path and bounds.
#include <orv_zivu/desk/harness.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/scene/paint.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

int usage() {
  std::fputs("usage: orv-desk-view FILE --shot OUT.png [--mode visual|source|preview] [--dark] [--width W] [--height H]\n",
             stderr);
  return 2;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "orv-desk-view: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> file, shot;
  std::uint8_t mode = orv_zivu::view::kVisual;
  bool dark = false;
  float width = 1100, height = 720;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else if (a == "--dark") dark = true;
    else if (a == "--width" && i + 1 < argc) width = std::strtof(argv[++i], nullptr);
    else if (a == "--height" && i + 1 < argc) height = std::strtof(argv[++i], nullptr);
    else if (a == "--mode" && i + 1 < argc) {
      std::string_view m = argv[++i];
      if (m == "visual") mode = orv_zivu::view::kVisual;
      else if (m == "source") mode = orv_zivu::view::kSource;
      else if (m == "preview") mode = orv_zivu::view::kPreview;
      else return usage();
    } else if (!a.starts_with("--") && !file) file = std::string(a);
    else return usage();
  }
  if (!file || !shot || !(width >= 320) || !(height >= 240)) return usage();

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});
  char scratch_template[] = "/tmp/orv-desk-view-XXXXXX";
  if (!::mkdtemp(scratch_template)) return fail("no scratch folder");
  const std::filesystem::path scratch(scratch_template);
  int status = 0;
  {
    orv_gui::TestAppContext cx;
    orv_zivu::desk::DeskWindow w(cx);
    if (auto ready = w.prepare(true); !ready) return fail(ready.error().text());
    orv_tavu_component::theme::Theme::set_mode(cx.app(),
                                               dark ? orv_tavu_component::theme::Mode::Dark : orv_tavu_component::theme::Mode::Light);
    if (auto opened = w.open(scratch, {width, height}); !opened) return fail(opened.error().text());
    const std::string path = std::filesystem::absolute(*file).string();
    w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_file(path, *d.window, dc); });
    // The file is read on the pool; the mode applies to the tab it becomes.
    w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.set_view_mode(mode, dc); });
    // Pictures and formulas load on the pool, and the page fades in: let the clock run past both.
    for (int i = 0; i < 20; ++i) {
      while (cx.step_background()) {
      }
      cx.advance_clock(std::chrono::milliseconds(100));
      w.settle();
      if (w.window->is_dirty()) w.window->draw();
    }
    if (!w.state().active_tab()) status = fail("the file did not open");
    else {
      if (std::getenv("ORV_DESK_VIEW_IDS"))
        for (const auto& r : w.window->last_frame().elements)
          std::fprintf(stderr, "%s %.0f %.0f %.0f %.0f\n", r.path.c_str(), r.bounds.origin.x, r.bounds.origin.y,
                       r.bounds.size.width, r.bounds.size.height);
      auto image = w.window->render_image();
      auto written = image ? orv_gui::write_png(*image, *shot) : orv::Result<void>(orv::fail(image.error()));
      if (!written) status = fail(written.error().text());
    }
    cx.quit();
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}
