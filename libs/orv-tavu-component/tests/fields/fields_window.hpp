// The kit's test window with one text field entity for the framed fields to draw.
#pragma once

#include "../controls/controls_window.hpp"

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <string>

namespace orv_tavu_component::forms::field_test {

// Gives the framed-field tests one live text field in the kit's window, made after the input keys
// are bound. SetUp shows nothing, so a test calls show with its own control around the field
// before it looks anything up. The helpers that change the field or send input redraw afterwards,
// so the next lookup sees their effect.
struct FieldsWindow : testing::ControlsWindow {
  orv_gui::Entity<text::TextInput> field;

  void SetUp() override {
    ControlsWindow::SetUp();
    keys::bind_input_keys(cx.app());
    field = cx.app().new_entity<text::TextInput>([&](orv_gui::Context<text::TextInput>& c) { return text::TextInput(*window, c); });
  }
  void edit(std::function<void(text::TextInput&, orv_gui::Context<text::TextInput>&)> f) {
    field.update(cx.app(), f);
    draw_now();
  }
  void set_text(std::string t) {
    edit([t](text::TextInput& in, orv_gui::Context<text::TextInput>& c) { in.set_text(t, c); });
  }
  const std::string& text() { return field.read(cx.app()).text(); }
  bool field_focused() { return window->input().is_focused(field.read(cx.app()).focus_handle()); }
  // Builds the id from the field's entity id, as the controls do for their parts, so it finds the
  // parts belonging to this field.
  std::string scoped(std::string name) { return orv_gui::ElementId::scoped(field.entity_id(), std::move(name)).debug(); }
  bool shown(std::string_view id) { return frame().find(id) != nullptr; }
  void click(std::string_view id) {
    ASSERT_TRUE(input->click(std::string(id)));
    draw_now();
  }
  void type(std::string_view t) {
    input->type_text(t);
    draw_now();
  }
  const theme::Palette& palette() { return theme::Theme::global(cx.app()).colors.palette; }
};

}  // namespace orv_tavu_component::forms::field_test
