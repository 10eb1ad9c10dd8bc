/*
 * Settles on en-US or zh-CN from ORV_LOCALE, the language setting or the system locale, then
 * stores one I18n holding both catalogues as an application global. text reads that global, so
 * install_catalogue has to run before the first lookup.
 */
#include <orv_ui/i18n/i18n.hpp>

#include <orv_ui/i18n/catalogue.hpp>

#include <orv_platform/env.hpp>

#include <orv/log.hpp>

namespace orv_ui::i18n {

using orv_tavu_component::i18n::I18n;

std::string_view language_text(std::uint8_t code) {
  switch (code) {
    case 1: return "en-US";
    case 2: return "zh-CN";
    default: return "system";
  }
}

std::string_view normalize_locale(std::string_view locale) {
  // Guards the two index reads below: an empty locale or a lone "z" gives en-US, while
  // "zh_TW.UTF-8" passes and gives zh-CN.
  if (locale.size() < 2) return "en-US";
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(locale[0]) == 'z' && lower(locale[1]) == 'h' ? "zh-CN" : "en-US";
}

LocaleChoice choose_locale(std::uint8_t language) {
  std::string locale;
  if (language != 0 && !orv_platform::env_var_text("ORV_LOCALE")) {
    locale = std::string(language_text(language));
  } else {
    locale = orv_platform::read_locale();
  }
  std::string_view tag = normalize_locale(locale);
  // tag views a string literal rather than locale, so it stays valid after the move.
  return {std::move(locale), tag};
}

void i18n_init(orv_gui::App& cx, std::uint8_t language) {
  LocaleChoice choice = choose_locale(language);
  orv::log_info("orv_ui::i18n", "i18n: locale {} -> {}", choice.locale, choice.tag);
  install_catalogue(choice.tag, cx);
}

void install_catalogue(std::string_view tag, orv_gui::App& cx) {
  std::vector<Entry> english = english_catalogue();
  std::vector<Entry> chinese = chinese_catalogue();
  cx.set_global(I18n(tag).with_catalog("en-US", english).with_catalog("zh-CN", chinese));
}

SharedText text(const orv_gui::App& cx, std::string_view key, Args args) {
  return cx.global<I18n>().text(key, args);
}

}  // namespace orv_ui::i18n
