// orv-menu-view --shot OUT.png [--menu edit|paragraph|format|view] [--table] [--keys] [--locale L]
// [--look LIST] [--scroll LINES] [--dark] [--width W] [--height H] [FILE]: an editor window
// offscreen with the editor's menus in the language, one menu opened from the menu bar by a press
// on its title (with --keys: by the bar's keys, first row marked), written as a PNG. --look sets
// the look the View menu marks, from a comma-separated list of focus, typewriter, narrow, medium,
// wide, sans, serif and mono; --scroll turns the wheel that many lines down over the open menu;
// --table opens the Paragraph menu's Table submenu too, scrolling its row into view first.
#include "common/looking.hpp"

#include <orv_zivu/menus/bar.hpp>
#include <orv_zivu/menus/bar_frame.hpp>

#include <orv_gui/input/synthetic_input.hpp>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using orv_zivu::menus::bar_frame::centre;

// The look a list such as "focus,wide,mono" names, over the default look; none for an unknown word.
std::optional<orv_zivu::features::Look> parse_look(std::string_view list) {
  orv_zivu::features::Look look;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (word == "focus") look.focus = true;
    else if (word == "typewriter") look.typewriter = true;
    else if (word == "narrow") look.width = 0;
    else if (word == "medium") look.width = 1;
    else if (word == "wide") look.width = 2;
    else if (word == "sans") look.font = 0;
    else if (word == "serif") look.font = 1;
    else if (word == "mono") look.font = 2;
    else return std::nullopt;
  }
  return look;
}

}  // namespace

int main(int argc, char** argv) {
  namespace looking = orv_zivu::looking;
  const looking::Tool tool("orv-menu-view", "--shot OUT.png [--menu edit|paragraph|format|view] [--table] [--keys] "
                           "[--locale en-US|zh-CN] [--look LIST] [--scroll LINES] [--dark] [--width W] [--height H] "
                           "[FILE]");
  looking::Shot shot;
  std::optional<std::string> file;
  std::string locale = "en-US";
  std::size_t menu = 1;  // Paragraph
  bool table = false, keys = false;
  std::optional<orv_zivu::features::Look> look;
  int scroll_lines = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (shot.take(argc, argv, i)) continue;
    if (a == "--locale" && i + 1 < argc) locale = argv[++i];
    else if (a == "--table") table = true;
    else if (a == "--keys") keys = true;
    else if (a == "--look" && i + 1 < argc) {
      look = parse_look(argv[++i]);
      if (!look) return tool.usage();
    } else if (a == "--scroll" && i + 1 < argc) {
      scroll_lines = std::atoi(argv[++i]);
      if (scroll_lines <= 0) return tool.usage();
    }    else if (a == "--menu" && i + 1 < argc) {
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
    // A look change goes the desk's own way, which installs the menus afresh with its marks.
    if (look) w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.change_look(*look, dc); });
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
    if (scroll_lines > 0 && status == 0) {
      const orv_gui::ElementRecord* panel = orv_zivu::menus::bar_frame::panel(w.window->last_frame(), 0);
      if (!panel) status = tool.fail("no menu opened");
      else (void)input.scroll(centre(*panel), 0, -static_cast<float>(scroll_lines));
      run(2);
    }
    if (table && status == 0) {
      // The Table submenu is the thirteenth row, after two groups and their separators; it lies
      // below the panel's edge until the menu is scrolled.
      constexpr std::size_t kTableRow = 12;
      if (!orv_zivu::menus::bar_frame::scroll_into_view(*w.window, input, [&] { run(1); }, 0, kTableRow))
        status = tool.fail("the Paragraph menu's Table row does not scroll into view");
      else
        (void)input.mouse_move(centre(*orv_zivu::menus::bar_frame::row(w.window->last_frame(), 0, kTableRow)));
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
