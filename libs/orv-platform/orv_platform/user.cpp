/*
 * Finds the name a user signs with: the full name in the password entry of the real user id, or
 * the USER variable when that name comes out empty. A failed lookup or a missing entry is returned
 * as an error and does not reach the fallback.
 */
#include <orv_platform/user.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>
#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace orv_platform {

std::string full_name_of(std::string_view comment_field) {
  std::string text = orv::lossy_utf8(comment_field);
  return std::string(orv::trim_white_space(std::string_view(text).substr(0, text.find(','))));
}

orv::Result<std::string> user_display_name() {
  // The entry's strings point into this buffer, so it must live until the name has been copied
  // out.
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0) return orv::fail_errno(rc);
  // getpwuid_r returns 0 with a null result when no entry matches, so rc alone does not tell.
  if (!found) return orv::fail(orv::ErrorKind::NotFound, "no password entry for user {}", ::getuid());
  std::string name = full_name_of(found->pw_gecos ? found->pw_gecos : "");
  if (!name.empty()) return name;
  orv::log_info("orv_platform::user", "user: no full name; the login name signs");
  const char* user = std::getenv("USER");
  if (!user) return orv::fail(orv::ErrorKind::Other, "no {}: {}", "USER", "environment variable not found");
  if (!orv::is_valid_utf8(user)) return orv::fail(orv::ErrorKind::Other, "no {}: {}", "USER", "environment variable was not valid unicode");
  return std::string(user);
}

}  // namespace orv_platform
