// Character helpers of the display builders: UTF-8 stepping and the white-space classes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orv_tavu_component::documents::tree::chars {

// The character at text[i] and its byte length; a broken sequence reads as U+FFFD of one byte.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t i);
// The start of the character that ends just before text[end].
size_t previous_start(std::string_view text, size_t end);
// Unicode White_Space.
bool is_unicode_space(char32_t c);
// Tab, line feed, form feed, carriage return, space.
inline bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace orv_tavu_component::documents::tree::chars
