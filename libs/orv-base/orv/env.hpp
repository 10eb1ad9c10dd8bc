// Reading the environment: a variable as text (invalid UTF-8 replaced) and the "0"/"1" switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The value, not trimmed, or nothing when unset.
std::optional<std::string> env_var_text(std::string_view name);
// Exactly "0" is false and "1" true; anything else is warned about and gives nothing.
std::optional<bool> env_flag(std::string_view name);

}  // namespace orv
