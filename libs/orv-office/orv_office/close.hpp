// Closing tabs and quitting without losing typed text: a tab with unsaved changes asks Save,
// Don't Save or Cancel; a window close or a quit walks the tabs front to back, always taking the
// first one left, and any Cancel, failed save or refused Save As stops the whole walk.
#pragma once

#include <orv_office/lifecycle.hpp>

#include <orv/log.hpp>

#include <system_error>

namespace orv_office {

// The observer of closed windows that the start-up registers: quits when the window that closed
// is the editor window it opened, and does nothing for any other window.
void quit_on_window_close(orv_gui::WindowId closed, orv_gui::WindowId editor_window, orv_gui::App& cx);

namespace detail {
template <KeepsDocuments D>
orv_gui::Task<void> close_check_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, TabId id, CloseScope then,
                                     std::uint64_t changes, WorkerLock lock, std::shared_ptr<TabText> text) {
  auto step = cx.background_spawn([lock, text]() { return take_snapshot_step(lock, *text); });
  std::string fingerprint = co_await step;
  auto done = update_desk_async(desk, cx, [&](D& d, orv_gui::Window& w, orv_gui::Context<D>& c) {
    OfficeTab* tab = d.office.find_tab(id);
    if (!tab) return;
    if (d.view_changes(tab->view, c) != changes) return close_tab(d, id, then, w, c);
    bool clean = fingerprint == tab->fingerprint && !tab->edited &&
                 tab->session.state() == orv_files::session::SessionState::Saved;
    if (!clean) return ask_unsaved(d, id, then, w, c);
    close_tab_now(d, id, w, c);
    close_next(d, then, w, c);
  });
  if (!done) orv::log_info(kCloseTarget, "office: the close check of tab {} ended after its window: {}", id, done.error().text());
}

inline orv_gui::Task<void> release_text_task(orv_gui::AsyncApp cx, WorkerLock lock, std::shared_ptr<TabText> text) {
  auto step = cx.background_spawn([lock, text = std::move(text)]() mutable { release_text_step(lock, std::move(text)); });
  co_await step;
}

// Steps 1 and 2 of a quit or a window close: the session recorded with every tab, then held.
template <KeepsDocuments D>
void begin_walk(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  desk.quitting = false;
  desk.keep_session(window, cx);
  desk.quitting = true;
}
}  // namespace detail

template <KeepsDocuments D>
void close_tab(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  orv::log_info(kCloseTarget, "office: closing tab {} asked, then {}", id, close_scope_name(then));
  OfficeTab* tab = detail::tab_with_view(desk.office, id);
  if (!tab) return;
  if (tab->edited || tab->session.state() != orv_files::session::SessionState::Saved)
    return ask_unsaved(desk, id, then, window, cx);
  // The flags say clean; the text itself has the last word.
  std::uint64_t changes = desk.view_changes(tab->view, cx);
  cx.spawn([id, then, changes, lock = desk.office.worker_lock, text = tab->text](orv_gui::WeakEntity<D> self,
                                                                                 orv_gui::AsyncApp a) mutable {
      return detail::close_check_task<D>(std::move(self), std::move(a), id, then, changes, std::move(lock), std::move(text));
    })
      .detach();
}

template <KeepsDocuments D>
void ask_unsaved(D& desk, TabId id, CloseScope then, orv_gui::Window&, orv_gui::Context<D>& cx) {
  desk.office.dialog = UnsavedDialog{id, then};
  cx.notify();
}

template <KeepsDocuments D>
void close_tab_now(D& desk, TabId id, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  std::optional<OfficeTab> gone = office.remove_tab(id);
  if (!gone) return;
  desk.tab_closed(*gone, window, cx);
  if (desk.quitting) {
    desk.keep_closed_tab(*gone, window, cx);
  } else {
    desk.keep_session(window, cx);
  }
  if (gone->text) {
    cx.spawn([lock = office.worker_lock, text = std::move(gone->text)](orv_gui::WeakEntity<D>, orv_gui::AsyncApp a) mutable {
        return detail::release_text_task(std::move(a), std::move(lock), std::move(text));
      })
        .detach();
  }
  if (office.recovery_index) {
    office.recovery_index->entries.erase(id);
    save_recovery_index(desk, cx);
  }
  std::erase_if(office.close_waiters, [&](const auto& waiter) { return waiter.first == id; });
  if (gone->claim) office.sessions.remove(*gone->claim);
  if (!gone->work_folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gone->work_folder, ec);
    if (ec)
      orv::log_warn(kCloseTarget, "office: scratch {} stays: {}", path_text(gone->work_folder),
                    orv::Error::from_errno(ec.value()).text());
  }
  orv::log_info(kCloseTarget, "office: closed {}", gone->title ? *gone->title : std::string());
  cx.notify();
}

template <KeepsDocuments D>
void close_next(D& desk, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  if (then == CloseScope::Tab || then == CloseScope::None) return;
  if (!desk.office.tabs.empty()) return close_tab(desk, desk.office.tabs.front().id, then, window, cx);
  if (then == CloseScope::Quit) return desk.quit_app(window, cx);
  desk.close_window(window, cx);
}

template <KeepsDocuments D>
void reload_tab(D& desk, TabId id, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  OfficeTab* tab = desk.office.find_tab(id);
  if (!tab || !tab->session.path()) return;
  std::filesystem::path path = *tab->session.path();
  close_tab_now(desk, id, window, cx);
  open_path(desk, std::move(path), std::string(), window, cx);
}

template <KeepsDocuments D>
void quit_all(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  detail::begin_walk(desk, window, cx);
  if (desk.office.tabs.empty()) return desk.quit_app(window, cx);
  close_tab(desk, desk.office.tabs.front().id, CloseScope::Quit, window, cx);
}

template <KeepsDocuments D>
bool close_window_tabs(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  detail::begin_walk(desk, window, cx);
  if (desk.office.tabs.empty()) return true;
  close_tab(desk, desk.office.tabs.front().id, CloseScope::Window, window, cx);
  return false;
}

}  // namespace orv_office
