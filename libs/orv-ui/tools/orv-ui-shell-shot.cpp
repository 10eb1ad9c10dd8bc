// orv-ui-shell-shot: draws the window shell offscreen, both side panels open, in the light or dark
// theme, and writes the window's picture; with --palette the command palette is open and a
// notice shows. Usage: orv-ui-shell-shot --mode light|dark --shot out.png [--palette]
#include "window_shot.hpp"

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/shell/rebuilt.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/panels.hpp>
#include <orv_ui/shell/root.hpp>
#include <orv_ui/shell/shell.hpp>

#include <orv_tavu_component/tool_app.hpp>
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/text.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace kit = orv_tavu_component::theme;

// A panel's content: a heading and a few rows.
struct Listing {
  std::string heading;
  std::vector<std::string> rows;
  // The colours are read from the global theme at each render, so set_mode decides how the panel
  // looks without Listing keeping any theme state of its own.
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Listing>& cx) {
    const kit::Palette& p = kit::Theme::global(cx).colors.palette;
    orv_gui::Div d = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.padding = {orv_gui::rem(0.75f), orv_gui::rem(0.75f), orv_gui::rem(0.75f), orv_gui::rem(0.75f)};
      s.row_gap = orv_gui::rem(0.375f);
      s.background = kit::to_gui(p.surface);
      // Full height lets the surface colour fill the whole side panel, although the few rows need
      // much less.
      s.height = orv_gui::full();
    });
    // child() is called on a moved Div, and its result has to go through rebuilt and back into d.
    // Without the assignment d would stay in its moved-from state for the loop below.
    d = orv_ui::shell::rebuilt(std::move(d).child(orv_gui::text(heading).with_text_style([&](orv_gui::TextStyleRefinement& t) {
      t.font_weight = 600;
      t.color = kit::to_gui(p.fg_muted);
    })));
    for (const auto& r : rows) d = orv_ui::shell::rebuilt(std::move(d).child(orv_gui::text(r)));
    return d;
  }
};

// The root's page view: a sample document between two side views. It holds the panels as AnyView,
// so it needs to know nothing of Listing.
struct Page {
  orv_gui::AnyView left, right;
  orv_gui::FocusHandle focus;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Page>& cx) {
    const kit::Palette& p = kit::Theme::global(cx).colors.palette;
    orv_gui::Div doc = orv_gui::div().id("document").with_style([&](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.padding = {orv_gui::rem(2), orv_gui::rem(2.5f), orv_gui::rem(2), orv_gui::rem(2.5f)};
      s.row_gap = orv_gui::rem(0.75f);
    });
    doc = orv_ui::shell::rebuilt(std::move(doc)
              .child(orv_gui::text("Welcome to OrvZivu").with_text_style([](orv_gui::TextStyleRefinement& t) {
                t.font_size = orv_gui::px(26);
                t.font_weight = 600;
              }))
              .child(orv_gui::text("The page sits between the two side panels; drag a panel's inner edge to resize it."))
              .child(orv_gui::text("welcome.md").with_text_style([&](orv_gui::TextStyleRefinement& t) {
                t.color = kit::to_gui(p.fg_subtle);
              })));
    // A new Shell is built at each render. left and right are handed over without a move, because
    // the members must still hold their views when the next frame is drawn.
    orv_ui::shell::Shell shell("welcome.md", focus, true);
    shell.right = right;
    return std::move(shell).left(left).child(std::move(doc));
  }
};

// Gives exit code 2, which keeps a bad command line apart from the 1 of a picture that could not
// be made.
int usage() {
  std::fprintf(stderr, "usage: orv-ui-shell-shot --mode light|dark --shot out.png [--palette]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, shot;
  bool palette = false;
  // An option that takes a value uses up the next argument through ++i. As the last argument it
  // has no value and falls through to usage(). A repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--palette") palette = true;
    else if (a == "--mode" && i + 1 < argc) mode = argv[++i];
    else if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else return usage();
  }
  // Only the exact words light and dark pass, so "--mode --shot" is refused here: it stores
  // "--shot" as the mode.
  if ((mode != "light" && mode != "dark") || shot.empty()) return usage();
  // The callbacks below write to status and read shot by reference, so both live in main, outside
  // the app's run.
  int status = 0;
  orv_tavu_component::run_tool_app("orv-ui-shell-shot", true, status, [&](orv_gui::App& cx) {
    // The theme, texts, commands, keys and panel settings are put in place before the window
    // opens, because the views read shared state such as the theme while they render.
    kit::Theme::set_mode(cx, mode == "dark" ? kit::Mode::Dark : kit::Mode::Light);
    orv_ui::i18n::install_catalogue("en-US", cx);
    orv_ui::commands::register_office_actions();
    orv_ui::commands::bind_office_keys(cx);
    cx.set_global(orv_ui::settings::panels::Panels{});
    orv_gui::WindowOptions o;
    o.size = {1100, 720};
    o.title = "OrvZivu";
    o.app_id = "orv-zivu";
    o.client_decorations = true;
    auto w = orv_gui::open_window(cx, o, [&](orv_gui::Window& win, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      auto left = c.new_entity<Listing>([](orv_gui::Context<Listing>&) {
        return Listing{"Files", {"welcome.md", "notes.md", "ideas/", "assets/"}};
      });
      auto right = c.new_entity<Listing>([](orv_gui::Context<Listing>&) {
        return Listing{"Outline", {"Welcome to OrvZivu", "Panels", "Shortcuts"}};
      });
      // The two listings are made first since Page takes them as its views; the empty braces leave
      // it a default focus handle.
      auto page = c.new_entity<Page>([&](orv_gui::Context<Page>&) { return Page{left, right, {}}; });
      auto root = orv_ui::shell::Root::create(orv_platform::AppId::OrvZivu, orv_gui::AnyView(page),
                                              orv_ui::commands::file_commands(), {}, true, win, c);
      // The root is changed before open_window's callback returns it, so the palette and the
      // notice belong to the window's content from the start.
      if (palette) {
        root.update(c, [&](orv_ui::shell::Root& r, orv_gui::Context<orv_ui::shell::Root>& rc) {
          r.recent_commands = {"file.export", "file.save"};
          r.palette_open = true;
          r.notify(std::make_shared<const std::string>("Exported welcome.html"), orv_ui::shell::ToastTone::Success, rc);
        });
      }
      // The picture waits 400 ms after the first frame so that entrance movements can end. The
      // task carries the window's id, not the reference, because the window may be gone by then;
      // write_window_shot looks it up again and reports a missing one.
      win.on_first_frame([&](orv_gui::Window& w2, orv_gui::App& c2) {
        auto id = w2.id();
        c2.spawn([id, &shot, &status](orv_gui::AsyncApp a) -> orv_gui::Task<void> {
            auto wait = a.timer(std::chrono::milliseconds(400));
            co_await wait;
            (void)a.update([&](orv_gui::App& c3) { orv_ui::tools::write_window_shot(c3, id, shot, "orv-ui-shell-shot", status); });
          }).detach();
      });
      return orv_gui::AnyView(root);
    });
    // With no window there is no first frame, and so no write_window_shot to end the app; this
    // branch must call quit itself.
    if (!w) {
      std::fprintf(stderr, "orv-ui-shell-shot: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
