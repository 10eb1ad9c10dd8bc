// The seven locales the component library knows, and their lookup by exact tag.
#pragma once

#include <string_view>

namespace orv_tavu_component::i18n {

struct Locale {
  std::string_view grouping_separator;
  std::string_view decimal_separator;
  std::string_view tag;  // "en-US": two lower-case letters, "-", two upper-case letters
  std::string_view native_name;
  std::string_view date_pattern;  // %d %m, %-d %-m without a leading zero, %y %Y
  bool right_to_left = false;
};

// The record of exactly that tag; any other text stops the program with "no locale {tag}".
Locale locale_for_tag(std::string_view tag);

}  // namespace orv_tavu_component::i18n
