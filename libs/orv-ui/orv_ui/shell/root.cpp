/*
 * Holds a document window together: Root::create installs the menus and builds the root with its
 * toaster, and render draws the content, the notices and, while open, the palette. File actions
 * that reach the root are only checked and remembered, while a palette pick is first checked, then
 * dispatched, then remembered. Starting programs and opening files runs on background tasks that
 * come back to the root just to report a failure. Callbacks and tasks hold the root weakly, so
 * they do nothing to it once the window's root is gone.
 */
#include <orv_ui/shell/root.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/shell.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/apps.hpp>

#include <orv_tavu_component/feedback/toast_viewport.hpp>
#include <orv_tavu_component/navigation/palette/kinds.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/key_label.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_ui::shell {

namespace {

constexpr std::string_view kTarget = "orv_ui::shell::root";
namespace fs = std::filesystem;
using namespace commands;

std::string_view display(AppId app) { return orv_platform::app_display_name(app); }

// The extension includes its dot, hence the length of 4, and case does not matter: "Report.PDF"
// counts, "report.pdfx" does not.
bool is_pdf(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() != 4) return false;
  // std::tolower is undefined for negative values, so the characters are passed as unsigned char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".pdf";
}

// The parameters are taken by value because the coroutine runs on after its caller has returned.
// Success is silent; a failure is logged even when the root has gone and can no longer show it.
orv_gui::Task<void> switch_task(orv_gui::WeakEntity<Root> root, AppId app, orv_gui::AsyncApp cx) {
  auto launch = cx.background_spawn([app] { return orv_platform::apps::launch_app(app, {}); });
  orv::Result<> launched = co_await launch;
  if (launched) co_return;
  orv::log_error(kTarget, "apps: {} did not open: {}", display(app), launched.error().text());
  (void)cx.update_entity(root, [&](Root& r, orv_gui::Context<Root>& c) { r.show_switch_failed(app, launched.error(), c); });
}

// Despite its name this does the opening itself: open_output blocks, so it runs in the background,
// and the notice appears only if it fails.
orv_gui::Task<void> open_failed_task(std::string path, orv_gui::WeakEntity<Root> root, orv_gui::AsyncApp cx) {
  auto open = cx.background_spawn([path] { return open_output(path); });
  orv::Result<> opened = co_await open;
  if (opened) co_return;
  orv::log_error(kTarget, "apps: the output did not open: {}", opened.error().text());
  std::string why = opened.error().text();
  (void)cx.update_entity(root, [&](Root& r, orv_gui::Context<Root>& c) {
    r.notify(i18n::text(c, "toast.open_failed", {{"error", why}}), ToastTone::Danger, c);
  });
}

// A command's keystroke as the palette shows it: the framework's label, the same a menu shows.
std::string key_hint(std::string_view keystroke) {
  return orv_gui::keystrokes_label(orv_gui::fixed_keystrokes(keystroke));
}

// Runs `f` on the root inside an update, when the root still lives.
template <typename F>
void with_root(const orv_gui::WeakEntity<Root>& weak, orv_gui::App& cx, F&& f) {
  // With the root gone, `f` is not called at all, so callers that need a result must set a default
  // beforehand.
  if (auto root = weak.upgrade()) root->update(cx, std::forward<F>(f));
}

}  // namespace

// Sets up the window in an order that matters: the menus read `extra` before it is moved into the
// root, and the update service is followed last because it needs a handle to the finished root.
orv_gui::Entity<Root> Root::create(AppId app, std::optional<orv_gui::AnyView> content,
                                   std::span<const FileCommand> file_commands, std::vector<Menu> extra,
                                   bool has_document, orv_gui::Window& window, orv_gui::App& cx) {
  set_app_menus(cx, build_app_menus(app, file_commands, has_document, extra, cx));
  // The same handle is stored in the root and later given to the bare shell, so the focus set here
  // lands on something that is drawn.
  orv_gui::FocusHandle focus;
  // Without a document the office keys need somewhere to start from.
  if (!has_document) window.input().focus(focus);
  auto toaster = cx.new_entity<Toaster>([](orv_gui::Context<Toaster>&) { return Toaster(); });
  std::vector<const FileCommand*> offered;
  // Only pointers are kept, so the array behind `file_commands` must outlive the root.
  for (const auto& c : file_commands) offered.push_back(&c);
  auto root = cx.new_entity<Root>([&](orv_gui::Context<Root>&) {
    // The values are matched to Root's fields by position, so a field added or moved in the struct
    // must be added or moved here too.
    return Root{{}, focus, toaster, std::move(offered), std::move(extra), std::move(content), false, has_document, app};
  });
  // The update service's notices, and the failure it kept from before any window, show here.
  updates::follow_updates(update_notices_of(root.downgrade()), window, cx);
  return root;
}

updates::ShowNotice update_notices_of(orv_gui::WeakEntity<Root> root) {
  return [root](std::shared_ptr<const std::string> message, bool failure, orv_gui::App& cx) {
    (void)root.update(cx, [&](Root& r, orv_gui::Context<Root>& rc) {
      r.notify(std::move(message), failure ? ToastTone::Danger : ToastTone::Success, rc);
    });
  };
}

// The toaster is an entity of its own, updated from within the root's update. `message` is
// dereferenced and must not be null.
void Root::notify(std::shared_ptr<const std::string> message, ToastTone tone, orv_gui::Context<Root>& cx) {
  toaster.update(cx, [&](Toaster& t, orv_gui::Context<Toaster>& tc) {
    orv_tavu_component::feedback::toast::Toast toast(*message, tone);
    toast.duration = orv_gui::Duration(toast_duration);
    t.push(std::move(toast), tc);
  });
  cx.notify();
}

// The check comes before a command is run or remembered, so a refused one leaves the recent list
// as it was.
bool Root::refuse_blocked(std::string_view id, orv_gui::Context<Root>& cx) {
  auto reason = blocked_reason(id, has_document, cx);
  if (!reason) return false;
  orv::log_info(kTarget, "command: {} blocked: {}", id, *reason);
  notify(std::make_shared<const std::string>(*reason), ToastTone::Warning, cx);
  cx.notify();
  return true;
}

void Root::remember(std::string_view id, orv_gui::Context<Root>& cx) {
  // Erasing first keeps the list free of repeats. From a, b, c, d, e, remembering c gives c, a, b,
  // d, e, and then remembering f gives f, c, a, b, d, with e cut off.
  std::erase(recent_commands, std::string(id));
  recent_commands.insert(recent_commands.begin(), std::string(id));
  if (recent_commands.size() > recent_limit) recent_commands.resize(recent_limit);
  cx.notify();
}

// Called by the root's action listeners, so its work is the check, the log line and the recent
// list.
void Root::run_command(std::string_view id, orv_gui::Context<Root>& cx) {
  if (refuse_blocked(id, cx)) return;
  orv::log_info(kTarget, "command: {} ran in {}", id, display(app));
  // The action that led here has already reached the outermost element: nothing is dispatched.
  remember(id, cx);
}

// Opening only sets the flag, and the next render builds the palette. Closing leaves the flag
// alone here; the palette's dismiss callback in render clears it.
void Root::toggle_palette(orv_gui::Window& window, orv_gui::Context<Root>& cx) {
  if (!palette_open) {
    palette_open = true;
    cx.notify();
    return;
  }
  // As if the user pressed Escape: the palette closes itself and reports it.
  auto escape = orv_gui::Keystroke::parse("escape");
  window.dispatch_keystroke(*escape);
}

void Root::switch_app(orv_gui::WeakEntity<Root> root, AppId app, orv_gui::App& cx) {
  // Detached, because nobody keeps the task to wait for it. The weak handle lets the window close
  // while the program is still starting.
  cx.spawn([root = std::move(root), app](orv_gui::AsyncApp a) { return switch_task(root, app, a); }).detach();
}

void Root::show_switch_failed(AppId failed, const orv::Error& error, orv_gui::Context<Root>& cx) {
  notify(i18n::text(cx, "menu.app.switch_failed", {{"app", display(failed)}, {"error", error.text()}}), ToastTone::Danger,
         cx);
}

orv_gui::AnyElement Root::render(orv_gui::Window&, orv_gui::Context<Root>& cx) {
  const auto weak = cx.weak_entity();
  const auto& theme = orv_tavu_component::theme::Theme::global(cx);
  // The notices and the palette sit outside the shell: they take the shell's text style here.
  orv_gui::Div root = orv_gui::div().id("office-root").key_context("office").with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    s.position = orv_gui::Position::Relative;
    // An empty font name in the theme leaves the inherited family in place.
    if (!theme.ui_font.empty()) s.text.font_family = theme.ui_font;
    s.text.font_size = orv_gui::rem(base_text_rem * theme.text_scale);
  });

  // Makes one listener per command id; the generic first parameter lets the same factory serve
  // every action type.
  auto command = [weak](std::string id) {
    return [weak, id](const auto&, orv_gui::EventContext& e) {
      if (e.app) with_root(weak, *e.app, [&](Root& r, orv_gui::Context<Root>& c) { r.run_command(id, c); });
    };
  };
  root = rebuilt(std::move(root).on_action<office::New>(command("file.new")).on_action<office::Open>(command("file.open")));
  // Offering "file.save" stands for the whole group: without it, save as, export and print are not
  // heard here either.
  const bool saves = std::any_of(commands.begin(), commands.end(), [](const FileCommand* c) { return c->id == "file.save"; });
  if (saves) {
    root = rebuilt(std::move(root)
               .on_action<office::Save>(command("file.save"))
               .on_action<office::SaveAs>(command("file.save_as"))
               .on_action<office::Export>(command("file.export"))
               .on_action<office::Print>(command("file.print")));
  }
  auto open = [weak](AppId target) {
    return [weak, target](const auto&, orv_gui::EventContext& e) {
      if (e.app) Root::switch_app(weak, target, *e.app);
    };
  };
  root = rebuilt(std::move(root)
             .on_action<apps::OpenOrvDoc>(open(AppId::OrvDoc))
             .on_action<apps::OpenOrvTable>(open(AppId::OrvTable))
             .on_action<apps::OpenOrvShow>(open(AppId::OrvShow))
             .on_action<apps::OpenOrvPdf>(open(AppId::OrvPdf))
             .on_action<apps::OpenOrvMail>(open(AppId::OrvMail))
             .on_action<apps::OpenOrvTree>(open(AppId::OrvTree))
             .on_action<apps::OpenOrvZivu>(open(AppId::OrvZivu))
             .on_action<apps::OpenOrvAgent>(open(AppId::OrvAgent))
             .on_action<office::ToggleCommandPalette>([weak](const office::ToggleCommandPalette&, orv_gui::EventContext& e) {
               // The window is needed as well, since closing the palette sends it a keystroke.
               if (e.app && e.window)
                 with_root(weak, *e.app, [&](Root& r, orv_gui::Context<Root>& c) { r.toggle_palette(*e.window, c); });
             }));

  // The view is copied and not moved out, because render runs again for later frames.
  if (content) root = rebuilt(std::move(root).child(*content));
  else root = rebuilt(std::move(root).child(Shell(std::string(display(app)), focus_handle, true)));
  namespace primitives = orv_tavu_component::primitives;
  root = rebuilt(std::move(root).child(primitives::Layer(
      "toasts", orv_gui::AnyElement(orv_tavu_component::feedback::toast::ToastViewport("toast-viewport", toaster)))));

  if (palette_open) {
    namespace palette = orv_tavu_component::navigation::palette;
    // The entries are built on each render while the palette is open, so their labels are looked
    // up afresh each time.
    std::vector<palette::PaletteItem> items = file_command_palette_entries(commands, cx);
    palette::CommandPalette view(orv_gui::ElementId("command-palette"), [weak](orv_gui::Window&, orv_gui::App& a) {
      with_root(weak, a, [](Root& r, orv_gui::Context<Root>& c) {
        r.palette_open = false;
        c.notify();
      });
    });
    view = rebuilt(std::move(view)
                  .group(*i18n::text(cx, "palette.group.file"), std::move(items))
                  .recent(recent_commands)
                  .on_pick([weak](std::string id, orv_gui::Window& w, orv_gui::App& a) {
                    // Starts as true so that a pick made after the root has gone runs nothing.
                    bool refused = true;
                    with_root(weak, a, [&](Root& r, orv_gui::Context<Root>& c) { refused = r.refuse_blocked(id, c); });
                    if (refused) return;
                    // Dispatched outside the root's update, since the root's own listeners may hear it.
                    run_file_command(id, w, a);
                    // This also records commands that the root has no listener for. If a listener
                    // has already remembered the id, doing it again changes nothing, since
                    // remember removes the earlier entry.
                    with_root(weak, a, [&](Root& r, orv_gui::Context<Root>& c) { r.remember(id, c); });
                  }));
    root = rebuilt(std::move(root).child(primitives::Layer("palette", orv_gui::AnyElement(std::move(view)))));
  }
  // Raised panels outside those layers (open menus, lists) are drawn after the whole window.
  return orv_gui::layered_root(orv_gui::AnyElement(std::move(root)));
}

// The button's callback owns a copy of the path and a weak root, so it stays valid for as long as
// the notice does. Pressing it goes to show_open_failed, which does the opening and reports any
// failure as a second notice.
void show_open_toast(Root& root, std::shared_ptr<const std::string> message, ToastTone tone, std::string path,
                     orv_gui::Context<Root>& cx) {
  auto weak = cx.weak_entity();
  auto open = std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
      [weak, path](orv_gui::Window&, orv_gui::App& a) { show_open_failed(path, weak, a); });
  root.toaster.update(cx, [&](Toaster& t, orv_gui::Context<Toaster>& tc) {
    orv_tavu_component::feedback::toast::Toast toast(*message, tone);
    toast.duration = orv_gui::Duration(toast_duration);
    toast.action = std::pair{*i18n::text(cx, "toast.open"), std::move(open)};
    t.push(std::move(toast), tc);
  });
  cx.notify();
}

// Returns at once; the detached task does the work and has its own copy of the path.
void show_open_failed(std::string path, orv_gui::WeakEntity<Root> root, orv_gui::App& cx) {
  cx.spawn([path = std::move(path), root = std::move(root)](orv_gui::AsyncApp a) { return open_failed_task(path, root, a); })
      .detach();
}

// Looks for the PDF program relative to `program` instead of asking about the installed one. If it
// is not found, the file goes to the desktop's opener like any other.
orv::Result<> open_output_for(const fs::path& program, const fs::path& path) {
  if (is_pdf(path) && orv_platform::apps::find_app_executable_for(program, AppId::OrvPdf))
    return orv_platform::apps::launch_app_for(program, AppId::OrvPdf, {path.string()});
  return orv_platform::apps::open_with_system(path);
}

orv::Result<> open_output(const fs::path& path) {
  // Both conditions must hold. Once the PDF program is chosen, an error from launching it is
  // returned as it is, without trying the desktop's opener.
  if (is_pdf(path) && orv_platform::apps::app_is_installed(AppId::OrvPdf))
    return orv_platform::apps::launch_app(AppId::OrvPdf, {path.string()});
  return orv_platform::apps::open_with_system(path);
}

// Each pointer is dereferenced, so none may be null. The id put in an entry is what the palette
// hands back on a pick.
std::vector<orv_tavu_component::navigation::palette::PaletteItem> file_command_palette_entries(
    std::span<const FileCommand* const> commands, const orv_gui::App& cx) {
  std::vector<orv_tavu_component::navigation::palette::PaletteItem> items;
  items.reserve(commands.size());
  for (const FileCommand* c : commands)
    items.push_back({std::string(c->id), command_label(*c, cx), key_hint(c->keystroke), std::nullopt});
  return items;
}

void refresh_app_menus(AppId app, std::span<const FileCommand> file_commands, std::vector<Menu> extra, orv_gui::App& cx) {
  // The menus are built as if a document were open, but no Root is touched: refuse_blocked still
  // goes by the root's own has_document.
  set_app_menus(cx, build_app_menus(app, file_commands, true, std::move(extra), cx));
}

}  // namespace orv_ui::shell
