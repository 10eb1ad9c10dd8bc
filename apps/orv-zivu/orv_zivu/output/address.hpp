// Addresses in written pages: which link schemes a page may carry, the scheme of an address, and
// the percent-decoding of local picture paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv_zivu::output {

// The text before the first ":" when it is at least two letters, digits, "+", "-" or "." long;
// none otherwise (a drive letter, no colon, other characters).
std::optional<std::string_view> address_scheme(std::string_view address);

// Whether a page may link to the address: no scheme, or http, https or mailto in any case, after
// the address is trimmed of control characters and spaces and cleared of tabs and line breaks.
bool link_address_allowed(std::string_view address);

// Every "%" with two hex digits becomes that byte; the input stands when the result is not UTF-8.
std::string percent_decode(std::string_view text);

// escape_html, then each double quote as "&quot;": a value that sits inside a quoted attribute.
std::string escape_attribute(std::string_view text);

}  // namespace orv_zivu::output
