/*
 * Parses, prints and orders semantic versions. Parsing cuts the text at its first plus and then
 * its first dash, and what remains must be exactly three numbers; a failure in any piece reports
 * the whole text. Ordering weighs the numbers, then the pre-release lists, then the build lists,
 * with one list comparison serving both. Identifiers stay strings, so they print as they were read
 * and numeric ones may have any length.
 */
#include <orv_platform/update/version.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace orv_platform::update {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

orv::Result<std::uint64_t> read_number(std::string_view part, std::string_view whole) {
  std::uint64_t n = 0;
  // The digit test is needed because from_chars would accept 12x by stopping at the x. 0 passes,
  // 01 does not, and 18446744073709551616, one past the 64-bit range, fails in from_chars.
  if (!all_digits(part) || (part.size() > 1 && part[0] == '0') ||
      std::from_chars(part.data(), part.data() + part.size(), n).ec != std::errc{}) {
    return orv::fail(orv::ErrorKind::InvalidData, "{} is not a semantic version", whole);
  }
  return n;
}

// With numbers_plain set, rc.01 is refused while rc.0 and rc.01a pass. An empty piece fails either
// way, as in a..b or after a final dot.
orv::Result<std::vector<std::string>> read_identifiers(std::string_view part, std::string_view whole, bool numbers_plain) {
  std::vector<std::string> out;
  for (;;) {
    auto dot = part.find('.');
    std::string_view id = part.substr(0, dot);
    if (!identifier_chars(id) || (numbers_plain && all_digits(id) && id.size() > 1 && id[0] == '0')) {
      return orv::fail(orv::ErrorKind::InvalidData, "{} is not a semantic version", whole);
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    part.remove_prefix(dot + 1);
  }
}

// Numeric identifiers by value and below alphanumeric ones; others by their bytes.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Without leading zeros a longer number is the larger; build identifiers may have them.
    auto ta = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    // For zeros alone the search gives npos, and min caps it at the size so that substr returns an
    // empty view instead of throwing. 007 against 42 leaves 7 and 42, and the shorter is less.
    auto tb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (ta.size() != tb.size()) return ta.size() <=> tb.size();
    if (auto c = ta.compare(tb); c != 0) return c <=> 0;
    return std::strong_ordering::equal;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list begins with the other, the longer ranks higher: rc is below rc.1.
  return a.size() <=> b.size();
}

}  // namespace

std::string Version::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + fmt::format("{}", fmt::join(pre, "."));
  if (!build.empty()) out += "+" + fmt::format("{}", fmt::join(build, "."));
  return out;
}

orv::Result<Version> parse_version(std::string_view text) {
  Version v;
  std::string_view rest = text;
  // The build part goes first because its identifiers may hold dashes: 1.0.0+a-b has no
  // pre-release.
  auto plus = rest.find('+');
  if (plus != std::string_view::npos) {
    v.build = ORV_TRY(read_identifiers(rest.substr(plus + 1), text, false));
    rest = rest.substr(0, plus);
  }
  auto dash = rest.find('-');
  if (dash != std::string_view::npos) {
    v.pre = ORV_TRY(read_identifiers(rest.substr(dash + 1), text, true));
    rest = rest.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return orv::fail(orv::ErrorKind::InvalidData, "{} is not a semantic version", text);
    }
    *fields[i] = ORV_TRY(read_number(rest.substr(0, dot), text));
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Both lists are empty or both filled here; compared directly, an empty one would rank lowest
  // and put a release below its pre-releases.
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  return compare_lists(a.build, b.build);
}

}  // namespace orv_platform::update
