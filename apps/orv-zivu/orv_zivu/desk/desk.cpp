// The desk's construction, its notices, the hooks through which the office opens, saves and closes
// its documents, and the bookkeeping that keeps each tab in step with its view.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/actions.hpp>
#include <orv_zivu/desk/keys.hpp>
#include <orv_zivu/desk/saved_points.hpp>
#include <orv_zivu/engine.hpp>
#include <orv_zivu/features/engine_save.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_office/close.hpp>
#include <orv_office/stopped.hpp>

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/opening.hpp>
#include <orv_ui/shell/root.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_gui/window/closed_windows.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/path_list.hpp>

#include <orv_platform/startup.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_zivu::desk {

namespace fs = std::filesystem;

namespace {

// The office's view of a tab's text: the view's shared text, written by the editor's engine.
class ViewText final : public orv_office::TabText {
 public:
  explicit ViewText(SharedTextHandle shared) : shared_(std::move(shared)) {}
  std::string snapshot() override { return shared_->snapshot(); }
  orv::Result<std::string> write_save_copy(const fs::path& work_folder, std::string_view format) override {
    return features::save_through_engine(*shared_, work_folder, format);
  }

 private:
  SharedTextHandle shared_;
};

// What start-up read before the desk exists.
struct Start {
  fs::path folder;
  fs::path work;
  features::Look look;
  std::optional<orv::Error> look_error;
  std::vector<std::string> recent;
  std::optional<orv::Error> recent_error;
};

orv::Result<Start> read_start(const fs::path& folder) {
  Start s;
  s.folder = folder;
  s.work = folder / "work";
  ORV_TRY(orv_files::fs::create_folders(s.work, 0777));
  auto look = features::load_look(folder / "look.json");
  if (look) s.look = *look;
  else s.look_error = look.error();
  auto recent = orv_files::recovery::read_path_list(folder / "recent.json");
  if (recent) {
    for (const auto& p : *recent) s.recent.push_back(p.string());
  } else {
    s.recent_error = recent.error();
  }
  return s;
}

orv_gui::Entity<Desk> make_desk(orv_platform::AppId app, Start start, orv_gui::Window& window, orv_gui::App& cx) {
  register_zivu_actions();
  bind_editor_keys(cx);
  auto reserved = cx.reserve_entity<Desk>();
  auto side = cx.new_entity<features::Side>([](orv_gui::Context<features::Side>&) { return features::Side{}; });
  auto desk = cx.insert_entity(std::move(reserved), [&](orv_gui::Context<Desk>& dc) {
    Desk d;
    d.office = orv_office::Office::make(orv_office::WorkerLock(), start.work, dc);
    d.look = start.look;
    d.recent = std::move(start.recent);
    d.recent_path = start.folder / "recent.json";
    d.look_path = start.folder / "look.json";
    d.app_folder = start.folder;
    d.side = side;
    d.app = app;
    d.window = &window;
    d.look_error = start.look_error;
    d.recent_error = start.recent_error;
    return d;
  });
  auto weak = desk.downgrade();
  side.update(cx, [&](features::Side& s, orv_gui::Context<features::Side>&) {
    s.on_pick = std::make_shared<std::function<void(std::uint64_t, orv_gui::Window&, orv_gui::App&)>>(
        [weak](std::uint64_t id, orv_gui::Window&, orv_gui::App& c) {
          (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.select_tab(id, dc); });
        });
  });
  // A desktop close asks about unsaved tabs from the moment the window has a desk.
  desk.update(cx, [&](Desk& d, Desk::Cx& dc) { d.watch_window_close(window, dc); });
  // The desk holds the keyboard focus from the start, so the editor's keys reach its root element.
  window.input().focus(desk.read(cx).office.focus);
  return desk;
}

}  // namespace

std::string desk_text(const orv_gui::App& cx, std::string_view key,
                      std::initializer_list<orv_tavu_component::i18n::Arg> args) {
  return *orv_office::office_text(cx, key, args);
}

orv_gui::Entity<view::ZivuView> tab_view(const OfficeTab& tab) {
  auto typed = tab.view.downcast<view::ZivuView>();
  if (!typed) orv::stop("a tab holds its live view");
  return *typed;
}

orv_gui::Entity<Desk> Desk::create(orv_platform::AppId app, const fs::path& app_folder, orv_gui::Window& window,
                                   orv_gui::App& cx) {
  auto start = read_start(app_folder);
  if (!start) orv::stop(fmt::format("the desk's folder: {}", start.error().text()));
  return make_desk(app, *start, window, cx);
}

void Desk::start_up(const std::vector<std::string>& launch, Cx& cx) {
  if (window) office.window = window->handle();
  if (look_error) {
    orv::log_error(kDeskTarget, "zivu: the look did not read: {}", look_error->text());
    notice(desk_text(cx, "office.error.engine", {{"error", look_error->text()}}), kFailure, cx);
    look_error.reset();
  }
  if (recent_error) {
    orv::log_info(kDeskTarget, "zivu: the recent list did not read: {}", recent_error->text());
    notice(desk_text(cx, "office.error.engine", {{"error", recent_error->text()}}), kFailure, cx);
    recent_error.reset();
  }
  const TabId first = office.next_tab_id;
  load_session(cx);
  // The documents of the start are read before the window's first frame, which then shows them.
  office.read_at_once = true;
  restore_tabs(launch, *window, cx);
  for (const auto& path : launch) open_named(path, cx);
  office.read_at_once = false;
  if (office.next_tab_id != first) start_front = office.next_tab_id - 1;
  if (window)
    window->observe_activation([weak = cx.weak_entity()](orv_gui::Window&, orv_gui::App& c) {
          (void)weak.update(c, [](Desk& d, Cx& dc) { d.window_became_active(dc); });
        })
        .detach();
}

void Desk::window_became_active(Cx& cx) {
  // Files may have come and gone while the user was in another window.
  reopen_folder(cx);
  refresh_git(cx);
}

void Desk::keep_start_front(TabId joined, Cx& cx) {
  if (!start_front) return;
  if (joined > *start_front) {
    start_front.reset();
    return;
  }
  // Tabs sit in the order their opens were asked in: the last one at or before the mark is it.
  const OfficeTab* front = nullptr;
  for (const OfficeTab& t : office.tabs)
    if (t.id <= *start_front) front = &t;
  if (front && office.current != front->id) {
    office.focus_tab(front->id);
    if (window) focus_view(front->view, *window, cx);
    cx.notify();
  }
  const bool running = std::any_of(office.loading.begin(), office.loading.end(),
                                   [&](const orv_office::PendingOpen& p) { return p.id <= *start_front; });
  if (!running) start_front.reset();
}

void Desk::watch_window_close(orv_gui::Window& w, Cx& cx) {
  w.set_should_close([weak = cx.weak_entity()](orv_gui::Window& win, orv_gui::App& c) {
    bool close = true;
    std::function<void(bool, orv_gui::App&)> ending;
    auto asked = weak.update(c, [&](Desk& d, Cx& dc) {
      close = orv_office::close_window_tabs(d, win, dc);
      ending = d.end_program;
    });
    if (asked && !close) return false;
    // The window closes now; the observer of closed windows ends the program after it.
    if (ending) ending(false, c);
    return true;
  });
}

orv::Result<orv_gui::AnyView> Desk::build(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx) {
  auto folder = orv_platform::app_folder(app);
  if (!folder) orv_platform::fatal_startup_report(app, folder.error().text());
  auto start = read_start(*folder);
  if (!start) orv_platform::fatal_startup_report(app, start.error().text());
  auto desk = make_desk(app, *start, window, cx);
  auto root = orv_ui::shell::Root::create(app, orv_gui::AnyView(desk), orv_ui::commands::file_commands(),
                                          desk.read(cx).build_menus(cx), true, window, cx);
  desk.update(cx, [&](Desk& d, Desk::Cx&) { d.office.root = root.downgrade(); });
  const std::vector<std::string> launch = orv_ui::opening::launch_files(cx);
  desk.update(cx, [&](Desk& d, Desk::Cx& dc) { d.start_up(launch, dc); });
  auto weak = desk.downgrade();
  orv_ui::opening::on_open(cx, [weak](const std::string& path, orv_gui::App& c) {
    (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.open_named(path, dc); });
  });
  // The editor has one window: when it has closed, the program ends.
  orv_gui::observe_closed_windows(cx, [editor = window.id()](orv_gui::WindowId closed, orv_gui::App& c) {
    orv_office::quit_on_window_close(closed, editor, c);
  }).detach();
  // The quit command walks the tabs first, asking about each one with unsaved changes.
  cx.set_global(orv_ui::commands::QuitHook{[weak](orv_gui::App& c) {
    auto done = weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.quit_command(*d.window, dc); });
    if (!done) c.quit();
  }});
  return orv_gui::AnyView(root);
}

void Desk::notice(std::string text, std::uint8_t kind, orv_gui::App& cx) const {
  orv_office::office_notice(office, std::make_shared<const std::string>(std::move(text)),
                            static_cast<orv_office::NoticeKind>(kind), cx);
}

void Desk::notify_refusal(std::uint8_t code, orv_gui::App& cx) const { notice(desk_text(cx, refusal_key(code)), kInfo, cx); }

void Desk::notify_no_document(orv_gui::App& cx) const {
  notice(desk_text(cx, "command.blocked.no_document"), kBlocked, cx);
}

// --- the office's hooks ---

orv::Result<Desk::TextFile> Desk::decode_text_file(std::string bytes) { return orv_zivu::decode_text_file(std::move(bytes)); }

orv::Result<orv_office::LinkedDocument> Desk::link_document(TextFile file, orv_gui::Window& w, Cx& cx) {
  const std::string fingerprint = text_fingerprint(file.text);
  auto shared = std::make_shared<SharedText>(std::move(file));
  auto view = cx.new_entity<view::ZivuView>([&](view::ZivuView::Cx& vc) { return view::ZivuView(shared, fingerprint, w, vc); });
  const auto document_look = features::document_look(look);
  view.update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) {
    v.document().update(vc, [&](auto& d, auto& dc) { d.set_look(document_look, dc); });
  });
  const std::uint64_t changes = view.read(cx).edit_count();
  return orv_office::LinkedDocument{std::make_shared<ViewText>(shared), orv_gui::AnyEntity(view), fingerprint, changes};
}

void Desk::watch_document_view(const orv_gui::AnyEntity& any, std::uint64_t changes, TabId id, orv_gui::Window&,
                               Cx& cx) {
  auto typed = any.downcast<view::ZivuView>();
  if (!typed) orv::stop("a linked view is the editor's view");
  // The counter as the previous change notice left it, one per subscription.
  auto kept = std::make_shared<std::uint64_t>(changes);
  view_events.push_back(cx.subscribe<view::ViewEvent>(
      *typed, [id, kept](Desk& d, orv_gui::Entity<view::ZivuView> v, const view::ViewEvent& e, Cx& dc) {
        if (const auto* n = std::get_if<view::event::Notice>(&e)) d.report_engine_message(id, n->text, dc);
        else if (const auto* r = std::get_if<view::event::Refusal>(&e)) d.notify_refusal(r->code, dc);
        else if (const auto* said = std::get_if<view::event::Said>(&e)) d.show_feature_notice(said->notice, dc);
        else d.track_view_change(*kept, id, orv_gui::AnyEntity(v), dc);
      }));
  // The tab is pushed after this call; its picture folder is set once it is in the list.
  orv_office::detail::later_in_desk(cx, "the folder of a new tab",
                                    [id](Desk& d, orv_gui::Window&, Cx& c) {
                                      d.follow_tab_folder(id, c);
                                      d.keep_start_front(id, c);
                                      // A view says nothing until its text changes: the new tab's first upkeep runs here.
                                      if (const OfficeTab* t = d.office.find_tab(id)) d.sync_tab(id, t->view, c);
                                      // The new front tab takes the keys the desk holds, so typing needs no click first.
                                      const OfficeTab* front = d.office.current_tab();
                                      if (front && front->id == id && front->view && d.window) {
                                        const auto held = d.window->input().focused();
                                        if (!held || *held == d.office.focus) d.focus_view(front->view, *d.window, c);
                                      }
                                    });
}

void Desk::focus_view(const orv_gui::AnyEntity& any, orv_gui::Window& w, Cx& cx) {
  auto typed = any.downcast<view::ZivuView>();
  if (!typed) return;
  // The document lies inside the view, which lies inside the desk's root, so the editor's keys
  // still bubble up to the desk; the document's own keys reach it without a click first.
  typed->update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.focus(w, vc); });
}

void Desk::request_password(std::string path, bool wrong, bool work_folder, orv_gui::Window& w, Cx& cx) {
  locked_error.reset();
  orv_office::request_password(*this, std::move(path), wrong, work_folder, w, cx);
}

std::uint64_t Desk::view_changes(const orv_gui::AnyEntity& any, const orv_gui::App& cx) const {
  auto typed = any.downcast<view::ZivuView>();
  return typed ? typed->read(cx).edit_count() : 0;
}

void Desk::store_saved_fingerprint(const orv_gui::AnyEntity& any, std::string fingerprint, orv_gui::Window&, Cx& cx) {
  auto typed = any.downcast<view::ZivuView>();
  if (!typed) return;
  typed->update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.set_saved_fingerprint(std::move(fingerprint), vc); });
}

void Desk::reopen_saved_tab(TabId id, orv_gui::Window& w, Cx& cx) {
  OfficeTab* tab = office.find_tab(id);
  if (!tab) return;
  follow_tab_folder(id, cx);
  // Text that reached the disk is not offered again after a crash.
  if (session_parts && !orv_office::tab_is_unsaved(*tab)) drop_saved_points(*this, id, tab->recovery.slot);
  if (!tab->reopen_after_save) return;
  if (orv_office::tab_is_unsaved(*tab)) return;
  tab->reopen_after_save = false;
  orv_office::reload_tab(*this, id, w, cx);
}

void Desk::notify_quit_stopped(orv_gui::Window&, Cx& cx) {
  orv::log_info(kDeskTarget, "zivu: the quit stopped");
  // An update armed to install at this quit waits for the next restart instead.
  orv_ui::updates::updates_entity_update(cx);
}

void Desk::close_window(orv_gui::Window&, Cx& cx) {
  quitting = false;
  orv::log_info(kDeskTarget, "zivu: the window closes");
  if (end_program) return end_program(false, cx);
  // The window goes after this update; the observer of closed windows ends the program after it.
  cx.defer([handle = office.window](orv_gui::App& c) {
    if (handle) (void)handle->update(c, [](orv_gui::Window& win, orv_gui::App&) { win.remove(); });
  });
}

void Desk::quit_app(orv_gui::Window&, Cx& cx) {
  quitting = false;
  orv::log_info(kDeskTarget, "zivu: quits");
  if (end_program) return end_program(true, cx);
  cx.defer([](orv_gui::App& c) { c.quit(); });
}

// --- document bookkeeping ---

void Desk::report_engine_message(TabId id, const std::string& message, Cx& cx) {
  if (!office.find_tab(id)) {
    orv::log_info(orv_office::kOpenTarget, "office: tab {} failed after it closed", id);
    return;
  }
  notice(desk_text(cx, "office.error.engine", {{"error", message}}), kFailure, cx);
  orv_office::engine_stop_watch(*this, cx);
}

void Desk::track_view_change(std::uint64_t& kept_changes, TabId id, const orv_gui::AnyEntity& any, Cx& cx) {
  auto typed = any.downcast<view::ZivuView>();
  if (!typed) return;
  const view::ZivuView& v = typed->read(cx);
  const bool modified = v.text_differs();
  const std::uint64_t counter = v.edit_count();
  const std::uint64_t previous = kept_changes;
  kept_changes = counter;
  if (OfficeTab* tab = office.find_tab(id)) {
    if (!modified && tab->edited) tab->session.back_to_saved();
    if (modified && (!tab->edited || counter != previous)) tab->session.note_edit();
    tab->edited = modified;
  }
  sync_tab(id, any, cx);
  std::vector<orv_office::WaitingCallback> due;
  auto waiters = std::move(office.close_waiters);
  office.close_waiters.clear();
  for (auto& [tab_id, callback] : waiters) {
    if (tab_id == id) due.push_back(std::move(callback));
    else office.close_waiters.emplace_back(tab_id, std::move(callback));
  }
  for (auto& callback : due) {
    orv_office::detail::later_in_desk(cx, "a callback waiting for a change",
                                      [callback = std::make_shared<orv_office::WaitingCallback>(std::move(callback))](
                                          Desk&, orv_gui::Window& w, Cx& c) { (*callback)(w, c); });
  }
  cx.notify();
}

void Desk::follow_tab_folder(TabId id, Cx& cx) {
  const OfficeTab* tab = office.find_tab(id);
  if (!tab || !tab->view) return;
  const auto& path = tab->session.path();
  const fs::path folder = path && path->has_parent_path() ? path->parent_path() : tab->work_folder;
  if (folder.empty()) return;
  tab_view(*tab).update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.set_folder(folder, vc); });
}

// --- tabs and file commands ---

void Desk::open_file(const std::string& path, orv_gui::Window& w, Cx& cx) {
  orv::log_info(kDeskTarget, "zivu: asked to open {}", path);
  orv_office::open_path(*this, fs::path(path), std::string(), w, cx);
}

void Desk::new_document(orv_gui::Window& w, Cx& cx) { orv_office::open_in_work_dir(*this, "untitled.md", w, cx); }

void Desk::select_tab(TabId id, Cx& cx) {
  if (!office.focus_tab(id)) return;
  start_front.reset();
  cx.notify();
}

void Desk::save_command(orv_gui::Window& w, Cx& cx) {
  orv_office::guard_save(
      office, [&](TabId id, CloseScope then) { orv_office::save_document(*this, id, then, w, cx); }, cx);
}

void Desk::save_as_command(orv_gui::Window& w, Cx& cx) {
  orv_office::guard_save_as(
      office, [&](TabId id, CloseScope then) { orv_office::save_as_panel(*this, id, then, w, cx); }, cx);
}

void Desk::close_command(orv_gui::Window& w, Cx& cx) {
  if (office.current) orv_office::close_tab(*this, *office.current, CloseScope::Tab, w, cx);
}

void Desk::quit_command(orv_gui::Window& w, Cx& cx) { orv_office::quit_all(*this, w, cx); }

void Desk::press_dialog(std::string_view button, orv_gui::Window& w, Cx& cx) {
  locked_error.reset();
  orv_office::press_dialog_button(*this, button, w, cx);
}

void Desk::open_locked_document(orv_gui::Window& w, Cx& cx) {
  if (!std::holds_alternative<orv_office::LockedDialog>(office.dialog)) return;
  if (auto error = orv_office::open_locked(*this, w, cx)) {
    locked_error = std::move(error);
    cx.notify();
    return;
  }
  locked_error.reset();
  orv_office::dismiss_dialog(*this, w, cx);
}

}  // namespace orv_zivu::desk
