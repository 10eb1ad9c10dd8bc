#include <orv_zivu/export/pictures.hpp>

#include <cctype>
#include <string>

namespace orv_zivu::pictures {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// A scheme is a letter, then letters, digits, "+", "-" or ".", then ":".
bool has_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ':') return true;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool starts_with_lower(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<std::filesystem::path> picture_file_path(std::string_view address,
                                                       const std::optional<std::filesystem::path>& base) {
  if (starts_with_lower(address, "file://")) {
    std::string_view rest = address.substr(7);
    if (starts_with_lower(rest, "localhost")) rest.remove_prefix(9);
    return std::filesystem::path(percent_decoded(rest));
  }
  if (has_scheme(address)) return std::nullopt;
  std::filesystem::path path(percent_decoded(address));
  if (path.is_absolute()) return path;
  if (!base || path.empty()) return std::nullopt;
  return *base / path;
}

}  // namespace orv_zivu::pictures
