// Whether the running program was installed by a package manager. Kept apart from the download
// code so that the start-up, which asks this, does not link the HTTP client.
#include <orv_platform/update/download.hpp>

#include <algorithm>

namespace orv_platform::update {

bool package_managed_path(const fs::path& exe) {
  for (const char* prefix : {"/usr", "/opt", "/app", "/snap", "/nix/store"}) {
    fs::path p(prefix);
    auto [end, at] = std::mismatch(p.begin(), p.end(), exe.begin(), exe.end());
    if (end == p.end()) return true;
  }
  return false;
}

orv::Result<bool> package_managed_install() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value()).context("cannot find the running executable"));
  return package_managed_path(exe);
}

}  // namespace orv_platform::update
