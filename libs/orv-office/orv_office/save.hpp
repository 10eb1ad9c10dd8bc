// Saving a tab in place: the engine's copy on a background thread under the worker lock, then the
// write over the file through the tab's session on the foreground, and the outcome applied to the
// tab (saved fingerprint, claim, notices, the rest of a close). A tab without a file of its own,
// or one that may only be saved as a copy, goes to Save As.
#pragma once

#include <orv_office/lifecycle.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace orv_office {

// The text {error} of a failed save: the refusing state's word, or the error's message.
std::string save_error_text(const SaveError& failure);

namespace detail {

template <KeepsDocuments D>
void run_pending_save(D& desk, PendingSave pending, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  switch (pending.kind) {
    case PendingSave::Kind::Save: return save_document(desk, pending.tab, pending.then, window, cx);
    case PendingSave::Kind::KeepMine: return write_document(desk, pending.tab, pending.then, window, cx);
    case PendingSave::Kind::SaveAsCheck:
      return save_as_checked(desk, pending.tab, std::move(pending.chosen), pending.then, window, cx);
  }
}

template <KeepsDocuments D>
void save_completed(D& desk, SaveJob job, orv::Result<SaveCopy> copy, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  std::vector<PendingSave> taken;
  std::erase_if(office.save_waiters, [&](PendingSave& p) {
    if (p.tab != job.id) return false;
    taken.push_back(std::move(p));
    return true;
  });
  OfficeTab* tab = office.find_tab(job.id);
  if (!tab) {
    orv::log_info(kSaveTarget, "office: tab {} closed during its save", job.id);
    return;
  }
  tab->saving = false;
  cx.notify();
  SaveResult outcome = [&]() -> SaveResult {
    if (!copy) return tl::unexpected(SaveError::io(copy.error()));
    const std::string& bytes = copy->bytes;
    orv_files::save::Bytes data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    switch (job.write) {
      case WriteKind::InPlace: return orv_files::save::save_to_path(tab->session, data);
      case WriteKind::KeepLocal: return orv_files::save::save_keeping_local(tab->session, data);
      case WriteKind::SaveAs: break;
    }
    auto holder = tab_holding_path(office, job.chosen);
    if (!holder) return tl::unexpected(SaveError::io(holder.error()));
    if (*holder && **holder != job.id)
      return tl::unexpected(SaveError::io(
          orv::Error(orv::ErrorKind::AlreadyExists, fmt::format("{} is open in another tab", path_text(job.chosen)))));
    return orv_files::save::save_as(tab->session, job.chosen, data);
  }();
  if (outcome && job.write == WriteKind::SaveAs) {
    adopt_saved_path(desk, job.id, *outcome, window, cx);
    if (OfficeTab* t = office.find_tab(job.id)) t->reopen_after_save = job.reopen;
  }
  std::optional<std::string> fingerprint;
  if (copy) fingerprint = copy->fingerprint;
  const OfficeTab* now = office.find_tab(job.id);
  bool typed_since = now && now->view && desk.view_changes(now->view, cx) != job.changes;
  if (!typed_since || job.then == CloseScope::None || !outcome) {
    after_save(desk, job.id, std::move(outcome), std::move(fingerprint), job.then, window, cx);
  } else {
    // Saved for a close while the user kept typing: the close asks again.
    after_save(desk, job.id, std::move(outcome), std::move(fingerprint), CloseScope::None, window, cx);
    close_tab(desk, job.id, job.then, window, cx);
  }
  for (PendingSave& p : taken) run_pending_save(desk, std::move(p), window, cx);
}

template <KeepsDocuments D>
void start_save_job(D& desk, SaveJob job, std::string format, orv_gui::Window&, orv_gui::Context<D>& cx) {
  OfficeTab* tab = desk.office.find_tab(job.id);
  if (!tab) return;
  job.changes = desk.view_changes(tab->view, cx);
  TabId id = job.id;
  run_engine_job(
      desk, id, std::move(format),
      [job = std::move(job)](D& d, orv_gui::Window& w, orv_gui::Context<D>& c, orv::Result<SaveCopy> copy,
                             const orv_gui::AnyWeakEntity&) mutable { save_completed(d, std::move(job), std::move(copy), w, c); },
      [id](const orv::Error& e) { orv::log_info(kSaveTarget, "office: a save of tab {} ended after its window: {}", id, e.text()); },
      cx);
  cx.notify();
}

}  // namespace detail

namespace detail {
// The tab a save or keep-mine write starts on, or null: when the tab is gone (logged) or its
// running save makes this one wait.
inline OfficeTab* tab_to_save(Office& office, TabId id, PendingSave::Kind kind, CloseScope then) {
  OfficeTab* tab = tab_with_view(office, id);
  if (!tab) {
    orv::log_info(kSaveTarget, "office: tab {} closed before its save", id);
    return nullptr;
  }
  return wait_for_running_save(office, *tab, {id, kind, then, {}}) ? nullptr : tab;
}

// The format word the engine writes for the tab's file, or the failure handed to after_save.
template <KeepsDocuments D>
std::optional<std::string> format_to_save(D& desk, const OfficeTab& tab, CloseScope then, orv_gui::Window& window,
                                          orv_gui::Context<D>& cx) {
  auto format = files::save_format(files::markdown_formats().opened, *tab.session.path());
  if (format) return std::move(*format);
  after_save(desk, tab.id, tl::unexpected(SaveError::io(format.error())), std::nullopt, then, window, cx);
  return std::nullopt;
}
}  // namespace detail

template <KeepsDocuments D>
void save_document(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  OfficeTab* tab = detail::tab_to_save(desk.office, id, PendingSave::Kind::Save, then);
  if (!tab) return;
  if (!tab->session.path() || tab->risk) return save_as_panel(desk, id, then, window, cx);
  auto format = detail::format_to_save(desk, *tab, then, window, cx);
  if (!format) return;
  detail::start_save_job(desk, detail::SaveJob{id, then}, std::move(*format), window, cx);
}

template <KeepsDocuments D>
void write_document(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  OfficeTab* tab = detail::tab_to_save(desk.office, id, PendingSave::Kind::KeepMine, then);
  if (!tab) return;
  if (!tab->session.path())
    return after_save(desk, id, tl::unexpected(SaveError::io(orv::Error(orv::ErrorKind::Other, "no path"))), std::nullopt,
                      then, window, cx);
  auto format = detail::format_to_save(desk, *tab, then, window, cx);
  if (!format) return;
  detail::WriteKind write = detail::WriteKind::KeepLocal;
  // With the disk's version taken as seen, a plain save still refuses a change that comes after.
  if (auto stamp = orv_files::save::FileStamp::of(*tab->session.path())) {
    tab->session.see_disk(*stamp);
    write = detail::WriteKind::InPlace;
  }
  detail::start_save_job(desk, detail::SaveJob{id, then, 0, write}, std::move(*format), window, cx);
}

template <KeepsDocuments D>
void after_save(D& desk, TabId id, SaveResult outcome, std::optional<std::string> fingerprint, CloseScope then,
                orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  if (outcome) {
    orv::log_info(kSaveTarget, "office: saved {}", path_text(outcome->path));
    OfficeTab* tab = office.find_tab(id);
    if (tab && tab->claim) {
      if (auto moved = office.sessions.rebind(*tab->claim, outcome->path); !moved) {
        orv::log_error(kSaveTarget, "office: the saved file did not register: {}", moved.error().text());
        office_notice(office, office_text(cx, "office.error.engine", {{"error", moved.error().text()}}),
                      NoticeKind::Failure, cx);
      }
    }
    if (tab && fingerprint) {
      tab->fingerprint = *fingerprint;
      desk.store_saved_fingerprint(tab->view, std::move(*fingerprint), window, cx);
    }
    detail::later_in_desk(cx, "a reopen after a save", [id](D& d, orv_gui::Window& w, orv_gui::Context<D>& c) {
      d.reopen_saved_tab(id, w, c);
    });
    cx.notify();
    if (then != CloseScope::None) {
      close_tab_now(desk, id, window, cx);
      close_next(desk, then, window, cx);
    }
    return;
  }
  const SaveError& failure = outcome.error();
  // A session that already met the outside change refuses the save itself; for a close that is
  // still the question of which version to keep.
  bool unresolved = failure.kind == SaveError::Kind::Refused &&
                    failure.refused_by == orv_files::session::SessionState::ExternalModified;
  if (unresolved && then != CloseScope::None) {
    office.dialog = ConflictDialog{id, then};
    cx.notify();
    return;
  }
  if (failure.kind == SaveError::Kind::ExternalChange) {
    if (then == CloseScope::None) {
      orv::log_info("orv_zivu::desk", "zivu: a save of tab {} met an outside change", id);
      if (OfficeTab* tab = office.find_tab(id)) tab->recovery.autosave.stop();
      desk.check_disk(id, window, cx);
    } else {
      office.dialog = ConflictDialog{id, then};
      cx.notify();
    }
    return;
  }
  save_error_notice(desk, id, failure, window, cx);
  // A file that cannot be written is not retried behind the user's back after every pause.
  if (OfficeTab* tab = office.find_tab(id)) tab->recovery.autosave.stop();
  if (then != CloseScope::None) stop_quit(desk, window, cx);
}

template <KeepsDocuments D>
void save_error_notice(D& desk, TabId id, const SaveError& failure, orv_gui::Window&, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  OfficeTab* tab = office.find_tab(id);
  std::string name = tab && tab->title ? *tab->title : std::string();
  if (tab) tab->session.failed_before_writing();
  office_notice(office, office_text(cx, "office.error.save", {{"name", name}, {"error", save_error_text(failure)}}),
                NoticeKind::Failure, cx);
  cx.notify();
}

template <KeepsDocuments D>
void stop_quit(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  desk.notify_quit_stopped(window, cx);
  desk.quitting = false;
  desk.keep_session(window, cx);
}

}  // namespace orv_office
