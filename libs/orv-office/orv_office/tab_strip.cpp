#include <orv_office/tab_strip.hpp>

#include <orv/stop.hpp>

#include <charconv>

namespace orv_office {

std::string tab_element_id(TabId id) { return std::to_string(id); }

TabId parse_tab_id(std::string_view element_id) {
  std::string_view digits = element_id;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  TabId id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars takes no sign of its own, so a second "+" or a "-" fails here too.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) orv::stop("tab ids are numbers");
  return id;
}

}  // namespace orv_office
