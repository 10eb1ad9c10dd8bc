/*
 * Keeps the paths a window was asked to open and draws them as a centred page. Launch files and
 * later open requests both end in open_path, which appends to the list and asks for a redraw;
 * render then derives everything from that list, with the newest path as title and location and
 * the earlier ones beneath.
 */
#include <orv_zivu/desk.hpp>

#include <orv_ui/not_built.hpp>
#include <orv_ui/opening.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv/log.hpp>

#include <filesystem>

namespace orv_zivu {

namespace {

constexpr std::string_view kTarget = "orv_zivu::desk";

// The theme's colours in the framework's form.
orv_gui::Hsla ui(const orv_tavu_component::theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// "/docs/a.md" gives "a.md"; a path ending in a separator, such as "/docs/", has no file name and
// is shown whole.
std::string file_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

orv::Result<orv_gui::AnyView> Desk::build(orv_platform::AppId app, orv_gui::Window&, orv_gui::App& cx) {
  auto desk = cx.new_entity<Desk>([app](orv_gui::Context<Desk>&) { return Desk{app, {}}; });
  orv_ui::not_built("Root");
  std::vector<std::string> launch = orv_ui::opening::launch_files(cx);
  orv::log_info(kTarget, "zivu: the session restore is not built yet; {} launch files", launch.size());
  // Launch files are recorded before the handler below is installed, so they come first in the
  // list.
  desk.update(cx, [&](Desk& d, orv_gui::Context<Desk>& dcx) {
    for (const auto& path : launch) d.open_path(path, dcx);
  });
  // The handler captures the desk's entity handle by value, since it runs after this function has
  // returned.
  orv_ui::opening::on_open(cx, [desk](const std::string& path, orv_gui::App& c) {
    desk.update(c, [&](Desk& d, orv_gui::Context<Desk>& dcx) { d.open_path(path, dcx); });
  });
  return orv_gui::AnyView(desk);
}

void Desk::open_path(const std::string& path, orv_gui::Context<Desk>& cx) {
  // Documents open once the editor's views exist; until then the page names what was asked.
  orv::log_info(kTarget, "zivu: asked to open {}", path);
  asked.push_back(path);
  // Without this the page would not be redrawn with the new path.
  cx.notify();
}

orv_gui::AnyElement Desk::render(orv_gui::Window&, orv_gui::Context<Desk>& cx) {
  const auto& theme = orv_tavu_component::theme::Theme::global(cx);
  const auto& colors = theme.colors.palette;
  // The list is in order of asking, so its last entry is the newest; an empty list gets fixed
  // texts instead.
  std::string title = asked.empty() ? "No document" : file_name(asked.back());
  std::string where = asked.empty() ? "Open a Markdown file from the command line." : asked.back();
  std::vector<orv_gui::AnyElement> others;
  // Stops before the last path, which is already shown above: three paths list indexes 0 and 1.
  // Writing i + 1 < size rather than i < size - 1 avoids unsigned wraparound on an empty list. The
  // index in the id keeps entries apart when the same path was asked for twice.
  for (size_t i = 0; i + 1 < asked.size(); ++i)
    others.push_back(orv_gui::text(asked[i]).id(fmt::format("desk-asked-{}", i)));
  return orv_gui::div()
      .id("desk-placeholder")
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        s.background = ui(colors.bg);
        s.text.color = ui(colors.fg);
        s.text.font_family = theme.ui_font;
        s.text.font_size = orv_gui::px(15);
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.justify_content = orv_gui::JustifyContent::Center;
        s.align_items = orv_gui::AlignItems::Center;
        s.row_gap = orv_gui::rem(0.5f);
      })
      .child(orv_gui::text(title).id("desk-document").with_text_style([](orv_gui::TextStyleRefinement& s) {
        s.font_size = orv_gui::px(28);
        s.font_weight = 600;
      }))
      .child(orv_gui::text(where).id("desk-path").with_text_style([&](orv_gui::TextStyleRefinement& s) {
        s.color = ui(colors.fg_muted);
      }))
      .child(orv_gui::div()
                 .id("desk-earlier")
                 .with_style([&](orv_gui::StyleRefinement& s) {
                   s.flex_direction = orv_gui::FlexDirection::Column;
                   s.align_items = orv_gui::AlignItems::Center;
                   s.text.color = ui(colors.fg_subtle);
                   s.text.font_size = orv_gui::px(13);
                 })
                 .children(std::move(others)))
      ;
}

}  // namespace orv_zivu
