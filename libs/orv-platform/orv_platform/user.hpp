// The name with which the user signs: the full name of the password database, else USER.
#pragma once

#include <orv/result.hpp>

#include <string>

namespace orv_platform {

orv::Result<std::string> user_display_name();

// The full-name field as the password database holds it: the part before the first ",",
// trimmed; empty when it names nobody.
std::string full_name_of(std::string_view comment_field);

}  // namespace orv_platform
