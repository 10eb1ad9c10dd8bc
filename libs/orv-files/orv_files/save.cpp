/*
 * Replaces files whole: the bytes are staged in a temporary file in the target's folder and
 * renamed over the target, so a reader sees the old content or the new, not a mix. Each
 * replacement passes through `stage` and then `finish`; the public functions differ in whether
 * links are resolved, old permission bits carried over and new files opened to the user's mask.
 * The open descriptor travels from one half to the other, and `finish` closes it on success and
 * failure alike. Backups and the export guard are built on top of the document write.
 */
#include <orv_files/save.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/testing.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace orv_files::save {
namespace {

constexpr int kMaxTempNames = 65536;
constexpr std::int64_t kSmbMagic = 0x517B;
constexpr std::int64_t kCifsMagic = 0xFF534D42;
constexpr std::int64_t kNfsMagic = 0x6969;

orv::Error at_path(const orv::Error& inner, const stdfs::path& where) {
  return orv::Error(inner.kind(), fmt::format("{} at path \"{}\"", inner.text(), where.string()));
}

orv::Error errno_at_path(int err, const stdfs::path& where) { return at_path(fs::sys_error(err), where); }

struct TempFile {
  int fd = -1;
  stdfs::path path;
};

// Who may read a file that a write creates. The user's documents and exports get what the
// user's mask allows, as other programs' new files do; the program's own storage (recovery
// points, settings, lists) stays the owner's. A file that exists keeps its own bits either way.
enum class Reach : bool { Private, Document };

// Creates ".tmp" plus 6 letters or digits in `folder`, drawing again while the name is taken;
// the kernel applies the user's mask to `mode`.
orv::Result<TempFile> create_temp(const stdfs::path& folder, mode_t mode) {
  for (int attempt = 0; attempt < kMaxTempNames; ++attempt) {
    std::string chars;
    if (auto fixed = testing::next_temp_name()) {
      chars = *fixed;
    } else {
      auto drawn = fs::random_alnum(6);
      if (!drawn) return orv::fail(at_path(drawn.error(), folder));
      chars = *drawn;
    }
    stdfs::path path = folder / (".tmp" + chars);
    if (int injected = testing::fault_at(testing::Step::CreateTemp)) return orv::fail(errno_at_path(injected, folder));
    // O_EXCL refuses a name already taken, even by a dangling link, so no existing file is opened
    // or cut short; EEXIST just draws another name.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile{fd, path};
    if (errno == EEXIST) continue;
    return orv::fail(errno_at_path(errno, folder));
  }
  return orv::fail(orv::ErrorKind::AlreadyExists, "too many temporary files exist");
}

orv::Result<> flush(int fd) {
  if (int injected = testing::fault_at(testing::Step::Flush)) return orv::fail_errno(injected);
  // A signal can interrupt fsync before it is done, so EINTR repeats it instead of failing the
  // save.
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return orv::fail_errno(errno);
  }
  return {};
}

orv::Result<> rename_over(const stdfs::path& from, const stdfs::path& to) {
  if (int injected = testing::fault_at(testing::Step::Rename)) return orv::fail_errno(injected);
  if (::rename(from.c_str(), to.c_str()) != 0) return orv::fail_errno(errno);
  return {};
}

// The first half of a replacement: the bytes in a temporary file beside the target. Only a
// document that is not there yet starts open to the mask: over an existing file the bytes wait
// owner-only until the file's own bits are carried over, so a private file never shows them.
orv::Result<TempFile> stage(const stdfs::path& folder, const stdfs::path& target, Bytes bytes, Reach reach) {
  struct stat st {};
  // Only ENOENT makes the file new; any other lstat failure falls back to the owner-only mode.
  const bool fresh = reach == Reach::Document && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
  TempFile temp = ORV_TRY(create_temp(folder, fresh ? 0666 : 0600));
  if (auto w = fs::write_all(temp.fd, bytes); !w) {
    ::close(temp.fd);
    ::unlink(temp.path.c_str());
    return orv::fail(at_path(w.error(), temp.path));
  }
  return temp;
}

// The second half: flushed, given the target's permission bits when `carry_mode`, renamed over it.
orv::Result<> finish(const TempFile& temp, const stdfs::path& target, bool carry_mode) {
  // Once `finish` is called the temporary file is its to clean up: each failure closes the
  // descriptor and unlinks the path, so a caller must do neither.
  auto fail_removing = [&](orv::Error e) -> orv::Result<> {
    ::close(temp.fd);
    ::unlink(temp.path.c_str());
    return orv::fail(std::move(e));
  };
  // The data has to be on disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (auto f = flush(temp.fd); !f) return fail_removing(f.error());
  if (carry_mode) {
    struct stat st {};
    // With no target to ask, the file keeps the mode it was created with.
    if (::stat(target.c_str(), &st) == 0) {
      if (int injected = testing::fault_at(testing::Step::Chmod)) return fail_removing(fs::sys_error(injected));
      // fchmod ignores the user's mask, so the bits arrive exactly; 07777 strips the file type,
      // turning 0100640 into 0640. Done before the rename, it keeps the target from appearing with
      // other bits.
      if (::fchmod(temp.fd, st.st_mode & 07777) != 0) return fail_removing(fs::sys_error(errno));
    }
  }
  if (auto r = rename_over(temp.path, target); !r) return fail_removing(r.error());
  ::close(temp.fd);
  return {};
}

// The shared body of the replacements.
orv::Result<> replace(const stdfs::path& folder, const stdfs::path& target, Bytes bytes, bool carry_mode,
                      Reach reach = Reach::Private) {
  TempFile temp = ORV_TRY(stage(folder, target, bytes, reach));
  return finish(temp, target, carry_mode);
}

orv::Result<FileStamp> write_atomically(const stdfs::path& target, Bytes bytes, std::uint64_t revision, Reach reach) {
  // Renaming over a link would replace the link and leave the file behind it untouched, so links
  // are followed first. The temporary file then sits in the real folder, as a rename works only
  // within one filesystem.
  stdfs::path resolved = ORV_TRY(resolve_target(target));
  stdfs::path folder = fs::parent_or_dot(resolved);
  if (auto r = replace(folder, resolved, bytes, true, reach); !r) return orv::fail(fs::framed(target, r.error()));
  orv::log_info(kLogTarget, "files: saved revision {} to {}", revision, target.string());
  return FileStamp::of(resolved);
}

}  // namespace

orv::Result<FileStamp> FileStamp::of(const stdfs::path& path) {
  struct stat st = ORV_TRY(fs::stat_of(path));
  FileStamp stamp;
  stamp.mtime_seconds = st.st_mtim.tv_sec;
  stamp.mtime_nanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  struct stat again = ORV_TRY(fs::stat_of(path));
  stamp.identity = FileIdentity{static_cast<std::uint64_t>(again.st_dev), static_cast<std::uint64_t>(again.st_ino)};
  return stamp;
}

orv::Result<stdfs::path> resolve_target(const stdfs::path& path) {
  auto real = fs::canonical(path);
  if (real) return real;
  if (real.error().os_error() != ENOENT) return orv::fail(real.error());
  auto name = fs::last_component(path);
  if (!name) return orv::fail(orv::ErrorKind::InvalidInput, "{} has no file name", path.string());
  // For a new file only the folder is resolved and the name is added as given: with /a a link to
  // /b, "/a/new.txt" becomes "/b/new.txt".
  stdfs::path parent = ORV_TRY(fs::canonical(fs::parent_or_dot(path)));
  return parent / *name;
}

orv::Result<FileStamp> write_file_atomically(const stdfs::path& target, Bytes bytes, std::uint64_t revision) {
  return write_atomically(target, bytes, revision, Reach::Private);
}

orv::Result<FileStamp> write_document_atomically(const stdfs::path& target, Bytes bytes, std::uint64_t revision) {
  return write_atomically(target, bytes, revision, Reach::Document);
}

orv::Result<> write_small_file(const stdfs::path& path, Bytes bytes) {
  return replace(fs::parent_or_dot(path), path, bytes, false);
}

orv::Result<StagedFile> stage_small_file(const stdfs::path& path, Bytes bytes) {
  TempFile temp = ORV_TRY(stage(fs::parent_or_dot(path), path, bytes, Reach::Private));
  return StagedFile{temp.fd, temp.path, path};
}

orv::Result<> put_in_place(const StagedFile& staged) {
  return finish(TempFile{staged.fd, staged.temp}, staged.target, false);
}

orv::Result<bool> same_file(const stdfs::path& a, const stdfs::path& b) {
  stdfs::path ra = ORV_TRY(resolve_target(a));
  stdfs::path rb = ORV_TRY(resolve_target(b));
  // Equal resolved paths settle it even when the file does not exist yet.
  if (fs::same_components(ra, rb)) return true;
  auto sa = fs::stat_of(a);
  auto sb = fs::stat_of(b);
  if (!sa || !sb) return false;
  // Hard links are different paths to one file; device and inode together show it.
  return sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
}

orv::Result<bool> folder_is_local(const stdfs::path& resolved_target) {
  stdfs::path folder = fs::parent_or_dot(resolved_target);
  // A C string ends at the first NUL, so statfs would be asked about a shorter path.
  if (fs::holds_nul(folder)) return orv::fail(orv::ErrorKind::InvalidInput, "the path holds a NUL");
  std::int64_t type;
  if (auto fixed = testing::fs_type_override()) {
    type = *fixed;
  } else {
    struct statfs sf {};
    if (::statfs(folder.c_str(), &sf) != 0) return orv::fail_errno(errno);
    // f_type is signed on some targets; the magic numbers are 32-bit.
    type = static_cast<std::int64_t>(static_cast<std::uint32_t>(sf.f_type));
  }
  return type != kSmbMagic && type != kCifsMagic && type != kNfsMagic;
}

// The order matters: the backup is complete and flushed before the target is touched, so a failed
// replacement still leaves the old content under the backup's name.
orv::Result<BackupWrite> write_with_backup(const stdfs::path& target, Bytes bytes, std::uint64_t revision) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return orv::fail(fs::framed(target, fs::sys_error(errno)));
    FileStamp stamp = ORV_TRY(write_document_atomically(target, bytes, revision));
    return BackupWrite{stamp, std::nullopt};
  }
  auto raw_name = fs::last_component(target);
  if (!raw_name) return orv::fail(orv::ErrorKind::InvalidInput, "{} has no file name", target.string());
  std::string name = orv::lossy_utf8(*raw_name);
  stdfs::path folder = fs::parent_or_dot(target);

  stdfs::path backup;
  int out = -1;
  // Earlier backups are kept: O_EXCL fails on a taken name, and the search goes on from ".bak" to
  // "-1.bak", "-2.bak" and so on.
  for (std::uint64_t n = 0;; ++n) {
    std::string suffix = n == 0 ? std::string(".bak") : fmt::format("-{}.bak", n);
    // The name is shortened so that it and the suffix fit in 255 bytes, the usual limit for one
    // name on Linux: at most 251 remain before ".bak" and 249 before "-1.bak".
    backup = folder / (fs::cut_at_boundary(name, 255 - suffix.size()) + suffix);
    out = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out >= 0) break;
    if (errno != EEXIST) return orv::fail(fs::framed(backup, fs::sys_error(errno)));
  }
  auto fail_closing = [&](orv::Error e, int in = -1) -> orv::Result<BackupWrite> {
    ::close(out);
    if (in >= 0) ::close(in);
    return orv::fail(std::move(e));
  };
  // Asked again, since the target may have changed during the search for a name. Its bits go onto
  // the backup while that is still empty.
  if (::stat(target.c_str(), &st) != 0) return fail_closing(fs::framed(target, fs::sys_error(errno)));
  if (::fchmod(out, st.st_mode & 07777) != 0) return fail_closing(fs::framed(backup, fs::sys_error(errno)));
  int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail_closing(fs::framed(target, fs::sys_error(errno)));
  if (auto c = fs::copy_content(in, out); !c) return fail_closing(fs::framed(backup, c.error()), in);
  if (::fsync(out) != 0) return fail_closing(fs::framed(backup, fs::sys_error(errno)), in);
  orv::log_info(kLogTarget, "files: the previous file stays at {}", backup.string());
  ::close(in);
  ::close(out);
  FileStamp stamp = ORV_TRY(write_document_atomically(target, bytes, revision));
  return BackupWrite{stamp, backup};
}

orv::Result<FileStamp> export_file(const stdfs::path& destination, const std::optional<stdfs::path>& open_document,
                                   Bytes bytes, std::uint64_t revision) {
  if (open_document) {
    // A failed comparison also stops the export, so it goes ahead only when the two are known to
    // differ.
    bool same = ORV_TRY(same_file(*open_document, destination));
    if (same)
      return orv::fail(orv::ErrorKind::InvalidInput, "export would overwrite the open file {}", destination.string());
  }
  orv::log_info(kLogTarget, "files: exported revision {} to {}", revision, destination.string());
  return write_document_atomically(destination, bytes, revision);
}

}  // namespace orv_files::save
