/*
 * Runs a save from the target path to the session's final state. The entry points resolve the
 * target and ask whether its folder is local, which decides if a backup is made. Plain saves pass
 * through save_guarded, which compares the disk with the session's stamp; all writes end in
 * save_with_session, which takes the ticket, writes, and returns the ticket to the session.
 */
#include <orv_files/session_save.hpp>

#include <orv/log.hpp>

namespace orv_files::save {
namespace {

tl::unexpected<SaveError> io_failure(orv::Error e) { return tl::unexpected(SaveError::io(std::move(e))); }

struct Target {
  stdfs::path resolved;
  bool local = true;
};

// Fails with an Io error when the session has no path yet, so such a document has to go through
// save_as.
tl::expected<Target, SaveError> session_target(const Session& session) {
  if (!session.path()) return io_failure(orv::Error(orv::ErrorKind::NotFound, "no path to save"));
  auto resolved = resolve_target(*session.path());
  if (!resolved) return io_failure(resolved.error());
  auto local = folder_is_local(*resolved);
  if (!local) return io_failure(local.error());
  return Target{*resolved, *local};
}

}  // namespace

SaveResult save_to_path(Session& session, Bytes text) {
  auto target = session_target(session);
  if (!target) return tl::unexpected(target.error());
  if (!target->local) orv::log_warn(kLogTarget, "files: {} sits on a non-atomic volume", target->resolved.string());
  return save_guarded(session, target->resolved, text, !target->local);
}

SaveResult save_guarded(Session& session, const stdfs::path& resolved_target, Bytes text, bool backup) {
  // An outside change already met waits for the user's decision, whatever the disk holds now:
  // the session itself refuses the plain save.
  if (session.conflict()) return save_with_session(session, resolved_target, text, backup, false);
  // Checked before a ticket is taken, so a save stopped here leaves none running.
  auto changed = session.disk_changed();
  if (!changed) return io_failure(changed.error());
  if (*changed) {
    session.mark_conflict();
    orv::log_warn(kLogTarget, "files: save to {} meets an external change", resolved_target.string());
    return tl::unexpected(SaveError::external_change());
  }
  return save_with_session(session, resolved_target, text, backup, false);
}

SaveResult save_keeping_local(Session& session, Bytes text) {
  auto target = session_target(session);
  if (!target) return tl::unexpected(target.error());
  // No disk check here: the user's text is meant to replace what is there.
  return save_with_session(session, target->resolved, text, !target->local, true);
}

SaveResult save_as(Session& session, const stdfs::path& destination, Bytes text) {
  auto resolved = resolve_target(destination);
  if (!resolved) return io_failure(resolved.error());
  auto local = folder_is_local(*resolved);
  if (!local) return io_failure(local.error());
  if (session.path()) {
    auto same = same_file(*session.path(), destination);
    if (!same) return io_failure(same.error());
    // Save As onto the session's own file is a plain save and must not slip past the conflict
    // check.
    if (*same) return save_guarded(session, *resolved, text, !*local);
  }
  orv::log_info(kLogTarget, "files: save as {}", resolved->string());
  // A conflict concerns the old file. With a different target it is overridden, since begin_save
  // would otherwise refuse.
  return save_with_session(session, *resolved, text, !*local, session.state() == SessionState::ExternalModified);
}

SaveResult save_with_session(Session& session, const stdfs::path& resolved_target, Bytes text, bool backup,
                             bool keep_local) {
  auto ticket = session.begin_save(keep_local);
  if (!ticket) return tl::unexpected(SaveError::refused(ticket.error()));
  // Cleared only once the ticket is granted, so a refused save keeps its conflict.
  if (keep_local) {
    orv::log_info(session::kLogTarget, "session: keep-local overwrites the external change");
    session.clear_conflict();
  }
  std::optional<stdfs::path> backup_path;
  // The two writers return different types; the lambda reduces both to a stamp and sets
  // backup_path on the side.
  orv::Result<FileStamp> written = [&]() -> orv::Result<FileStamp> {
    if (!backup) return write_document_atomically(resolved_target, text, session.revision());
    auto b = write_with_backup(resolved_target, text, session.revision());
    if (!b) return orv::fail(b.error());
    backup_path = b->backup;
    return b->stamp;
  }();
  if (!written) {
    // The ticket must go back on failure too, or running_ stays set and later saves are refused
    // with Saving.
    if (session.save_failed(*ticket)) orv::log_error(kLogTarget, "files: the failed save left an unknown ticket");
    return io_failure(written.error());
  }
  // The text is already on disk at this point; the error says only that the session did not take
  // the result.
  if (session.save_finished(*ticket, resolved_target, *written))
    return io_failure(orv::Error(orv::ErrorKind::InvalidData, "stale save ticket"));
  return SaveOutcome{*written, resolved_target, backup_path};
}

}  // namespace orv_files::save
