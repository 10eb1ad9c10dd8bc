// Which addresses from a document may be handed to the desktop to open.
#pragma once

#include <string_view>

namespace orv {

// Only web and mail links: "https://", "http://" or "mailto:" in any ASCII letter case.
bool is_allowed_link(std::string_view link);

}  // namespace orv
