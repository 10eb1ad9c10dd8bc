/*
 * Turns environment variables and the home folder into two answers: a locale tag and the desktop's
 * theme folder. No state is kept between calls, so a changed environment shows on the next one.
 */
#include <orv_platform/env.hpp>

#include <orv_platform/storage.hpp>

#include <cstdlib>
#include <system_error>

namespace orv_platform {

std::string read_locale() {
  if (auto forced = env_var_text("ORV_LOCALE")) return *forced;
  std::optional<std::string> value;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = env_var_text(name);
    if (value && !value->empty()) break;
    value.reset();
  }
  if (!value) return "en";
  // "zh_CN.UTF-8" is cut at the dot to "zh_CN", and the loop below makes it "zh-CN"; without a dot
  // or "@" the search gives npos and the whole value stays.
  std::string locale = value->substr(0, value->find_first_of(".@"));
  for (char& c : locale) {
    if (c == '_') c = '-';
  }
  if (locale == "C" || locale == "POSIX") return "en";
  return locale;
}

std::optional<std::filesystem::path> omarchy_folder() {
  auto home = home_folder();
  if (!home) return std::nullopt;
  if (const char* dir = std::getenv("ORV_OMARCHY_DIR")) return std::filesystem::path(dir);
  std::filesystem::path current = *home / ".local" / "state" / "omarchy" / "current";
  std::error_code ec;
  if (std::filesystem::is_directory(current, ec)) return current;
  return std::nullopt;
}

}  // namespace orv_platform
