/*
 * Keeps the table of known locales and finds a record by comparing whole tags, case included.
 */
#include <orv_tavu_component/i18n/locale.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <array>

namespace orv_tavu_component::i18n {
namespace {

// Fields follow the order of Locale, grouping separator first: de-DE writes 1.234,5.
constexpr std::array<Locale, 7> kLocales{{
    {",", ".", "en-US", "English (US)", "%-m/%-d/%y", false},
    {",", ".", "en-GB", "English (UK)", "%d/%m/%Y", false},
    {".", ",", "de-DE", "Deutsch", "%d.%m.%y", false},
    {"\u202F", ",", "fr-FR", "Français", "%d/%m/%Y", false},
    {",", ".", "ja-JP", "日本語", "%Y/%m/%d", false},
    {",", ".", "zh-CN", "中文", "%Y/%-m/%-d", false},
    {",", ".", "he-IL", "עברית", "%-d.%-m.%Y", true},
}};

}  // namespace

Locale locale_for_tag(std::string_view tag) {
  // The tags in the table are all five bytes long, so other lengths skip the comparisons.
  if (tag.size() == 5) {
    for (const Locale& l : kLocales) {
      if (l.tag == tag) return l;
    }
  }
  orv::stop(fmt::format("no locale {}", tag));
}

}  // namespace orv_tavu_component::i18n
