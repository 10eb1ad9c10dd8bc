/*
 * Makes private folders, reads whole files with the path added to the error, and prepares paths
 * for messages and system calls. Failures come back as results that callers pass on.
 */
#include <orv_platform/fs.hpp>

#include <orv/file_io.hpp>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_platform {

orv::Result<> create_private_folders(const fs::path& folder) {
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return orv::fail_errno(EEXIST);
  }
  fs::path parent = folder.parent_path();
  // Parents come first because mkdir makes one level at a time; the comparison with the folder
  // ends the recursion at a root, whose parent is itself.
  if (!parent.empty() && parent != folder) ORV_TRY(create_private_folders(parent));
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // Saved at once, since the stat below may overwrite errno.
    int err = errno;
    // Another process may have made it meanwhile.
    if (err == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return orv::fail_errno(err);
  }
  return {};
}

orv::Result<std::string> read_file(const fs::path& path) {
  auto data = orv::read_file(path);
  if (!data) return orv::fail_errno(data.error().os_error(), path.string());
  return data;
}

std::string quoted_path(const fs::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    // Where char is signed, UTF-8 bytes above 0x7f would be negative and pass for control
    // characters below 0x20.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u{";
      if (u >= 16) out += hex[u >> 4];
      out += hex[u & 15];
      out += '}';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

orv::Result<> check_no_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return orv::fail(orv::ErrorKind::InvalidInput, "a path holds NUL");
  return {};
}

}  // namespace orv_platform
