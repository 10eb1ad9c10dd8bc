// The application catalogue: 21 tables per language, English and Simplified Chinese, with the
// same key at every index. The texts are static data; the lists hold views of them.
#pragma once

#include <orv_tavu_component/i18n/catalog.hpp>

#include <cstddef>
#include <span>
#include <vector>

namespace orv_ui::i18n {

using Entry = orv_tavu_component::i18n::Entry;

inline constexpr std::size_t kTableCount = 21;

// Table `index` (0 to 20) of each language.
std::vector<Entry> english_table(std::size_t index);
std::vector<Entry> chinese_table(std::size_t index);

// The 21 tables of a language one after the other.
std::vector<Entry> english_catalogue();
std::vector<Entry> chinese_catalogue();

}  // namespace orv_ui::i18n
