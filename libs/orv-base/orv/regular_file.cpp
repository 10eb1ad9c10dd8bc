#include <orv/regular_file.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {
namespace {

std::string cap_text(std::size_t cap) {
  constexpr std::size_t mib = std::size_t(1) << 20;
  if (cap >= mib && cap % mib == 0) return fmt::format("{} MiB", cap / mib);
  return fmt::format("{} bytes", cap);
}

Error not_regular() { return Error(ErrorKind::Unsupported, "not a regular file"); }
Error too_large(std::size_t cap) { return Error(ErrorKind::InvalidData, fmt::format("larger than {}", cap_text(cap))); }

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t cap) {
  // The path is looked at first, so a device or a FIFO is never opened at all.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return fail_errno(errno);
  if (!S_ISREG(named.st_mode)) return fail(not_regular());
  // Without waiting and without becoming a terminal, should the name be swapped for one meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail_errno(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return fail_errno(errno);
  if (!S_ISREG(opened.st_mode)) return fail(not_regular());
  if (opened.st_size > 0 && std::size_t(opened.st_size) > cap) return fail(too_large(cap));
  // The size said is only a hint: files of /proc say 0, and a file may grow while it is read.
  std::string out;
  out.reserve(std::min(std::size_t(std::max<off_t>(opened.st_size, 0)), cap));
  char buffer[65536];
  for (;;) {
    const std::size_t room = cap - std::min(cap, out.size());
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, room + 1));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_errno(errno);
    if (n == 0) return out;
    if (std::size_t(n) > room) return fail(too_large(cap));
    out.append(buffer, std::size_t(n));
  }
}

}  // namespace orv
