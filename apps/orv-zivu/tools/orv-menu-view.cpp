// orv-menu-view --shot OUT.png [--menu edit|paragraph|format|view] [--table] [--keys] [--locale L]
// [--dark] [FILE]: an editor window offscreen with the editor's menus in the language, one menu
// opened from the menu bar by a press on its title (with --keys: by the bar's keys, first row
// marked), with --table the Paragraph menu's Table submenu opened too, written as a PNG.
#include <orv_zivu/desk/harness.hpp>
#include <orv_zivu/menus/bar.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/scene/paint.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

int usage() {
  std::fputs("usage: orv-menu-view --shot OUT.png [--menu edit|paragraph|format|view] [--table] [--keys] "
             "[--locale en-US|zh-CN] [--dark] [FILE]\n",
             stderr);
  return 2;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "orv-menu-view: %s\n", text.c_str());
  return 1;
}

orv_gui::Point centre(const orv_gui::ElementRecord& r) {
  return {r.bounds.origin.x + r.bounds.size.width / 2, r.bounds.origin.y + r.bounds.size.height / 2};
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> file, shot;
  std::string locale = "en-US";
  std::size_t menu = 1;  // Paragraph
  bool table = false, keys = false, dark = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else if (a == "--locale" && i + 1 < argc) locale = argv[++i];
    else if (a == "--table") table = true;
    else if (a == "--keys") keys = true;
    else if (a == "--dark") dark = true;
    else if (a == "--menu" && i + 1 < argc) {
      std::string_view m = argv[++i];
      if (m == "edit") menu = 0;
      else if (m == "paragraph") menu = 1;
      else if (m == "format") menu = 2;
      else if (m == "view") menu = 3;
      else return usage();
    } else if (!a.starts_with("--") && !file) file = std::string(a);
    else return usage();
  }
  if (!shot || (table && menu != 1) || (locale != "en-US" && locale != "zh-CN")) return usage();

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});
  char scratch_template[] = "/tmp/orv-menu-view-XXXXXX";
  if (!::mkdtemp(scratch_template)) return fail("no scratch folder");
  const std::filesystem::path scratch(scratch_template);
  int status = 0;
  {
    orv_gui::TestAppContext cx;
    orv_zivu::desk::DeskWindow w(cx);
    if (auto ready = w.prepare(true, locale); !ready) return fail(ready.error().text());
    orv_tavu_component::theme::Theme::set_mode(cx.app(),
                                               dark ? orv_tavu_component::theme::Mode::Dark : orv_tavu_component::theme::Mode::Light);
    if (auto opened = w.open(scratch); !opened) return fail(opened.error().text());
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
    if (file && !w.state().active_tab()) status = fail("the file did not open");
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
        status = fail("the menu bar has no such title");
      }
    }
    run(5);
    if (table && status == 0) {
      // The Table submenu is the thirteenth row, after two groups and their separators.
      const orv_gui::ElementRecord* row = nullptr;
      for (const auto* r : w.window->last_frame().find_all("row:12"))
        if (r->path.find("menu-bar/panel-0/") != std::string::npos) row = r;
      if (!row) status = fail("the Paragraph menu has no Table row");
      else (void)input.mouse_move(centre(*row));
      run(6);
    }
    if (status == 0) {
      if (!w.window->last_frame().find("menu-bar/panel-0")) status = fail("no menu opened");
      else if (table && !w.window->last_frame().find("menu-bar/panel-1")) status = fail("the submenu did not open");
    }
    if (status == 0) {
      if (std::getenv("ORV_MENU_VIEW_IDS"))
        for (const auto& r : w.window->last_frame().elements)
          if (r.path.find("menu-bar") != std::string::npos)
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
