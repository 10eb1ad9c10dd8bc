// bench-file-tree: a file tree of 100,000 files in 100 folders (top-level folders open, so the tree
// has 100,100 rows) and one of 100 files, each scrolled by the wheel in a 600 px test window; every
// step draws a whole frame. The ratio (long / short) and the rows built per frame show that a
// step costs the rows in view plus one pass over the open rows, not a rebuild of the model.
#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/lists/files/file_tree.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 60;

struct Scene {
  std::shared_ptr<const std::vector<std::string>> paths;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Scene>&) {
    return orv_tavu_component::lists::files::FileTree("files", paths);
  }
};

struct Result {
  double us = 0;
  std::size_t rows_built = 0;
};

Result run(orv_gui::TestAppContext& cx, std::size_t files) {
  std::vector<std::string> paths;
  paths.reserve(files);
  for (std::size_t i = 0; i < files; ++i) paths.push_back(fmt::format("dir{:03}/file{:06}.md", i / 1000, i));
  orv_gui::WindowOptions o;
  o.size = {400, 600};
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    return orv_gui::AnyView(app.new_entity<Scene>([&](orv_gui::Context<Scene>&) { return Scene{std::make_shared<const std::vector<std::string>>(paths)}; }));
  });
  orv_gui::Window* w = h ? orv_gui::find_open_window(cx.app(), h->window_id()) : nullptr;
  if (w == nullptr) {
    std::fputs("bench-file-tree: the window did not open\n", stderr);
    return {};
  }
  orv_gui::SyntheticInput input(*w);
  w->draw();
  w->draw();
  Result r;
  auto start = Clock::now();
  for (int s = 0; s < kSteps; ++s) {
    (void)input.scroll(orv_gui::Point{200, 300}, 0, s % 20 < 10 ? 3.0f : -3.0f);
    w->draw();
  }
  r.us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSteps;
  for (const auto& rec : w->last_frame().elements)
    if (rec.id.starts_with("node-")) ++r.rows_built;
  return r;
}

}  // namespace

int main() {
  // A test window needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  orv_gui::TestAppContext cx;
  orv_gui::install_element_frames();
  orv_tavu_component::theme::Theme::init(cx.app());
  orv_tavu_component::actions::register_actions();
  orv_tavu_component::keys::bind_focus_keys(cx.app());
  run(cx, 100);  // warm up
  Result small = run(cx, 100);
  Result large = run(cx, 100000);
  fmt::print("bench-file-tree: {} wheel steps in a 600 px window, a whole frame each\n", kSteps);
  fmt::print("100,000 files: {:.0f} us/step, {} rows built; 100 files: {:.0f} us/step, {} rows built; ratio {:.2f}\n",
             large.us, large.rows_built, small.us, small.rows_built, large.us / small.us);
  return 0;
}
