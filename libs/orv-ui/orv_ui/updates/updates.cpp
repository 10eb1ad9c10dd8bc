#include <orv_ui/updates/updates.hpp>

#include <orv_ui/not_built.hpp>

#include <orv_platform/update/download.hpp>

#include <orv/log.hpp>

#include <system_error>

namespace orv_ui::updates {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = "orv_ui::updates";
}

std::optional<fs::path> bundle_of(const fs::path& exe) {
  for (fs::path p = exe; !p.empty(); p = p.parent_path()) {
    std::string name = p.filename().string();
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "app") return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

void init_updates(orv_platform::AppId, orv_gui::App&) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    orv::log_warn(kTarget, "update: the running app is not found: {}", orv::errno_text(ec.value()));
    return;
  }
  if (!bundle_of(exe)) {
    orv::log_info(kTarget, "update: a dev build; no check");
    return;
  }
  auto managed = orv_platform::update::package_managed_install();
  if (!managed) {
    orv::log_warn(kTarget, "update: {}", managed.error().text());
    return;
  }
  if (*managed) {
    orv::log_info(kTarget, "update: the package manager updates this app");
    return;
  }
  not_built("the Updates entity");
}

}  // namespace orv_ui::updates
