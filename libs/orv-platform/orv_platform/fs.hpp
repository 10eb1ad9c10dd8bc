// File-system steps shared by the platform modules: private folders, whole-file reads and
// writes, and the quoted form of a path in error texts.
#pragma once

#include <orv/file_io.hpp>
#include <orv/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orv_platform {

namespace fs = std::filesystem;

// Creates the folder and its missing parents with mode 0700; existing folders keep their mode.
// The error is the system's (without the path, which callers name in their context).
orv::Result<> create_private_folders(const fs::path& folder);

// The whole file; the error names the path ("{path}: {system text}").
orv::Result<std::string> read_file(const fs::path& path);

using orv::write_all;

// The path in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted_path(const fs::path& path);

// A path holding NUL would be cut by the system and name another file.
orv::Result<> check_no_nul(std::string_view path);

}  // namespace orv_platform
