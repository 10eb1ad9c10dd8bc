// The component library's actions: unit actions without data, one type per name, in six
// families. Values of one type are all equal; the data a key map or a dispatch by name passes is
// dropped unread. `register_actions` announces every type to the framework's registry.
#pragma once

#include <orv_gui/input/action.hpp>

#include <span>
#include <string_view>

// X-lists of every family, so the types, the registration and the name lists come from one place.
#define ORV_KIT_FOCUS_ACTIONS(X) X(FocusNext) X(FocusPrev)

#define ORV_KIT_INPUT_ACTIONS(X)                                                                    \
  X(Backspace) X(Copy) X(Cut) X(Delete) X(DeleteWordLeft) X(Down) X(End) X(Enter) X(Home) X(Left)  \
  X(Newline) X(Paste) X(Redo) X(Right) X(SelectAll) X(SelectDown) X(SelectEnd) X(SelectHome)       \
  X(SelectLeft) X(SelectRight) X(SelectUp) X(SelectWordLeft) X(SelectWordRight)                    \
  X(ShowCharacterPalette) X(Submit) X(Undo) X(Up) X(WordLeft) X(WordRight)

#define ORV_KIT_EDITOR_ACTIONS(X)                                                                  \
  X(AddCursorAbove) X(AddCursorBelow) X(Backspace) X(Copy) X(Cut) X(Delete) X(DeleteLineLeft)     \
  X(DeleteWordLeft) X(DocumentEnd) X(DocumentStart) X(Down) X(Fold) X(Indent) X(Left) X(LineEnd) \
  X(LineStart) X(Newline) X(Outdent) X(PageDown) X(PageUp) X(Paste) X(Redo) X(Right) X(SelectAll) \
  X(SelectDocumentEnd) X(SelectDocumentStart) X(SelectDown) X(SelectLeft) X(SelectLineEnd)        \
  X(SelectLineStart) X(SelectNext) X(SelectRight) X(SelectUp) X(SelectWordLeft) X(SelectWordRight) \
  X(SingleCursor) X(ToggleComment) X(Undo) X(Unfold) X(Up) X(WordLeft) X(WordRight)

#define ORV_KIT_MARKDOWN_ACTIONS(X) X(Undo) X(Redo) X(Paste) X(Indent) X(Outdent)

#define ORV_KIT_RICH_TEXT_ACTIONS(X) X(EditLink) X(ToggleBold) X(ToggleItalic)

#define ORV_KIT_TERMINAL_ACTIONS(X) \
  X(Clear) X(Copy) X(Find) X(PageDown) X(PageUp) X(Paste) X(SendBackTab) X(SendTab)

namespace orv_tavu_component::actions {

#define ORV_KIT_DECLARE(ns, Name) ORV_GUI_ACTION(Name, #ns "::" #Name);

// Focus traversal, handled by focus scopes.
namespace focus {
#define ORV_KIT_X(Name) ORV_KIT_DECLARE(orv, Name)
ORV_KIT_FOCUS_ACTIONS(ORV_KIT_X)
#undef ORV_KIT_X
}  // namespace focus

// The text input's commands.
namespace input {
#define ORV_KIT_X(Name) ORV_KIT_DECLARE(orv_input, Name)
ORV_KIT_INPUT_ACTIONS(ORV_KIT_X)
#undef ORV_KIT_X
}  // namespace input

// The code editor's commands.
namespace editor {
#define ORV_KIT_X(Name) ORV_KIT_DECLARE(orv_editor, Name)
ORV_KIT_EDITOR_ACTIONS(ORV_KIT_X)
#undef ORV_KIT_X
}  // namespace editor

// The Markdown document's commands.
namespace markdown_document {
#define ORV_KIT_X(Name) ORV_KIT_DECLARE(markdown_document, Name)
ORV_KIT_MARKDOWN_ACTIONS(ORV_KIT_X)
#undef ORV_KIT_X
}  // namespace markdown_document

// Rich text and the terminal: no element of this system declares their contexts, but their
// tables are bound and their names can be dispatched.
namespace rich_text {
#define ORV_KIT_X(Name) ORV_KIT_DECLARE(orv_rich_text, Name)
ORV_KIT_RICH_TEXT_ACTIONS(ORV_KIT_X)
#undef ORV_KIT_X
}  // namespace rich_text

namespace terminal {
#define ORV_KIT_X(Name) ORV_KIT_DECLARE(orv_terminal, Name)
ORV_KIT_TERMINAL_ACTIONS(ORV_KIT_X)
#undef ORV_KIT_X
}  // namespace terminal

#undef ORV_KIT_DECLARE

// One family: its namespace and the full names of its members, in declaration order.
struct ActionFamily {
  std::string_view ns;
  std::span<const std::string_view> names;
};

// The six families: orv, orv_input, orv_editor, markdown_document, orv_rich_text, orv_terminal.
std::span<const ActionFamily> action_families();

// Adds every action type of the library to the process's registry. Static registrars would be
// dropped by the linker from a static library, so the library entry calls this; a second call
// changes nothing.
void register_actions();

}  // namespace orv_tavu_component::actions
