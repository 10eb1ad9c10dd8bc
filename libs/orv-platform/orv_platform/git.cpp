#include <orv_platform/git.hpp>

#include <string>

#include <sys/stat.h>

namespace orv_platform {
namespace {

// A textual join: one separator between the parts unless the first is empty or ends in one.
std::string join(const std::string& a, std::string_view b) {
  if (a.empty() || a.back() == '/') return a + std::string(b);
  return a + "/" + std::string(b);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::filesystem::path> git_beside(std::filesystem::path folder) {
  for (std::string_view place : {"git", "../Resources/git"}) {
    std::string candidate = join(join(folder.string(), place), "bin/git");
    if (is_regular_file(candidate)) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> git_beside_program(std::filesystem::path candidate) {
  std::string p = candidate.string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();  // a trailing separator is no component
  if (p.empty() || p == "/") return std::nullopt;
  size_t slash = p.rfind('/');
  std::string parent;
  if (slash == std::string::npos) parent = "";
  else if (slash == 0) parent = "/";
  else parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return git_beside(parent);
}

}  // namespace orv_platform
