/*
 * Wraps system calls so that failures come back as results, and compares paths by their text
 * alone. The path functions split a path into components first, so repeated or trailing slashes
 * make no difference to them, and they never touch the disk. Copying tries the kernel first and
 * falls back to a buffer whose contents go through write_all. Some errors name the path and others
 * do not; `framed` adds it where a caller wants it.
 */
#include <orv_files/fs.hpp>

#include <orv_files/testing.hpp>

#include <orv/random.hpp>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace orv_files::fs {

orv::Error sys_error(int err) { return orv::Error::from_errno(err); }

orv::Result<stdfs::path> canonical(const stdfs::path& path) {
  if (holds_nul(path)) return orv::fail(orv::ErrorKind::InvalidInput, "a path holds NUL");
  // With a null buffer realpath allocates the result, which has to be freed here once it is
  // copied.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return orv::fail_errno(errno);
  stdfs::path out(real);
  std::free(real);
  return out;
}

orv::Result<struct stat> stat_of(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return orv::fail_errno(errno);
  return st;
}

// For "/a/b/c" with only "/a" present, the walk collects "/a/b/c" and "/a/b", and the second loop
// creates them in reverse, parents first. An empty path succeeds and creates nothing.
orv::Result<> create_folders(const stdfs::path& folder, mode_t mode) {
  if (folder.empty()) return {};
  // Walk up to the first folder that exists, then create downwards.
  std::vector<stdfs::path> missing;
  stdfs::path at = folder;
  while (!at.empty()) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as an existing folder.
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return orv::fail_errno(ENOTDIR, folder.string());
      break;
    }
    if (errno != ENOENT) return orv::fail_errno(errno, folder.string());
    missing.push_back(at);
    stdfs::path up = at.parent_path();
    // The parent of "/" is "/" itself, so without this check the walk could go round forever. A
    // relative path ends at an empty parent instead.
    if (up == at) break;
    at = up;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may create the folder in between, and because
    // "a/b/" is collected both with and without its trailing slash.
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return orv::fail_errno(errno, folder.string());
  }
  return {};
}

namespace {

// Components in the way path comparison sees them: a root "/", a leading ".", then every other
// non-empty component except ".".
std::vector<std::string_view> components(std::string_view p) {
  // The views point into the caller's string and are valid only as long as it is.
  std::vector<std::string_view> out;
  if (p.empty()) return out;
  size_t i = 0;
  if (p[0] == '/') {
    out.push_back("/");
    while (i < p.size() && p[i] == '/') ++i;
  }
  // A "." counts only at the very start: "./a" gives "." and "a", while "/./a" gives "/" and "a".
  bool first = out.empty();
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    if (!part.empty() && (part != "." || first)) out.push_back(part);
    if (!part.empty()) first = false;
    i = j;
    while (i < p.size() && p[i] == '/') ++i;
  }
  return out;
}

}  // namespace

// Trailing slashes and dots are passed over: "a/b/." gives "b".
std::optional<std::string> last_component(const stdfs::path& path) {
  auto parts = components(path.native());
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  if (last == "/" || last == ".." || last == ".") return std::nullopt;
  return std::string(last);
}

// "a/b/" gives "a", "/a" gives "/", "name" gives "." and "/" stays "/".
stdfs::path parent_or_dot(const stdfs::path& path) {
  auto parts = components(path.native());
  if (parts.size() <= 1) {
    if (!parts.empty() && parts[0] == "/") return "/";
    return ".";
  }
  stdfs::path out;
  for (size_t k = 0; k + 1 < parts.size(); ++k) out /= stdfs::path(parts[k]);
  return out.empty() ? stdfs::path(".") : out;
}

// Neither ".." nor links are resolved: "a//b/" equals "a/./b", but "a/../b" differs from "b".
bool same_components(const stdfs::path& a, const stdfs::path& b) {
  return components(a.native()) == components(b.native());
}

orv::Result<> write_all(int fd, std::span<const std::uint8_t> bytes) {
  // Chunks keep each call short, so a signal or an injected fault can land between them.
  constexpr size_t kChunk = size_t{1} << 20;
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = std::min(kChunk, bytes.size() - done);
    // Asked before each chunk, so an injected fault can leave the first part of a large buffer
    // written.
    if (int injected = testing::fault_at(testing::Step::Write)) return orv::fail_errno(injected);
    ssize_t w = ::write(fd, bytes.data() + done, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return orv::fail_errno(errno);
    }
    if (w == 0) return orv::fail(orv::ErrorKind::Other, "failed to write whole buffer");
    // A write may accept less than it was offered; the next round goes on from the first byte not
    // yet taken.
    done += static_cast<size_t>(w);
  }
  return {};
}

orv::Result<std::string> random_alnum(size_t count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < count) {
    std::uint8_t buf[16];
    ORV_TRY(orv::random_bytes(buf));
    for (std::uint8_t b : buf) {
      // 248 = 4 * 62: dropping the top bytes keeps every character equally likely.
      if (b < 248 && out.size() < count) out += kAlphabet[b % 62];
    }
  }
  return out;
}

// Steps back over continuation bytes (10xxxxxx) until the cut falls before a lead byte. A two-byte
// character cut at limit 1 is dropped whole and gives an empty string.
std::string cut_at_boundary(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

orv::Error framed(const stdfs::path& path, const orv::Error& inner) {
  return orv::Error(inner.kind(), fmt::format("{}: {}", path.string(), inner.text()));
}

bool holds_nul(const stdfs::path& path) { return path.native().find('\0') != std::string::npos; }

orv::Result<> copy_content(int from, int to) {
  for (;;) {
    // The null offset makes sendfile advance the position of `from` itself, so the loop below
    // carries on where this one stopped.
    ssize_t n = ::sendfile(to, from, nullptr, size_t{1} << 30);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS) break;
    return orv::fail_errno(errno);
  }
  // Where the kernel cannot copy between these files, read and write in a loop.
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(from, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return orv::fail_errno(errno);
    }
    if (r == 0) return {};
    ORV_TRY(fs::write_all(to, {reinterpret_cast<const std::uint8_t*>(buf), static_cast<size_t>(r)}));
  }
}


}  // namespace orv_files::fs
