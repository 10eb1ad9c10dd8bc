// `TextInputElement`: the custom element inside a field's box. It measures the field, shapes and
// wraps its drawn text, keeps the caret in view by scrolling, paints highlight backgrounds, the
// selection, the text, the marked-text underline and the caret, and leaves its layout in the field
// for hit testing, vertical movement and the input method.
//
// Fields shape with their own text system (the platform's, made on first use); a test can hand
// in another with `install_field_text_system`.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/text/text.hpp>

#include <memory>

namespace orv_tavu_component::forms::text {

orv_gui::AnyElement text_input_element(orv_gui::Entity<TextInput> field);

// The text system and its caches that fields shape with; none when the platform has none (the
// failure is logged once).
orv_gui::TextLayouts* field_text_layouts(orv_gui::App& cx);
void install_field_text_system(orv_gui::App& cx, std::shared_ptr<orv_gui::TextSystem> system);

// The clipboard fields copy to and paste from: the platform's unless one was installed.
orv_gui::ClipboardBackend& field_clipboard(orv_gui::App& cx);
void install_field_clipboard(orv_gui::App& cx, std::shared_ptr<orv_gui::ClipboardBackend> backend);

}  // namespace orv_tavu_component::forms::text
