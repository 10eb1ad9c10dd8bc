// Whole-file reads and whole-buffer writes on descriptors, repeating interrupted and partial calls.
#pragma once

#include <orv/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orv {

// The whole file. The error is the system's, without the path: callers name it as they need.
Result<std::string> read_file(const std::filesystem::path& path);

// Writes every byte; a write that accepts nothing fails with "failed to write whole buffer".
Result<> write_all(int fd, std::string_view bytes);

}  // namespace orv
