/*
 * Keeps what is known about one document and its file: edit revisions, the disk stamp last agreed
 * on, and the save in flight. A save starts in begin_save, which hands out a ticket with the
 * current epoch and revision, and ends when save_finished or save_failed gets that ticket back.
 * Results with another id or epoch do not touch the state. There is no locking here, so calls on
 * one session must not overlap.
 */
#include <orv_files/session.hpp>

#include <orv/log.hpp>

namespace orv_files::session {

std::string_view state_text(SessionState state) {
  switch (state) {
    case SessionState::Loading: return "loading";
    case SessionState::LoadFailed: return "load-failed";
    case SessionState::Saved: return "saved";
    case SessionState::Dirty: return "dirty";
    case SessionState::Saving: return "saving";
    case SessionState::ReadOnly: return "read-only";
    case SessionState::ExternalModified: return "external-modified";
    case SessionState::SaveFailed: return "save-failed";
  }
  return "saved";
}

orv::Result<Session> Session::open(const stdfs::path& path) {
  FileStamp stamp = ORV_TRY(FileStamp::of(path));
  Session s;
  s.stamp_ = stamp;
  s.path_ = path;
  return s;
}

Session Session::without_file() { return Session(); }

void Session::note_edit() {
  ++revision_;
  // Other states stay: an edit during Saving only raises revision_, which save_finished compares
  // later.
  if (state_ == SessionState::Saved) state_ = SessionState::Dirty;
}

void Session::back_to_saved() {
  // The counters do not move, so revisions 5 and 3 may differ while the state is Saved.
  if (state_ != SessionState::Dirty) return;
  orv::log_info(kLogTarget, "session: back to the saved content");
  state_ = SessionState::Saved;
}

tl::expected<SaveTicket, SessionState> Session::begin_save(bool force) {
  auto refuse = [](std::string_view line, SessionState state) -> tl::expected<SaveTicket, SessionState> {
    orv::log_warn(kLogTarget, "{}", line);
    return tl::unexpected(state);
  };
  // The order decides which state the caller sees when several reasons apply. Force lifts only the
  // conflict check.
  if (load_running_) return refuse("session: a load is still running", SessionState::Loading);
  if (running_) return refuse("session: a save is already running", SessionState::Saving);
  if (!loaded_) return refuse("session: nothing loaded yet to save", SessionState::LoadFailed);
  if (state_ == SessionState::ReadOnly) return refuse("session: a read-only view cannot save", SessionState::ReadOnly);
  if (conflict_ && !force)
    return refuse("session: an unresolved conflict refuses a plain save", SessionState::ExternalModified);
  state_ = SessionState::Saving;
  SaveTicket ticket{next_ticket_, epoch_, revision_};
  ++next_ticket_;
  running_ = ticket;
  return ticket;
}

bool Session::save_finished(const SaveTicket& ticket, const stdfs::path& path, const FileStamp& stamp) {
  if (!running_) {
    orv::log_warn(kLogTarget, "session: no save is running for {}", path.string());
    return true;
  }
  if (running_->id != ticket.id) {
    orv::log_warn(kLogTarget, "session: an unknown ticket for {} is dropped", path.string());
    return true;
  }
  // Cleared before the epoch check, so a stale result still frees the slot; otherwise begin_save
  // would keep refusing with Saving.
  running_.reset();
  if (ticket.epoch != epoch_) {
    orv::log_warn(kLogTarget, "session: a stale ticket for {} is dropped", path.string());
    return true;
  }
  orv::log_info(kLogTarget, "session: saved revision {} to {}", ticket.revision, path.string());
  path_ = path;
  stamp_ = stamp;
  saved_revision_ = ticket.revision;
  // A conflict marked during the write outranks the result. Otherwise a ticket for revision 4 with
  // revision_ now 5 gives Dirty, as the newest edit is not on disk.
  if (conflict_) state_ = SessionState::ExternalModified;
  else if (ticket.revision == revision_) state_ = SessionState::Saved;
  else state_ = SessionState::Dirty;
  return false;
}

bool Session::save_failed(const SaveTicket& ticket) {
  if (running_ && running_->id == ticket.id) {
    running_.reset();
    if (ticket.epoch == epoch_) {
      orv::log_warn(kLogTarget, "session: save failed at revision {}", revision_);
      state_ = SessionState::SaveFailed;
      return false;
    }
    orv::log_warn(kLogTarget, "session: a stale save failure is dropped");
    return true;
  }
  orv::log_warn(kLogTarget, "session: a failure for an unknown save is dropped");
  return true;
}

void Session::failed_before_writing() {
  // For failures that came before a ticket existed; a running save reports through its own ticket.
  if (running_) return;
  if (state_ != SessionState::Saved && state_ != SessionState::Dirty) return;
  orv::log_warn(kLogTarget, "session: a save failed before writing");
  state_ = SessionState::SaveFailed;
}

orv::Result<bool> Session::disk_changed() const {
  if (!path_ || !stamp_) return false;
  FileStamp now = ORV_TRY(FileStamp::of(*path_));
  // One differing field is enough; the identity catches a file replaced by another of equal size
  // and time.
  bool same = now.size == stamp_->size && now.mtime_seconds == stamp_->mtime_seconds &&
              now.mtime_nanos == stamp_->mtime_nanos && now.identity == stamp_->identity;
  return !same;
}

void Session::see_disk(const FileStamp& stamp) {
  // The new stamp becomes the baseline, so the next plain save may overwrite that disk version.
  stamp_ = stamp;
  conflict_ = false;
  if (state_ != SessionState::ReadOnly) state_ = SessionState::Dirty;
  orv::log_info(kLogTarget, "session: the disk version is seen; local edits stay");
}

orv::Result<> Session::reload(const FileStamp& stamp) {
  if (!path_) return orv::fail(orv::ErrorKind::NotFound, "no path to reload");
  stamp_ = stamp;
  // Revisions restart at 0 below, so an old ticket for revision 0 would look current without the
  // new epoch. running_ stays set until that save reports back.
  ++epoch_;
  conflict_ = false;
  load_running_ = false;
  revision_ = 0;
  saved_revision_ = 0;
  loaded_ = true;
  if (state_ != SessionState::ReadOnly) state_ = SessionState::Saved;
  orv::log_info(kLogTarget, "session: reloaded {}", path_->string());
  return {};
}

void Session::mark_conflict() {
  if (state_ == SessionState::ReadOnly) return;
  // Kept apart from state_, which a forced save changes to Saving while the conflict still stands.
  conflict_ = true;
  state_ = SessionState::ExternalModified;
}

}  // namespace orv_files::session
