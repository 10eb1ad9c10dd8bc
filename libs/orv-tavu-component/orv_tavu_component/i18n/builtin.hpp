// The component library's built-in texts in English and Simplified Chinese.
#pragma once

#include <orv_tavu_component/i18n/catalog.hpp>

#include <span>
#include <string_view>

namespace orv_tavu_component::i18n {

// The Chinese table for exactly "zh-CN", the English one for any other tag, then English again;
// a key neither holds stops the program with "no builtin message {key}".
std::string_view builtin_text(std::string_view tag, std::string_view key);

std::span<const Entry> builtin_english();
std::span<const Entry> builtin_chinese();

}  // namespace orv_tavu_component::i18n
