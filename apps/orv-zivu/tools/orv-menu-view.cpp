// orv-menu-view --shot OUT.png [--menu edit|paragraph|format|view] [--table] [--keys] [--locale L]
// [--dark] [--width W] [--height H] [FILE]: an editor window offscreen with the editor's menus in the language, one menu
// opened from the menu bar by a press on its title (with --keys: by the bar's keys, first row
// marked), with --table the Paragraph menu's Table submenu opened too, written as a PNG.
#include "common/looking.hpp"

#include <orv_zivu/menus/bar.hpp>

#include <orv_gui/input/synthetic_input.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

orv_gui::Point centre(const orv_gui::ElementRecord& r) {
  return {r.bounds.origin.x + r.bounds.size.width / 2, r.bounds.origin.y + r.bounds.size.height / 2};
}

}  // namespace

int main(int argc, char** argv) {
  namespace looking = orv_zivu::looking;
  const looking::Tool tool("orv-menu-view", "--shot OUT.png [--menu edit|paragraph|format|view] [--table] [--keys] "
                           "[--locale en-US|zh-CN] [--dark] [--width W] [--height H] [FILE]");
  looking::Shot shot;
  std::optional<std::string> file;
  std::string locale = "en-US";
  std::size_t menu = 1;  // Paragraph
  bool table = false, keys = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (shot.take(argc, argv, i)) continue;
    if (a == "--locale" && i + 1 < argc) locale = argv[++i];
    else if (a == "--table") table = true;
    else if (a == "--keys") keys = true;
    else if (a == "--menu" && i + 1 < argc) {
      std::string_view m = argv[++i];
      if (m == "edit") menu = 0;
      else if (m == "paragraph") menu = 1;
      else if (m == "format") menu = 2;
      else if (m == "view") menu = 3;
      else return tool.usage();
    } else if (!a.starts_with("--") && !file) file = std::string(a);
    else return tool.usage();
  }
  if (!shot.complete() || (table && menu != 1) || (locale != "en-US" && locale != "zh-CN")) return tool.usage();

  looking::start_offscreen();
  const looking::Scratch scratch(tool.name());
  if (!scratch.made()) return tool.fail("no scratch folder");
  int status = 0;
  {
    orv_gui::TestAppContext cx;
    orv_zivu::desk::DeskWindow w(cx);
    if (auto opened = looking::open_window(w, shot, scratch.path(), locale); !opened)
      return tool.fail(opened.error().text());
    if (file) {
      const std::string path = std::filesystem::absolute(*file).string();
      w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_file(path, *d.window, dc); });
    }
    orv_zivu::menus::bar::install_menus(orv_platform::AppId::OrvZivu,
                                        orv_zivu::menus::bar::build_menus(w.state().look, cx.app()), cx.app());
    w.window->simulate_active(true);
    const auto run = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        while (cx.step_background()) {
        }
        cx.advance_clock(std::chrono::milliseconds(100));
        w.window->refresh();
        w.settle();
      }
    };
    run(10);
    // The file is read on the pool: wait for its tab, for a generous while at most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (file && !w.state().active_tab() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      run(1);
    }
    if (file && !w.state().active_tab()) status = tool.fail("the file did not open");
    orv_gui::SyntheticInput input(*w.window);
    // The application menu and File come first.
    const std::size_t title = 2 + menu;
    if (status != 0) {
    } else if (keys) {
      (void)input.focus("menu-bar");
      for (std::size_t i = 0; i < title; ++i) (void)input.key("right");
      (void)input.key("down");
    } else {
      const orv_gui::ElementRecord* t = nullptr;
      for (const auto* r : w.window->last_frame().find_all(fmt::format("title:{}", title)))
        if (r->path.find("menu-bar/") != std::string::npos) t = r;
      if (t) {
        (void)input.mouse_down(centre(*t));
        (void)input.mouse_up(centre(*t));
      } else {
        status = tool.fail("the menu bar has no such title");
      }
    }
    run(5);
    if (table && status == 0) {
      // The Table submenu is the thirteenth row, after two groups and their separators.
      const orv_gui::ElementRecord* row = nullptr;
      for (const auto* r : w.window->last_frame().find_all("row:12"))
        if (r->path.find("menu-bar/panel-0/") != std::string::npos) row = r;
      if (!row) status = tool.fail("the Paragraph menu has no Table row");
      else (void)input.mouse_move(centre(*row));
      run(6);
    }
    if (status == 0) {
      if (!w.window->last_frame().find("menu-bar/panel-0")) status = tool.fail("no menu opened");
      else if (table && !w.window->last_frame().find("menu-bar/panel-1")) status = tool.fail("the submenu did not open");
    }
    if (status == 0) {
      looking::print_ids("ORV_MENU_VIEW_IDS", w.window->last_frame(), "menu-bar");
      if (auto written = looking::write_shot(w, *shot.out); !written) status = tool.fail(written.error().text());
    }
    cx.quit();
  }
  return status;
}
