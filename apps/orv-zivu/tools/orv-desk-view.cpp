// orv-desk-view FILE --shot OUT.png [--mode visual|source|preview] [--dark] [--width W] [--height H]:
// opens the file in an editor window offscreen, in the mode asked for, and writes the window as a
// PNG. The desk keeps its files in a scratch folder that is removed afterwards. With
// ORV_DESK_VIEW_IDS set it also prints every drawn element's id path and bounds.
#include "common/looking.hpp"

#include <orv_zivu/view/zivu_view.hpp>

#include <filesystem>
#include <optional>
#include <string>

int main(int argc, char** argv) {
  namespace looking = orv_zivu::looking;
  const looking::Tool tool("orv-desk-view", "FILE --shot OUT.png [--mode visual|source|preview] [--dark] [--width W] [--height H]");
  looking::Shot shot;
  std::optional<std::string> file;
  std::uint8_t mode = orv_zivu::view::kVisual;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (shot.take(argc, argv, i)) continue;
    if (a == "--mode" && i + 1 < argc) {
      std::string_view m = argv[++i];
      if (m == "visual") mode = orv_zivu::view::kVisual;
      else if (m == "source") mode = orv_zivu::view::kSource;
      else if (m == "preview") mode = orv_zivu::view::kPreview;
      else return tool.usage();
    } else if (!a.starts_with("--") && !file) file = std::string(a);
    else return tool.usage();
  }
  if (!file || !shot.complete()) return tool.usage();

  looking::start_offscreen();
  const looking::Scratch scratch(tool.name());
  if (!scratch.made()) return tool.fail("no scratch folder");
  int status = 0;
  {
    orv_gui::TestAppContext cx;
    orv_zivu::desk::DeskWindow w(cx);
    if (auto opened = looking::open_window(w, shot, scratch.path()); !opened) return tool.fail(opened.error().text());
    const std::string path = std::filesystem::absolute(*file).string();
    w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_file(path, *d.window, dc); });
    // The file is read on the pool; the mode applies to the tab it becomes.
    w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.set_view_mode(mode, dc); });
    // Pictures and formulas load on the pool, and the page fades in: let the clock run past both.
    looking::run_frames(w, 20);
    if (!w.state().active_tab()) status = tool.fail("the file did not open");
    else {
      looking::print_ids("ORV_DESK_VIEW_IDS", w.window->last_frame());
      if (auto written = looking::write_shot(w, *shot.out); !written) status = tool.fail(written.error().text());
    }
    cx.quit();
  }
  return status;
}
