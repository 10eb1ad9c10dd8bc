// Filling a text field from code: the value as if typed whole (filtered, the caret at the end, the
// change announced), and the hint shown while the field is empty.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/runtime.hpp>

#include <string>

namespace orv_ui::settings_window {

void set_text_input_value(const orv_gui::Entity<orv_tavu_component::forms::text::TextInput>& field, std::string value,
                          orv_gui::App& cx);
void set_text_input_hint(const orv_gui::Entity<orv_tavu_component::forms::text::TextInput>& field, std::string hint,
                         orv_gui::App& cx);

}  // namespace orv_ui::settings_window
