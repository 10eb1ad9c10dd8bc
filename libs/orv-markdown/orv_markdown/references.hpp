// The HTML named character reference table.
#pragma once

#include <optional>
#include <string_view>

namespace orv_markdown {

// The text of a named reference, the name given without "&" and ";" ("amp" gives "&").
std::optional<std::string_view> named_reference(std::string_view name);
// Whether the name may stand without its ";" (the legacy names: "amp", "not", "copy" ...).
bool is_legacy_reference_name(std::string_view name);
// The longest name of the table, in bytes.
inline constexpr size_t kLongestReferenceName = 32;

}  // namespace orv_markdown
