/*
 * Sets up an application's globals and a window over a desk, then drives both until they are at
 * rest. prepare fills the globals, open creates the desk and the root inside the window's build
 * callback and keeps both in members, and settle runs waiting work and draws. settle uses the
 * window pointer unchecked, so open must have succeeded before settle or update is called.
 */
#include <orv_zivu/desk/harness.hpp>

#include <orv_zivu/actions.hpp>

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/panels.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/elements/element_text.hpp>

namespace orv_zivu::desk {

orv::Result<> install_real_text(orv_gui::TestAppContext& cx, std::unique_ptr<orv_gui::TextSystem>& system,
                                std::unique_ptr<orv_gui::TextLayouts>& layouts) {
  cx.application().with_assets(std::make_shared<orv_tavu_component::Assets>());
  auto made = orv_gui::platform_text_system();
  if (!made) return orv::fail(made.error());
  system = std::move(*made);
  layouts = std::make_unique<orv_gui::TextLayouts>(*system);
  cx.app().set_global(orv_gui::element_text(*layouts));
  // The registrar holds a bare pointer, so the system in the caller's owner must outlive any font
  // registration made through it.
  orv_gui::TextSystem* raw = system.get();
  cx.app().set_global(orv_tavu_component::FontRegistrar{
      [raw](std::span<const std::span<const std::byte>> faces) { return raw->register_fonts(faces); }});
  return orv_tavu_component::init(cx.app());
}

orv::Result<> DeskWindow::prepare(bool real_text, std::string_view locale) {
  orv_gui::install_element_frames();
  if (real_text) {
    ORV_TRY(install_real_text(cx, text_system, layouts));
  } else {
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_tavu_component::actions::register_actions();
    orv_tavu_component::keys::bind_focus_keys(cx.app());
    orv_tavu_component::keys::bind_input_keys(cx.app());
    orv_tavu_component::keys::bind_editor_keys(cx.app());
  }
  orv_ui::i18n::install_catalogue(locale, cx.app());
  orv_ui::commands::register_office_actions();
  orv_ui::commands::bind_office_keys(cx.app());
  cx.app().set_global(orv_ui::settings::panels::Panels{});
  orv_gui::install_desktop_services(cx.app(), desktop);
  orv_tavu_component::forms::text::install_field_clipboard(cx.app(), clipboard);
  return {};
}

orv::Result<> DeskWindow::open(const std::filesystem::path& app_folder, orv_gui::Size size) {
  orv_gui::WindowOptions o;
  o.size = size;
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
    desk = Desk::create(orv_platform::AppId::OrvZivu, app_folder, w, c);
    root = orv_ui::shell::Root::create(orv_platform::AppId::OrvZivu, orv_gui::AnyView(*desk),
                                       orv_ui::commands::file_commands(), desk->read(c).build_menus(c), true, w, c);
    desk->update(c, [&](Desk& d, Desk::Cx& dc) {
      // The root already holds a view of the desk, so the desk gets a weak handle back; two strong
      // ones would keep each other alive.
      d.office.root = root->downgrade();
      // The lambda copies the shared pointer, so it doesn't depend on this object. It is set
      // before start_up, so that an end during start-up is recorded too.
      d.end_program = [ended = ended](bool quit, orv_gui::App&) { ended->push_back(quit); };
      d.start_up({}, dc);
    });
    return orv_gui::AnyView(*root);
  });
  if (!h) return orv::fail(h.error());
  window = orv_gui::find_open_window(cx.app(), h->window_id());
  if (!window) return orv::fail(orv::ErrorKind::Other, "the window is not open");
  settle();
  return {};
}

void DeskWindow::settle() {
  // Waiting work can make the window dirty and a draw can queue more work, so the two alternate.
  // After 50 rounds the loop gives up without an error, even if the window is still dirty.
  for (int i = 0; i < 50; ++i) {
    cx.drain_until_idle();
    if (!window->is_dirty()) return;
    window->draw();
  }
}

std::vector<std::string> DeskWindow::notices() const {
  std::vector<std::string> out;
  for (const auto& e : root->read(cx.app()).toaster.read(cx.app()).entries())
    if (!e.leaving) out.push_back(e.toast.title);
  return out;
}

}  // namespace orv_zivu::desk
