// The records of a window's recovery index: one entry per document with recovery points. The
// office holds an index only while indexing is on; the editor never turns it on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv_office {

using TabId = std::uint64_t;

struct RecoveryIndexEntry {
  std::string slot;
  std::string name;
  std::string format;  // "md" or "markdown"
  bool sealed = false;  // opened with a typed password, so its points are sealed
  bool held = false;
  bool operator==(const RecoveryIndexEntry&) const = default;
};

// A moment as seconds and nanoseconds since 1970.
struct PointTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  bool operator==(const PointTime&) const = default;
};

struct RecoveredDocument {
  std::filesystem::path path;
  PointTime newest;
  RecoveryIndexEntry entry;
};

struct RecoveryIndex {
  std::filesystem::path folder;
  std::unordered_map<TabId, RecoveryIndexEntry> entries;
  std::vector<RecoveredDocument> recovered;  // not adopted yet
  std::optional<PointTime> newest_adopted;
  std::optional<std::string> last_failure;  // the text last reported
  bool writing = false;
  bool again = false;  // asked for while a write ran
};

}  // namespace orv_office
