/*
 * Loops over read and write on raw descriptors until the work is complete, retrying calls that a
 * signal interrupts.
 */
#include <orv/file_io.hpp>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orv {

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno(errno);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail_errno(err);
    }
    // A read of zero bytes marks the end, so the file's size is never asked for.
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return out;
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    if (n == 0) return fail(ErrorKind::Other, "failed to write whole buffer");
    // After a partial write only the unwritten tail is tried again.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace orv
