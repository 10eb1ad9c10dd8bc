// The components' own lookup: the installed catalogue of the current locale first, then the
// library's built-in texts, so a component speaks even when the application adds nothing.
#pragma once

#include <orv_tavu_component/i18n/catalog.hpp>

#include <orv_gui/runtime.hpp>

namespace orv_tavu_component::i18n {

// Stops the program only when the built-in texts lack the key too, or a placeholder has no
// argument ("{key}: {reason}").
SharedText tr(const orv_gui::App& cx, std::string_view key, Args args = {});
inline SharedText tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<Arg> args) {
  return tr(cx, key, Args(args.begin(), args.size()));
}

}  // namespace orv_tavu_component::i18n
