// Path list files such as the recent-files list: a compact JSON array of paths, newest first,
// at most 20 after an addition, always replaced whole.
#pragma once

#include <orv/result.hpp>

#include <filesystem>
#include <vector>

namespace orv_files::recovery {

namespace stdfs = std::filesystem;

inline constexpr size_t kPathListLimit = 20;

orv::Result<std::vector<stdfs::path>> read_path_list(const stdfs::path& file);
orv::Result<std::vector<stdfs::path>> add_to_path_list(const stdfs::path& file, const stdfs::path& path);
orv::Result<> remove_from_path_list(const stdfs::path& file, const stdfs::path& path);
orv::Result<> clear_path_list(const stdfs::path& file);

}  // namespace orv_files::recovery
