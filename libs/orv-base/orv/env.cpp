/*
 * Reads environment variables through getenv; env_flag builds on env_var_text, so both see the
 * same repaired text.
 */
#include <orv/env.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <cstdlib>

namespace orv {

std::optional<std::string> env_var_text(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return lossy_utf8(value);
}

std::optional<bool> env_flag(std::string_view name) {
  auto value = env_var_text(name);
  if (!value) return std::nullopt;
  if (*value == "0") return false;
  if (*value == "1") return true;
  log_warn("orv_platform::env", "env: {}={} is not 0 or 1, ignored", name, *value);
  return std::nullopt;
}

}  // namespace orv
