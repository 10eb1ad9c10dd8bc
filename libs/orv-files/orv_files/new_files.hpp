// Creating and moving files without ever replacing one: new bytes or a copy under a free name
// in a folder ("photo.png", then "photo-1.png", ...), and a rename that refuses a taken name.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace orv_files::save {

namespace stdfs = std::filesystem;

// The name of try `n` for `wanted`: the name itself for 0, then "{stem}-{n}.{ext}" with the
// extension cut to 32 bytes and the whole name to 255 bytes.
std::string free_name(const std::string& wanted, std::uint64_t n);

orv::Result<stdfs::path> write_new_file_into(const stdfs::path& folder, const std::string& wanted,
                                             std::span<const std::uint8_t> bytes);
orv::Result<stdfs::path> copy_file_into(const stdfs::path& source, const stdfs::path& folder);
orv::Result<> rename_no_replace(const stdfs::path& from, const stdfs::path& to);

}  // namespace orv_files::save
