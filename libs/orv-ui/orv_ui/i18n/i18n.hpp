// The user-interface language, chosen once per start, and the application's text lookup.
#pragma once

#include <orv_tavu_component/i18n/catalog.hpp>

#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv_ui::i18n {

using orv_tavu_component::i18n::Arg;
using orv_tavu_component::i18n::Args;
using orv_tavu_component::i18n::SharedText;

// The text of a language setting code: 0 "system", 1 "en-US", 2 "zh-CN".
std::string_view language_text(std::uint8_t code);

// "zh-CN" for any text starting with "zh" in any case, "en-US" for everything else.
std::string_view normalize_locale(std::string_view locale);

struct LocaleChoice {
  std::string locale;  // the locale text as read
  std::string_view tag;
};
// ORV_LOCALE first, then the language setting, then the system locale.
LocaleChoice choose_locale(std::uint8_t language);

// Chooses the language for the setting in force, logs the choice and installs the catalogue.
void i18n_init(orv_gui::App& cx, std::uint8_t language);

// Installs the holder for `tag` with both catalogues as the application global.
void install_catalogue(std::string_view tag, orv_gui::App& cx);

// The text of `key` in the current language with its placeholders filled; a missing key or
// argument stops the program.
SharedText text(const orv_gui::App& cx, std::string_view key, Args args = {});
inline SharedText text(const orv_gui::App& cx, std::string_view key, std::initializer_list<Arg> args) {
  return text(cx, key, Args(args.begin(), args.size()));
}

}  // namespace orv_ui::i18n
