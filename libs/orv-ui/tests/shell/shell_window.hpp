// A test window on the virtual clock holding a window root, with the catalogue, the office
// actions and keys, the theme and the panel widths in place, synthetic input and the log lines.
#pragma once

#include "../startup/log_capture.hpp"

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/panels.hpp>
#include <orv_ui/shell/root.hpp>
#include <orv_ui/shell/shell.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv_ui::test {

// A view that draws what the test gives it.
struct Drawn {
  std::function<orv_gui::AnyElement(orv_gui::Window&, orv_gui::App&)> draw;
  orv_gui::AnyElement render(orv_gui::Window& w, orv_gui::Context<Drawn>& cx) {
    return draw ? draw(w, cx) : orv_gui::empty_element();
  }
};

class ShellWindow : public StartupFixture {
 protected:
  orv_gui::TestAppContext cx;
  orv_gui::Window* window = nullptr;
  std::unique_ptr<orv_gui::SyntheticInput> input;
  std::optional<orv_gui::Entity<shell::Root>> root;

  void SetUp() override {
    StartupFixture::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv_gui::install_element_frames();
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_tavu_component::actions::register_actions();
    orv_tavu_component::keys::bind_focus_keys(cx.app());
    orv_tavu_component::keys::bind_input_keys(cx.app());
    orv_tavu_component::keys::bind_editor_keys(cx.app());
    i18n::install_catalogue("en-US", cx.app());
    commands::register_office_actions();
    commands::bind_office_keys(cx.app());
    cx.app().set_global(settings::panels::Panels{});
  }
  void TearDown() override {
    input.reset();
    root.reset();
    StartupFixture::TearDown();
  }

  using ContentFn = std::function<std::optional<orv_gui::AnyView>(orv_gui::Window&, orv_gui::App&)>;
  // Opens the window with a root over what `content` builds.
  void open(ContentFn content, bool has_document = true, float width = 1100, float height = 720,
            std::span<const commands::FileCommand> offered = commands::file_commands()) {
    orv_gui::WindowOptions o;
    o.size = {width, height};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      auto view = content ? content(w, c) : std::nullopt;
      root = shell::Root::create(orv_platform::AppId::OrvZivu, std::move(view), offered, {}, has_document, w, c);
      return orv_gui::AnyView(*root);
    });
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
    settle();
  }
  // A content view that draws a shell built by `build` on every frame.
  ContentFn shell_content(std::function<shell::Shell(orv_gui::App&)> build) {
    return [build](orv_gui::Window&, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      return orv_gui::AnyView(c.new_entity<Drawn>([build](orv_gui::Context<Drawn>&) {
        return Drawn{[build](orv_gui::Window&, orv_gui::App& a) { return orv_gui::AnyElement(build(a)); }};
      }));
    };
  }
  void settle() {
    window->refresh();
    cx.drain_until_idle();
    window->draw();
    cx.drain_until_idle();
  }
  const shell::Root& root_state() { return root->read(cx.app()); }
  // The laid-out bounds of the element with this own id in the last frame, or none.
  std::optional<orv_gui::Bounds> bounds_of(std::string_view id) {
    const orv_gui::ElementRecord* r = window->last_frame().find(id);
    if (!r) return std::nullopt;
    return r->bounds;
  }
};

}  // namespace orv_ui::test
