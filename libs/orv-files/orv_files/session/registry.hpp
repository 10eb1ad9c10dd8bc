// One writable session per file in a window: files are recognised by their canonical path or by
// device and inode, so a file that was renamed or moved is still found.
#pragma once

#include <orv_files/save.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orv_files::session::registry {

namespace stdfs = std::filesystem;
using save::FileIdentity;

inline constexpr std::string_view kLogTarget = "orv_files::session::registry";

struct RegistryOutcome {
  enum class Kind { Writable, Focus, ReadOnlyView };
  Kind kind;
  std::uint64_t id;
  bool operator==(const RegistryOutcome&) const = default;
};

class SessionRegistry {
 public:
  struct Entry {
    std::optional<FileIdentity> identity;
    stdfs::path path;  // canonical
    std::uint64_t id = 0;
  };

  orv::Result<RegistryOutcome> open(const stdfs::path& path, bool allow_read_only_view);
  orv::Result<std::optional<std::uint64_t>> find(const std::optional<FileIdentity>& identity,
                                                 const stdfs::path& canonical_path) const;
  void remove(std::uint64_t id);
  orv::Result<> rebind(std::uint64_t id, const stdfs::path& path);
  orv::Result<bool> is_open(const stdfs::path& path) const;
  orv::Result<std::optional<stdfs::path>> find_moved(std::uint64_t id, const stdfs::path& folder) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::uint64_t next_id() const { return next_id_; }

 private:
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 0;
};

}  // namespace orv_files::session::registry
