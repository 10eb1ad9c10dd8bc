// Small file-system helpers shared by the modules of this library: canonical paths, folders with
// their parents, whole writes, path components and temporary names.
#pragma once

#include <orv/bytes.hpp>
#include <orv/file_io.hpp>
#include <orv/result.hpp>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv_files::fs {

namespace stdfs = std::filesystem;

// A system error without a path.
orv::Error sys_error(int err);

// realpath(3): absolute, links followed, "." and ".." removed. The error carries no path.
orv::Result<stdfs::path> canonical(const stdfs::path& path);

// stat(2), following links. The error carries no path.
orv::Result<struct stat> stat_of(const stdfs::path& path);

// Creates `folder` and every missing parent with `mode` (before the file-creation mask); folders
// that exist keep their mode. The error is framed "{folder}: {text}".
orv::Result<> create_folders(const stdfs::path& folder, mode_t mode);

// The last component of a path, or nothing when the path ends in "..", is a root or is empty.
std::optional<std::string> last_component(const stdfs::path& path);
// The path without its last component, "." when nothing is left.
stdfs::path parent_or_dot(const stdfs::path& path);

// True when both paths have the same components: repeated separators and "." components (other
// than a leading one) do not count.
bool same_components(const stdfs::path& a, const stdfs::path& b);

// Writes every byte, repeating interrupted writes; a write that accepts nothing fails with
// "failed to write whole buffer". A test may inject a failure (an errno value) per call.
orv::Result<> write_all(int fd, std::span<const std::uint8_t> bytes);
// Copies the rest of `from` into `to`: in the kernel where it can, else through a buffer.
orv::Result<> copy_content(int from, int to);

// Reads a whole file. The error carries no path.
using orv::read_file;

// `count` letters or digits, each drawn uniformly from the 62, from the system's randomness.
orv::Result<std::string> random_alnum(size_t count);

// Whether a path holds a NUL byte, which system calls would silently cut at.
bool holds_nul(const stdfs::path& path);

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string cut_at_boundary(const std::string& text, size_t limit);

// An error of the same kind, its message framed "{path}: {message}".
orv::Error framed(const stdfs::path& path, const orv::Error& inner);

}  // namespace orv_files::fs
