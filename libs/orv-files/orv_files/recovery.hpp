// Recovery points: the unsaved text of one document kept on disk while it is edited, named by
// the time it was written, plain (".bin" with an optional ".cursor") or sealed (".enc",
// AES-256-GCM under a 32-byte key). Points are listed newest first and pruned by count, age and
// total size.
#pragma once

#include <orv/result.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_files::recovery {

namespace stdfs = std::filesystem;
using Bytes = std::span<const std::uint8_t>;
// Nanoseconds since 1970-01-01 UTC.
using PointTime = unsigned __int128;
using SealingKey = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kLogTarget = "orv_files::recovery";

struct RecoveryStore {
  stdfs::path folder;
  std::uint64_t keep = 20;
  std::uint64_t cap = 67108864;
  std::chrono::seconds max_age{604800};
  std::optional<SealingKey> key;
  bool busy = false;

  // The points newest first.
  orv::Result<std::vector<struct RecoveryPoint>> points() const;
};

struct RecoveryPoint {
  stdfs::path path;  // "{}.bin" or "{}.enc"
  std::optional<std::string> cursor;
  PointTime time = 0;
  bool has_history = false;
  bool sealed = false;
};

// The decimal name of a point time, and back (an optional leading "+"; at most 128 bits).
std::string point_name(PointTime time);
std::optional<PointTime> parse_point_name(std::string_view text);
// A clock reading as a point time; before 1970 fails with "time before 1970".
orv::Result<PointTime> point_time(std::chrono::system_clock::time_point when);

// The path of the point written, nothing when another write runs on the store, or an error.
orv::Result<std::optional<stdfs::path>> write_recovery_point(RecoveryStore& store, Bytes text,
                                                             std::optional<Bytes> cursor,
                                                             std::chrono::system_clock::time_point when);
orv::Result<std::vector<PointTime>> scan_points(const stdfs::path& folder);
orv::Result<RecoveryPoint> read_point(const RecoveryStore& store, PointTime name);
orv::Result<> prune_points(const RecoveryStore& store, std::chrono::system_clock::time_point now);
orv::Result<> remove_point(const stdfs::path& folder, PointTime name);
// The bundle of a sealed point: cursor flag, cursor length (u32 LE), cursor, text.
orv::Result<std::string> unseal_point(const SealingKey& key, const stdfs::path& path);

}  // namespace orv_files::recovery
