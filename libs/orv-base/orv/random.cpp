/*
 * Fills buffers with system randomness, looping until the last byte is there, since one call may
 * deliver less than was asked.
 */
#include <orv/random.hpp>

#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace orv {
namespace {

Result<> read_urandom(std::span<std::uint8_t> out) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno(errno, "/dev/urandom");
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // An end of file leaves errno unset, so EIO stands in for it. Saved before close, which may
      // change errno.
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return fail_errno(err, "/dev/urandom");
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace

Result<> random_bytes(std::span<std::uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // The kernel lacks the call; only the part not yet filled is read from the device.
    if (n < 0 && errno == ENOSYS) return read_urandom(out.subspan(done));
    if (n < 0) return fail_errno(errno);
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<std::uint64_t> random_u64() {
  std::uint64_t v = 0;
  ORV_TRY(random_bytes({reinterpret_cast<std::uint8_t*>(&v), sizeof v}));
  return v;
}

}  // namespace orv
