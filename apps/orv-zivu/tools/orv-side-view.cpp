// orv-side-view --shot OUT.png [--folder DIR] [--file FILE] [--pane files|outline|search]
//               [--query TEXT] [--scope file|folder] [--dark] [--width W] [--height H]:
// opens an editor window offscreen with the folder opened in its side pane and the file in a
// tab, shows the pane asked for (a search runs first when a query is given), and writes the
// window as a PNG. The desk keeps its files in a scratch folder that is removed afterwards.
#include <orv_zivu/desk/harness.hpp>

#include <orv_zivu/features/side.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>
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
  std::fputs("usage: orv-side-view --shot OUT.png [--folder DIR] [--file FILE] [--pane files|outline|search] "
             "[--query TEXT] [--scope file|folder] [--dark] [--width W] [--height H]\n",
             stderr);
  return 2;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "orv-side-view: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> folder, file, shot, query;
  std::string pane = "files", scope = "file";
  bool dark = false;
  float width = 1100, height = 720;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else if (a == "--folder" && i + 1 < argc) folder = argv[++i];
    else if (a == "--file" && i + 1 < argc) file = argv[++i];
    else if (a == "--pane" && i + 1 < argc) pane = argv[++i];
    else if (a == "--query" && i + 1 < argc) query = argv[++i];
    else if (a == "--scope" && i + 1 < argc) scope = argv[++i];
    else if (a == "--dark") dark = true;
    else if (a == "--width" && i + 1 < argc) width = std::strtof(argv[++i], nullptr);
    else if (a == "--height" && i + 1 < argc) height = std::strtof(argv[++i], nullptr);
    else return usage();
  }
  if (!shot || !(width >= 320) || !(height >= 240)) return usage();
  if (pane != "files" && pane != "outline" && pane != "search") return usage();
  if (scope != "file" && scope != "folder") return usage();

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});
  char scratch_template[] = "/tmp/orv-side-view-XXXXXX";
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
    // Every step runs the pool and the clock until the window is still: listings, reads, Git.
    auto run = [&] {
      for (int i = 0; i < 20; ++i) {
        while (cx.step_background()) {
        }
        cx.advance_clock(std::chrono::milliseconds(100));
        w.settle();
        if (w.window->is_dirty()) w.window->draw();
      }
    };
    if (folder) {
      const std::filesystem::path place = std::filesystem::absolute(*folder);
      w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_place(place, dc); });
      run();
    }
    if (file) {
      const std::string path = std::filesystem::absolute(*file).string();
      w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_file(path, *d.window, dc); });
      run();
    }
    auto side = w.state().side;
    if (!side) return fail("the window has no side pane");
    side->update(cx.app(), [&](orv_zivu::features::Side& s, orv_zivu::features::Side::Cx& c) {
      s.choose_pane(pane, c);
      if (scope == "folder") s.choose_scope("folder", c);
      if (query) {
        s.input().update(c, [&](orv_tavu_component::forms::text::TextInput& t, orv_gui::Context<orv_tavu_component::forms::text::TextInput>& tc) {
          t.set_text(*query, tc);
        });
        s.search(c);
      }
    });
    run();
    auto image = w.window->render_image();
    auto written = image ? orv_gui::write_png(*image, *shot) : orv::Result<void>(orv::fail(image.error()));
    if (!written) status = fail(written.error().text());
    cx.quit();
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}
