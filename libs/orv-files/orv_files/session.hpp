// The file session of one open document: its path and stamp, the text's revisions, and the save
// in flight with its ticket, so that a late or stale save result is dropped instead of being
// taken for the file's state, and a plain save never lands over an outside change.
#pragma once

#include <orv_files/save.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orv_files::session {

namespace stdfs = std::filesystem;
using save::FileStamp;

inline constexpr std::string_view kLogTarget = "orv_files::session";

enum class SessionState : std::uint8_t {
  Loading = 0,
  LoadFailed = 1,
  Saved = 2,
  Dirty = 3,
  Saving = 4,
  ReadOnly = 5,
  ExternalModified = 6,
  SaveFailed = 7,
};

// "loading", "load-failed", "saved", ...: what a refusal shows.
std::string_view state_text(SessionState state);

struct SaveTicket {
  std::uint64_t id = 0;
  std::uint64_t epoch = 0;
  std::uint64_t revision = 0;
  bool operator==(const SaveTicket&) const = default;
};

class Session {
 public:
  static orv::Result<Session> open(const stdfs::path& path);
  static Session without_file();

  void note_edit();
  void back_to_saved();
  // A ticket, or the state that refuses the save.
  tl::expected<SaveTicket, SessionState> begin_save(bool force);
  // Each gives true when the result was dropped.
  bool save_finished(const SaveTicket& ticket, const stdfs::path& path, const FileStamp& stamp);
  bool save_failed(const SaveTicket& ticket);
  void failed_before_writing();
  orv::Result<bool> disk_changed() const;
  void see_disk(const FileStamp& stamp);
  orv::Result<> reload(const FileStamp& stamp);
  void set_path(stdfs::path path) { path_ = std::move(path); }

  // Marks an unresolved outside change, as a save that met one does.
  void mark_conflict();
  void clear_conflict() { conflict_ = false; }

  // Puts the session into states that no operation of this library creates, for tests of the
  // order of the save checks.
  void set_flags_for_tests(bool load_running, bool loaded, SessionState state) {
    load_running_ = load_running;
    loaded_ = loaded;
    state_ = state;
  }

  const std::optional<SaveTicket>& running() const { return running_; }
  const std::optional<FileStamp>& stamp() const { return stamp_; }
  const std::optional<stdfs::path>& path() const { return path_; }
  std::uint64_t epoch() const { return epoch_; }
  std::uint64_t revision() const { return revision_; }
  std::uint64_t saved_revision() const { return saved_revision_; }
  std::uint64_t next_ticket() const { return next_ticket_; }
  bool conflict() const { return conflict_; }
  bool load_running() const { return load_running_; }
  bool loaded() const { return loaded_; }
  SessionState state() const { return state_; }

 private:
  Session() = default;

  std::optional<SaveTicket> running_;
  std::optional<FileStamp> stamp_;
  std::optional<stdfs::path> path_;
  std::uint64_t epoch_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t saved_revision_ = 0;
  std::uint64_t next_ticket_ = 0;
  bool conflict_ = false;
  bool load_running_ = false;
  bool loaded_ = true;
  SessionState state_ = SessionState::Saved;
};

}  // namespace orv_files::session
