/*
 * Finds a component's text, fills it and marks its direction, taking the locale from the global
 * I18n when one is set.
 */
#include <orv_tavu_component/i18n/tr.hpp>

#include <orv_tavu_component/i18n/builtin.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::i18n {

SharedText tr(const orv_gui::App& cx, std::string_view key, Args args) {
  std::string_view text;
  // Without a holder this stays in force, so `finish_text` adds no mark.
  Locale locale = locale_for_tag("en-US");
  if (const I18n* holder = cx.try_global<I18n>()) {
    locale = holder->locale();
    // Separate from `text`, so an empty text in the catalogue still counts as found.
    bool found = false;
    if (const Catalog* cat = holder->current_catalog()) {
      auto it = cat->texts.find(key);
      if (it != cat->texts.end()) {
        text = it->second;
        found = true;
      }
    }
    if (!found) text = builtin_text(locale.tag, key);
  } else {
    text = builtin_text("en-US", key);
  }
  auto filled = fill_placeholders(text, args);
  if (!filled) orv::stop(fmt::format("{}: {}", key, filled.error()));
  return finish_text(locale, std::move(*filled));
}

}  // namespace orv_tavu_component::i18n
