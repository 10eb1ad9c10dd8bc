// The save operations of a document session: a plain save that refuses to land over an outside
// change, the keep-local save that the user chose over one, and Save As. Each takes a ticket
// from the session, writes by atomic replacement and hands the result back to the session.
#pragma once

#include <orv_files/save.hpp>
#include <orv_files/session.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <optional>

namespace orv_files::save {

using session::Session;
using session::SessionState;

struct SaveOutcome {
  FileStamp stamp;
  stdfs::path path;                  // the resolved target that was written
  std::optional<stdfs::path> backup;  // network volumes only
};

struct SaveError {
  enum class Kind { ExternalChange, Refused, Io };
  Kind kind = Kind::Io;
  SessionState refused_by = SessionState::Saved;  // for Refused
  std::optional<orv::Error> error;                // for Io

  static SaveError external_change() { return {Kind::ExternalChange, SessionState::Saved, std::nullopt}; }
  static SaveError refused(SessionState state) { return {Kind::Refused, state, std::nullopt}; }
  static SaveError io(orv::Error e) { return {Kind::Io, SessionState::Saved, std::move(e)}; }
};

using SaveResult = tl::expected<SaveOutcome, SaveError>;

SaveResult save_to_path(Session& session, Bytes text);
SaveResult save_keeping_local(Session& session, Bytes text);
SaveResult save_as(Session& session, const stdfs::path& destination, Bytes text);
SaveResult save_guarded(Session& session, const stdfs::path& resolved_target, Bytes text, bool backup);
SaveResult save_with_session(Session& session, const stdfs::path& resolved_target, Bytes text, bool backup,
                             bool keep_local);

}  // namespace orv_files::save
