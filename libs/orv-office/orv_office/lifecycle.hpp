// What saving, Save As, closing and the office dialogs need of the application's `Desk` beyond
// opening, and the declarations of those flows, which call one another: a save may end in a
// close, a close asks a question, an answer saves. Include any of save.hpp, save_as.hpp,
// close.hpp or dialogs.hpp; each brings the others.
#pragma once

#include <orv_office/open.hpp>

#include <orv_gui/window/portal.hpp>

#include <orv_files/session_save.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orv_office {

inline constexpr std::string_view kSaveTarget = "orv_office::save";
inline constexpr std::string_view kCloseTarget = "orv_office::close";
inline constexpr std::string_view kDialogsTarget = "orv_office::dialogs";

// The desk's side of the lifecycle. Everything runs inside an update of the desk in its window.
template <typename D>
concept KeepsDocuments =
    OpensDocuments<D> && requires(D& d, const orv_gui::AnyEntity& view, std::string fingerprint, TabId id,
                                  const OfficeTab& tab, orv_gui::Window& w, orv_gui::Context<D>& cx) {
      // The view's change counter, raised by every edit of its text.
      { d.view_changes(view, cx) } -> std::convertible_to<std::uint64_t>;
      // Stores the saved fingerprint in the view, which then sends its change notice.
      d.store_saved_fingerprint(view, std::move(fingerprint), w, cx);
      // The reopen step after a finished save, in a later turn (the tab may be gone by then):
      // reopens the tab from its file when it is marked `reopen_after_save` and clean, else
      // keeps the mark.
      d.reopen_saved_tab(id, w, cx);
      // Compares the tab's file with what its session last saw; a change shows the banner.
      d.check_disk(id, w, cx);
      // Records every open tab in the session file.
      d.keep_session(w, cx);
      // The editor features' own step for a closed tab (its recovery points go there).
      d.tab_closed(tab, w, cx);
      // While quitting: the closed tab's kept record brought up to date and the session file written.
      d.keep_closed_tab(tab, w, cx);
      // Tells the update flow that the quit stopped.
      d.notify_quit_stopped(w, cx);
      // Closes the window; quits the application.
      d.close_window(w, cx);
      d.quit_app(w, cx);
      // Set while a window close or a quit walks the tabs.
      { d.quitting } -> std::convertible_to<bool>;
    };

using orv_files::save::SaveError;
using orv_files::save::SaveResult;

template <KeepsDocuments D>
void save_document(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void write_document(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void after_save(D& desk, TabId id, SaveResult outcome, std::optional<std::string> fingerprint, CloseScope then,
                orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void save_error_notice(D& desk, TabId id, const SaveError& failure, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void stop_quit(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx);

template <KeepsDocuments D>
void save_as_panel(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void save_panel_result(D& desk, TabId id, CloseScope then, orv_gui::PanelAnswer answer, orv_gui::Window& window,
                       orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void save_as_checked(D& desk, TabId id, std::filesystem::path chosen, CloseScope then, orv_gui::Window& window,
                     orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void adopt_saved_path(D& desk, TabId id, const orv_files::save::SaveOutcome& outcome, orv_gui::Window& window,
                      orv_gui::Context<D>& cx);

// The first tab, in tab order, whose session path names the same file as `path`.
orv::Result<std::optional<TabId>> tab_holding_path(const Office& office, const std::filesystem::path& path);
// "{title up to its last dot}.{first saved extension}".
std::string suggested_save_name(std::string_view title);

template <KeepsDocuments D>
void close_tab(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void ask_unsaved(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void close_tab_now(D& desk, TabId id, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void close_next(D& desk, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void reload_tab(D& desk, TabId id, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void quit_all(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx);
template <KeepsDocuments D>
bool close_window_tabs(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx);

template <KeepsDocuments D>
void request_password(D& desk, std::string path, bool wrong, bool work_folder, orv_gui::Window& window,
                      orv_gui::Context<D>& cx);
template <KeepsDocuments D>
void dismiss_dialog(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx);

namespace detail {
// How the completion of a save writes the bytes.
enum class WriteKind : std::uint8_t { InPlace, KeepLocal, SaveAs };

struct SaveJob {
  TabId id = 0;
  CloseScope then = CloseScope::None;
  std::uint64_t changes = 0;  // the view's change counter when the save started
  WriteKind write = WriteKind::InPlace;
  std::filesystem::path chosen;  // Save As only
  bool reopen = false;           // Save As only: the tab reopens from the copy it wrote
};

// The view must outlive its tab's saves; a tab without one is a broken rule.
inline OfficeTab* tab_with_view(Office& office, TabId id) {
  OfficeTab* tab = office.find_tab(id);
  if (tab && !tab->view) orv::stop("a tab has its view");
  return tab;
}

// Queues the save behind the running one of its tab; true when it did.
inline bool wait_for_running_save(Office& office, OfficeTab& tab, PendingSave pending) {
  if (!tab.saving) return false;
  orv::log_info(kSaveTarget, "office: a save of tab {} waits for the running one", tab.id);
  office.save_waiters.push_back(std::move(pending));
  return true;
}

// Starts the engine's copy for a save of the tab; its completion writes as `job.write` says.
template <KeepsDocuments D>
void start_save_job(D& desk, SaveJob job, std::string format, orv_gui::Window& window, orv_gui::Context<D>& cx);

template <HasOffice D, typename F>
orv_gui::Task<void> later_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, std::string what, F action) {
  auto done = update_desk_async(desk, cx, action);
  if (!done) orv::log_info(kLogTarget, "office: {} after its window: {}", what, done.error().text());
  co_return;
}

// Runs action(desk, window, context) in a later turn of the foreground, in the office's window;
// a desk or window gone by then drops it with a log line.
template <HasOffice D, typename F>
void later_in_desk(orv_gui::Context<D>& cx, std::string_view what, F action) {
  cx.spawn([action = std::move(action), what = std::string(what)](orv_gui::WeakEntity<D> self,
                                                                   orv_gui::AsyncApp a) mutable {
      return later_task<D>(std::move(self), std::move(a), std::move(what), std::move(action));
    })
      .detach();
}
}  // namespace detail

}  // namespace orv_office

#include <orv_office/save.hpp>
#include <orv_office/save_as.hpp>
#include <orv_office/close.hpp>
#include <orv_office/dialogs.hpp>
