// The code editor's table. Home and end stay in the line; only ctrl-home and ctrl-end reach the
// document's ends. Tab indents: OrvEditor lies nearer the focus than an enclosing OrvFocus.
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_tavu_component/actions.hpp>

namespace orv_tavu_component::keys {

// Builds the rows afresh on each call. The short action names are looked up through
// actions::editor inside this function only, so other tables can use names such as Undo and Copy
// for their own actions.
std::vector<orv_gui::KeyBindingRow> editor_key_rows() {
  using namespace actions::editor;
  // A view of a literal, so the context name lasts as long as the program, however long the rows
  // are kept.
  constexpr std::string_view ed = "OrvEditor";
  // Rows made with `word_key` follow `word_motion_modifier`: "{}-left" becomes "ctrl-left". Those
  // that spell out ctrl, such as ctrl-home, would stay as they are if that constant changed. Some
  // actions have two keystrokes, as with Redo on secondary-shift-z and ctrl-y, so a change to one
  // must consider the other.
  return {
      {"left", Left{}, ed},
      {"right", Right{}, ed},
      {"up", Up{}, ed},
      {"down", Down{}, ed},
      {"shift-left", SelectLeft{}, ed},
      {"shift-right", SelectRight{}, ed},
      {"shift-up", SelectUp{}, ed},
      {"shift-down", SelectDown{}, ed},
      {word_key("{}-left"), WordLeft{}, ed},
      {word_key("{}-right"), WordRight{}, ed},
      {word_key("{}-shift-left"), SelectWordLeft{}, ed},
      {word_key("{}-shift-right"), SelectWordRight{}, ed},
      {"home", LineStart{}, ed},
      {"end", LineEnd{}, ed},
      {"shift-home", SelectLineStart{}, ed},
      {"shift-end", SelectLineEnd{}, ed},
      {"pageup", PageUp{}, ed},
      {"pagedown", PageDown{}, ed},
      {"backspace", Backspace{}, ed},
      {"shift-backspace", Backspace{}, ed},
      {"delete", Delete{}, ed},
      {word_key("{}-backspace"), DeleteWordLeft{}, ed},
      {"enter", Newline{}, ed},
      {"tab", Indent{}, ed},
      {"shift-tab", Outdent{}, ed},
      {"secondary-z", Undo{}, ed},
      {"secondary-shift-z", Redo{}, ed},
      {"secondary-a", SelectAll{}, ed},
      {"secondary-c", Copy{}, ed},
      {"secondary-x", Cut{}, ed},
      {"secondary-d", SelectNext{}, ed},
      {"escape", SingleCursor{}, ed},
      {"secondary-/", ToggleComment{}, ed},
      {"secondary-alt-[", Fold{}, ed},
      {"secondary-alt-]", Unfold{}, ed},
      {"secondary-v", Paste{}, ed},
      {"ctrl-home", DocumentStart{}, ed},
      {"ctrl-end", DocumentEnd{}, ed},
      {"ctrl-shift-home", SelectDocumentStart{}, ed},
      {"ctrl-shift-end", SelectDocumentEnd{}, ed},
      {"ctrl-alt-up", AddCursorAbove{}, ed},
      {"ctrl-alt-down", AddCursorBelow{}, ed},
      {"ctrl-y", Redo{}, ed},
  };
}

}  // namespace orv_tavu_component::keys
