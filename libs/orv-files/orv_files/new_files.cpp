/*
 * Creates files under names that are not yet taken, numbering the wanted name until one is free,
 * and moves files without overwriting. Both writers make the folder, claim a name by creating the
 * file, fill it, and return the path that was really used, which may differ from the wanted one.
 * If filling fails, the new file is removed, so no partial file stays under that name.
 */
#include <orv_files/new_files.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/save.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orv_files::save {
namespace {

// Folders for the user's own documents (a document's pictures) follow the user's mask.
constexpr mode_t kDocumentFolder = 0777;

// `fd` is a plain descriptor with no destructor, so whoever receives this must close it.
struct NewFile {
  int fd;
  stdfs::path path;
};

orv::Result<NewFile> create_free(const stdfs::path& folder, const std::string& wanted) {
  for (std::uint64_t n = 0;; ++n) {
    stdfs::path path = folder / free_name(wanted, n);
    // O_EXCL makes the check and the creation one step, so two processes cannot both claim a name.
    // Only EEXIST moves on to the next number; any other error ends the search.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return NewFile{fd, path};
    if (errno != EEXIST) return orv::fail_errno(errno, path.string());
  }
}

}  // namespace

// Only the last extension is split off: "a.tar.gz" at try 2 gives "a.tar-2.gz", and ".profile" at
// try 1 gives ".profile-1".
std::string free_name(const std::string& wanted, std::uint64_t n) {
  if (n == 0) return wanted;
  // The stem is the name without its last extension; a leading dot starts no extension.
  size_t dot = wanted.rfind('.');
  std::string stem = wanted, ext;
  if (dot != std::string::npos && dot > 0) {
    stem = wanted.substr(0, dot);
    ext = wanted.substr(dot + 1);
  }
  // Replacing invalid bytes can lengthen the text, so it happens before the lengths are measured
  // and cut.
  stem = orv::lossy_utf8(stem);
  ext = fs::cut_at_boundary(orv::lossy_utf8(ext), 32);
  std::string tail = fmt::format("-{}", n);
  if (!ext.empty()) tail += "." + ext;
  // Keeps the unsigned subtraction below from wrapping. With 20 digits and a 32-byte extension the
  // tail reaches 54 bytes.
  if (tail.size() >= 255) return tail;
  return fs::cut_at_boundary(stem, 255 - tail.size()) + tail;
}

orv::Result<stdfs::path> write_new_file_into(const stdfs::path& folder, const std::string& wanted,
                                             std::span<const std::uint8_t> bytes) {
  ORV_TRY(fs::create_folders(folder, kDocumentFolder));
  NewFile file = ORV_TRY(create_free(folder, wanted));
  auto written = fs::write_all(file.fd, bytes);
  ::close(file.fd);
  if (!written) {
    ::unlink(file.path.c_str());
    return orv::fail(fs::framed(file.path, written.error()));
  }
  orv::log_info(kLogTarget, "files: wrote {} bytes to {}", bytes.size(), file.path.string());
  return file.path;
}

orv::Result<stdfs::path> copy_file_into(const stdfs::path& source, const stdfs::path& folder) {
  auto name = fs::last_component(source);
  if (!name) return orv::fail(orv::ErrorKind::InvalidInput, "{} has no file name", source.string());
  // The source is opened before anything is created, so one that cannot be opened leaves no folder
  // or empty copy behind.
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return orv::fail_errno(errno, source.string());
  // Every failure from here on goes through this, so `in` is closed on each path.
  auto fail_closing = [&](orv::Error e) -> orv::Result<stdfs::path> {
    ::close(in);
    return orv::fail(std::move(e));
  };
  if (auto f = fs::create_folders(folder, kDocumentFolder); !f) return fail_closing(f.error());
  auto copy = create_free(folder, *name);
  if (!copy) return fail_closing(copy.error());
  auto copied = fs::copy_content(in, copy->fd);
  ::close(copy->fd);
  if (!copied) {
    ::unlink(copy->path.c_str());
    return fail_closing(fs::framed(copy->path, copied.error()));
  }
  ::close(in);
  orv::log_info(kLogTarget, "files: imported {} to {}", source.string(), copy->path.string());
  return copy->path;
}

orv::Result<> rename_no_replace(const stdfs::path& from, const stdfs::path& to) {
  if (fs::holds_nul(from) || fs::holds_nul(to)) return orv::fail(orv::ErrorKind::InvalidInput, "a path holds NUL");
  // The kernel checks the target and renames in one step, so a file that appears at the last
  // moment is not replaced either.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return orv::fail_errno(errno);
  return {};
}

}  // namespace orv_files::save
