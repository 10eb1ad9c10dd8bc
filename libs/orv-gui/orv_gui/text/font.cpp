#include <orv_gui/text/font.hpp>

#include <array>
#include <cctype>
#include <utility>

namespace orv_gui {

namespace {

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

FamilyWeight split_weight_suffix(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, uint16_t>, 13> words{{
      {"Thin", 100}, {"ExtraLight", 200}, {"UltraLight", 200}, {"Light", 300}, {"Medium", 500},
      {"SemiBold", 600}, {"DemiBold", 600}, {"Semi Bold", 600}, {"Bold", 700}, {"ExtraBold", 800},
      {"UltraBold", 800}, {"Black", 900}, {"Heavy", 900},
  }};
  for (auto [word, weight] : words) {
    if (name.size() <= word.size() + 1) continue;
    std::string_view tail = name.substr(name.size() - word.size());
    if (name[name.size() - word.size() - 1] != ' ' || !same_word(tail, word)) continue;
    std::string_view family = name.substr(0, name.size() - word.size() - 1);
    while (!family.empty() && family.back() == ' ') family.remove_suffix(1);
    if (family.empty()) break;
    return {std::string(family), weight};
  }
  return {std::string(name), 0};
}

}  // namespace orv_gui
