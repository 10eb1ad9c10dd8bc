#include <orv_ui/settings_window/text_fields.hpp>

namespace orv_ui::settings_window {

using orv_tavu_component::forms::text::TextInput;

void set_text_input_value(const orv_gui::Entity<TextInput>& field, std::string value, orv_gui::App& cx) {
  // The field's own setter filters, ends any composition, puts the caret at the end and emits the
  // change a typed edit emits.
  field.update(cx, [&](TextInput& input, orv_gui::Context<TextInput>& c) { input.set_text(value, c); });
}

void set_text_input_hint(const orv_gui::Entity<TextInput>& field, std::string hint, orv_gui::App& cx) {
  field.update(cx, [&](TextInput& input, orv_gui::Context<TextInput>& c) {
    input.placeholder = std::move(hint);
    c.notify();
  });
}

}  // namespace orv_ui::settings_window
