// The text input's table. Tab is left unbound, so inside a focus scope it moves the focus.
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_tavu_component/actions.hpp>

namespace orv_tavu_component::keys {

// Builds the rows in the same way as the editor's table, with the action names taken from
// actions::input.
std::vector<orv_gui::KeyBindingRow> input_key_rows() {
  using namespace actions::input;
  // Shared by all rows but one, which names "OrvForm" instead.
  constexpr std::string_view in = "OrvInput";
  // The keystroke secondary-enter stands twice on purpose: the "OrvForm" row does not ask for an
  // "OrvInput" context, so Submit is also bound for the form itself. Plain enter sends Enter, and
  // a line break has its own keystroke, shift-enter.
  return {
      {"backspace", Backspace{}, in},
      {"delete", Delete{}, in},
      {word_key("{}-backspace"), DeleteWordLeft{}, in},
      {"left", Left{}, in},
      {"right", Right{}, in},
      {"up", Up{}, in},
      {"down", Down{}, in},
      {"shift-left", SelectLeft{}, in},
      {"shift-right", SelectRight{}, in},
      {"shift-up", SelectUp{}, in},
      {"shift-down", SelectDown{}, in},
      {word_key("{}-left"), WordLeft{}, in},
      {word_key("{}-right"), WordRight{}, in},
      {word_key("{}-shift-left"), SelectWordLeft{}, in},
      {word_key("{}-shift-right"), SelectWordRight{}, in},
      {"home", Home{}, in},
      {"end", End{}, in},
      {"shift-home", SelectHome{}, in},
      {"shift-end", SelectEnd{}, in},
      {"secondary-a", SelectAll{}, in},
      {"secondary-c", Copy{}, in},
      {"secondary-x", Cut{}, in},
      {"secondary-z", Undo{}, in},
      {"secondary-shift-z", Redo{}, in},
      {"enter", Enter{}, in},
      {"shift-enter", Newline{}, in},
      {"secondary-enter", Submit{}, in},
      {"secondary-enter", Submit{}, "OrvForm"},
      {"secondary-v", Paste{}, in},
      {"ctrl-y", Redo{}, in},
  };
}

}  // namespace orv_tavu_component::keys
