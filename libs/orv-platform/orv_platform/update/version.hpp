// Semantic versions: three numbers with optional pre-release and build identifiers, read from
// text, written back in their standard form, and ordered by precedence and then by build.
#pragma once

#include <orv/result.hpp>

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;

  // "1.2.3", "1.2.3-rc.1", "1.2.3-rc.1+b.5".
  std::string text() const;
};

orv::Result<Version> parse_version(std::string_view text);

// Precedence first; two versions that differ only in their build parts still differ, so that
// an offer is never "equal" to a build it is not.
std::strong_ordering compare_versions(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) { return compare_versions(a, b) == 0; }
inline std::strong_ordering operator<=>(const Version& a, const Version& b) { return compare_versions(a, b); }

}  // namespace orv_platform::update
