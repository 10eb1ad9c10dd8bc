/*
 * Checks a typed file name and builds the path it renames to, without touching the disk. The name
 * is judged trimmed, but the check does not hand the trimmed name back, so the caller has to pass
 * trim_name's result to renamed_path.
 */
#include <orv_zivu/features/rename.hpp>

#include <cctype>

namespace orv_zivu::features {

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The cast matters: tolower is undefined for negative values, which bytes of non-ASCII letters
  // can be where char is signed.
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  return true;
}
}  // namespace

std::string_view rename_formats() { return "md, .markdown"; }

std::string_view trim_name(std::string_view name) {
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return name;
}

std::optional<std::string_view> check_rename_name(std::string_view name) {
  name = trim_name(name);
  // The length 3 is given because the set starts with NUL; without it the view would end there and
  // be empty.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("\0/\\", 3)) != std::string_view::npos)
    return "zivu.rename.bad";
  size_t dot = name.rfind('.');
  // A name whose only dot leads it (".md") is hidden, not extended.
  if (dot == std::string_view::npos || dot == 0) return "zivu.rename.format";
  // "notes.v2.MD" gives "MD" and passes, while "notes." gives an empty extension and is refused.
  std::string_view extension = name.substr(dot + 1);
  if (!equal_folded(extension, "md") && !equal_folded(extension, "markdown")) return "zivu.rename.format";
  return std::nullopt;
}

std::filesystem::path renamed_path(const std::filesystem::path& old_path, std::string_view name) {
  return old_path.parent_path() / std::filesystem::path(std::string(name));
}

}  // namespace orv_zivu::features
