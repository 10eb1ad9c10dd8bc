/*
 * Opens the settings window, builds the view inside it and draws that view. The handle of the
 * opened window is kept in a global, so a second request brings the live window forward instead of
 * making another. Building fills the text fields first and subscribes afterwards; from then on
 * edits, changes of the global settings and clicks in the section list arrive as calls on the
 * view. Each drawing composes the page from the view's fields and the global settings.
 */
#include <orv_ui/settings_window/view.hpp>

#include <orv_ui/settings_window/sections.hpp>
#include <orv_ui/settings_window/text_fields.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/run.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_platform/user.hpp>

#include <orv_tavu_component/feedback/messages.hpp>
#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/shell/settings.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

namespace orv_ui::settings_window {

namespace {

using orv_tavu_component::icons::IconName;
namespace kit_settings = orv_tavu_component::shell::settings;
using orv_tavu_component::feedback::messages::Banner;
using shell::rebuilt;

orv_gui::Entity<TextInput> new_field(orv_gui::Window& window, std::string label, orv_gui::App& cx) {
  return cx.new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) {
    TextInput field(window, c);
    field.label = std::move(label);
    return field;
  });
}

}  // namespace

// The ids are the values `SettingsView::section` takes, and `render` compares against them: an id
// added here without a branch there would show the general section. General, storage and
// diagnostics are listed for each application, Git when the view holds a Git field.
std::vector<SectionEntry> section_entries(AppId app, bool has_git_field) {
  std::vector<SectionEntry> entries{{"general", "settings.general", IconName::Settings}};
  // This goes by the number behind `AppId`: values up to 3 get the section, so reordering the
  // enumerators would change which applications show it.
  if (static_cast<int>(app) <= 3) entries.push_back({"documents", "settings.documents", IconName::FileText});
  if (has_git_field) entries.push_back({"git", "settings.git", IconName::GitBranch});
  entries.push_back({"storage", "settings.storage", IconName::HardDrive});
  entries.push_back({"diagnostics", "settings.diagnostics", IconName::Bug});
  return entries;
}

void SettingsView::open(AppId app, orv_gui::App& cx) {
  if (const SettingsWindow* open = cx.try_global<SettingsWindow>(); open && open->handle) {
    // A handle whose window has gone fails here, and a fresh window opens in its place.
    if (open->handle->update(cx, [](orv_gui::Window& w, orv_gui::App&) { w.activate(); })) return;
  }
  orv_gui::WindowOptions options = run::main_window_options(app, cx, window_width, window_height);
  options.title = *i18n::text(cx, "settings.title");
  // The view draws no title bar of its own: the window system's decorations carry the title.
  options.client_decorations = false;
  // The view is built inside the callback because its fields and its focus need the window that is
  // being created.
  auto opened = orv_gui::open_window(cx, options, [app](orv_gui::Window& w, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
    return orv_gui::AnyView(c.new_entity<SettingsView>([&](orv_gui::Context<SettingsView>& vc) { return build(app, w, vc); }));
  });
  // On failure the global keeps what it held, so the next request simply tries again.
  if (!opened) {
    orv::log_error(window_log_target, "settings: the window did not open: {}", opened.error().text());
    return;
  }
  cx.set_global(SettingsWindow{*opened});
}

SettingsView SettingsView::build(AppId app, orv_gui::Window& window, orv_gui::Context<SettingsView>& cx) {
  SettingsView view;
  view.app = app;
  view.author_field = new_field(window, *i18n::text(cx, "settings.author"), cx);
  auto name = orv_platform::user_display_name();
  // A missing account name is not reported to the user: it is logged and the hint stays empty.
  if (!name) orv::log_warn(window_log_target, "settings: no account name: {}", name.error().text());
  set_text_input_hint(view.author_field, name ? *name : std::string(), cx);
  view.synced_author = settings::global_current_settings(cx).shared.author;
  set_text_input_value(view.author_field, view.synced_author, cx);

  // Subscribed after the field is filled: its own change events never reach the handlers anyway.
  view.subscriptions.push_back(cx.subscribe<TextInputEvent>(
      view.author_field, [](SettingsView& v, orv_gui::Entity<TextInput>, const TextInputEvent& e,
                            orv_gui::Context<SettingsView>& c) { v.on_author_edited(e, c); }));
  view.subscriptions.push_back(
      cx.observe_global<settings::Current>([](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.sync_author_field(c); }));

  // Only this application gets a Git field, and `render` passes the field's presence to
  // `section_entries`, so field and section appear together. An unreadable setting still leaves an
  // empty field, with the reason kept in `git_error`.
  if (app == AppId::OrvTree) {
    auto field = new_field(window, *i18n::text(cx, "settings.git.path"), cx);
    auto stored = read_git_setting();
    if (stored) {
      set_text_input_value(field, *stored, cx);
    } else {
      orv::log_error(window_log_target, "settings: the Git setting is unreadable: {}", stored.error().text());
      view.git_error = *i18n::text(cx, "settings.unreadable", {{"error", stored.error().text()}});
    }
    view.subscriptions.push_back(cx.subscribe<TextInputEvent>(
        field, [](SettingsView& v, orv_gui::Entity<TextInput>, const TextInputEvent& e,
                  orv_gui::Context<SettingsView>& c) { v.on_git_path_edited(e, c); }));
    // Moved last, because the subscription above still needs the local handle.
    view.git_field = std::move(field);
  }
  // This is the handle `render` tracks on the root element, so the focus starts at the root and
  // not in a text field.
  window.input().focus(view.focus_handle);
  return view;
}

// The id is compared before it is moved into `section`, since after the move its content could no
// longer be relied on. Storage and diagnostics reload on each opening, even when the section is
// already the one shown.
void SettingsView::open_section(std::string id, orv_gui::Context<SettingsView>& cx) {
  if (id == "diagnostics") refresh_diagnostics(cx);
  if (id == "storage") refresh_storage(cx);
  section = std::move(id);
  cx.notify();
}

orv_gui::AnyElement SettingsView::render(orv_gui::Window&, orv_gui::Context<SettingsView>& cx) {
  std::vector<kit_settings::SettingsSectionEntry> list;
  for (const SectionEntry& e : section_entries(app, git_field.has_value()))
    list.push_back({e.id, *i18n::text(cx, e.label_key), e.icon});

  orv_gui::AnyElement content = section == "git"           ? git_section(*this, cx)
                                : section == "storage"     ? storage_section(*this, cx)
                                : section == "documents"   ? documents_section(*this, cx)
                                : section == "diagnostics" ? diagnostics_section(*this, cx)
                                                           : general_section(*this, cx);
  std::optional<orv_gui::AnyElement> question;
  // `pending_clear` alone decides whether the question appears. It is attached after the layout
  // further down, so it comes last among the root's children.
  if (pending_clear) question = clearing_question(*this, cx);

  // The callback holds the view weakly, so an element the view draws does not keep the view alive.
  // If the view has gone, the click does nothing.
  auto weak = cx.weak_entity();
  kit_settings::SectionFn on_select = [weak](const std::string& id, orv_gui::Window&, orv_gui::App& a) {
    if (auto v = weak.upgrade()) v->update(a, [&](SettingsView& view, orv_gui::Context<SettingsView>& c) { view.open_section(id, c); });
  };
  orv_gui::AnyElement layout =
      orv_gui::div()
          .id("settings")
          .with_style([](orv_gui::StyleRefinement& s) {
            s.flex_grow = 1.0f;
            s.flex_shrink = 1.0f;
            // A flex item does not shrink below its content by default. The zero minimum lets this
            // box, and the scroll area inside it, become shorter than the section, so the section
            // scrolls instead of pushing past the window.
            s.min_height = orv_gui::px(0);
            s.flex_direction = orv_gui::FlexDirection::Column;
          })
          // A long section scrolls under the banners, which stay in view.
          .child(orv_tavu_component::layout::scroll::ScrollArea("settings-scroll")
                     .vertical_only()
                     .with_style([](orv_gui::StyleRefinement& s) {
                       s.width = orv_gui::full();
                       s.flex_grow = 1.0f;
                       s.flex_shrink = 1.0f;
                       s.min_height = orv_gui::px(0);
                     })
                     .child(orv_gui::div()
                                .with_style([](orv_gui::StyleRefinement& s) {
                                  s.flex_direction = orv_gui::FlexDirection::Column;
                                  s.flex_grow = 1.0f;
                                  s.flex_shrink = 1.0f;
                                  s.min_width = orv_gui::px(0);
                                })
                                .child(kit_settings::SettingsLayout(std::move(list), section, std::move(on_select),
                                                                    std::move(content)))));

  const settings::Current& current = settings::global_current_settings(cx);
  std::vector<orv_gui::AnyElement> banners;
  // The banners keep a fixed order: the general problem, then the unreadable entries, then the
  // unsaved ones. The keys of the entries serve as the ids of their banners.
  if (current.problem)
    banners.push_back(Banner("settings-unreadable", Tone::Danger, *i18n::text(cx, "settings.unreadable", {{"error", *current.problem}})));
  for (const auto& [key, message] : current.unreadable)
    banners.push_back(Banner(key, Tone::Danger, *i18n::text(cx, "settings.app_unreadable", {{"error", message}})));
  for (const auto& [key, message] : current.unsaved)
    banners.push_back(Banner(key, Tone::Danger, *i18n::text(cx, "settings.unsaved", {{"error", message}})));

  const auto& theme = orv_tavu_component::theme::Theme::global(cx);
  std::string title = *i18n::text(cx, "settings.title");
  orv_gui::A11yInfo label;
  label.role = orv_gui::A11yRole::Group;
  label.name = title;
  orv_gui::Div root = orv_gui::div()
                          .id("settings-window")
                          .track_focus(focus_handle)
                          .a11y(std::move(label))
                          .with_style([&](orv_gui::StyleRefinement& s) {
                            s.width = orv_gui::full();
                            s.height = orv_gui::full();
                            // Makes the root the reference box for absolutely positioned children.
                            s.position = orv_gui::Position::Relative;
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.row_gap = orv_gui::rem(0.75f);
                            s.padding = {orv_gui::rem(1.5f), orv_gui::rem(1.5f), orv_gui::rem(1.5f), orv_gui::rem(1.5f)};
                            s.background = orv_tavu_component::theme::to_gui(theme.colors.palette.bg);
                            s.text.color = orv_tavu_component::theme::to_gui(theme.colors.palette.fg);
                            // With no font named in the theme, the family is left unset and the
                            // inherited one applies.
                            if (!theme.ui_font.empty()) s.text.font_family = theme.ui_font;
                            s.text.font_size = orv_gui::rem(theme.text_scale);
                          })
                          .children(std::move(banners));
  root = rebuilt(std::move(root).child(std::move(layout)));
  if (question) root = rebuilt(std::move(root).child(std::move(*question)));
  return root;
}

}  // namespace orv_ui::settings_window
