#pragma once

#include <orv_files/fs.hpp>

#include <filesystem>

namespace orv_zivu::features {

// One file named by two spellings of its path (a link, a trailing dot) is the same file.
inline bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native() || orv_files::fs::same_components(a, b);
}

}  // namespace orv_zivu::features
