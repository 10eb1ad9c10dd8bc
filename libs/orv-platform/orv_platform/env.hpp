// Environment facts: variables as text and as 0/1 switches, the user's locale, and the Omarchy
// desktop's theme folder.
#pragma once

#include <orv/env.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace orv_platform {

using orv::env_flag;
using orv::env_var_text;

// ORV_LOCALE unchanged, else the first non-empty of LC_ALL, LC_MESSAGES, LANG as "zh-CN";
// "en" for none, C and POSIX.
std::string read_locale();
// ORV_OMARCHY_DIR, else ~/.local/state/omarchy/current when that is a folder; nothing without a
// home folder.
std::optional<std::filesystem::path> omarchy_folder();

}  // namespace orv_platform
