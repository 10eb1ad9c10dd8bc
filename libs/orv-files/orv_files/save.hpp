// Atomic replacement of whole files: a temporary file in the target's folder, written, flushed,
// given the old file's permission bits and renamed over the target. Also the file stamp that
// tells an outside change, the same-file test, the network-volume test with its backups, and
// the export guard.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace orv_files::save {

namespace stdfs = std::filesystem;
using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view kLogTarget = "orv_files::save";

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file's identity and state at one moment; equal stamps mean an unchanged file.
struct FileStamp {
  std::optional<FileIdentity> identity;
  std::int64_t mtime_seconds = 0;
  std::uint32_t mtime_nanos = 0;
  std::uint64_t size = 0;

  static orv::Result<FileStamp> of(const stdfs::path& path);
  bool operator==(const FileStamp&) const = default;
};

// The real path that a write to `path` replaces: links followed; a file that does not exist yet
// needs an existing folder.
orv::Result<stdfs::path> resolve_target(const stdfs::path& path);

// Replaces the target; `revision` only shows in the log line. Gives the stamp of the new file.
// A file this creates is the owner's alone (0600): for the program's own storage.
orv::Result<FileStamp> write_file_atomically(const stdfs::path& target, Bytes bytes, std::uint64_t revision);

// The same for the user's documents and exports: a file this creates gets the mode the user's
// mask allows (0644 under 022); an existing file keeps its own.
orv::Result<FileStamp> write_document_atomically(const stdfs::path& target, Bytes bytes, std::uint64_t revision);

// The same replacement without link resolution, permission transfer (the file stays 0600) or
// log line.
orv::Result<> write_small_file(const stdfs::path& path, Bytes bytes);

// That write in its two halves, for a caller that must not wait for the disk: the bytes go into
// a temporary file beside `path` now; `put_in_place` flushes it and renames it over `path` (on a
// failure the temporary file goes). Each staged file is put in place once.
struct StagedFile {
  int fd = -1;
  stdfs::path temp;
  stdfs::path target;
};
orv::Result<StagedFile> stage_small_file(const stdfs::path& path, Bytes bytes);
orv::Result<> put_in_place(const StagedFile& staged);

orv::Result<bool> same_file(const stdfs::path& a, const stdfs::path& b);

// Whether the folder holding the resolved target is on a local volume (not SMB, CIFS or NFS).
orv::Result<bool> folder_is_local(const stdfs::path& resolved_target);

struct BackupWrite {
  FileStamp stamp;
  std::optional<stdfs::path> backup;
};

// For network volumes, where a rename may not be atomic: an existing target is first copied to
// "{name}.bak" (or "{name}-{n}.bak"), then replaced.
orv::Result<BackupWrite> write_with_backup(const stdfs::path& resolved_target, Bytes bytes, std::uint64_t revision);

// Writes an export, refusing a destination that is the open document's file.
orv::Result<FileStamp> export_file(const stdfs::path& destination, const std::optional<stdfs::path>& open_document,
                                   Bytes bytes, std::uint64_t revision);

}  // namespace orv_files::save
