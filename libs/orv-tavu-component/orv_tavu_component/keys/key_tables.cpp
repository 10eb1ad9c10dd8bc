/*
 * Makes the smaller key tables and the word-wise keystroke texts, and hands every table to the key
 * map. Each bind function builds its rows and passes them on at once; nothing is kept here but the
 * texts made by `word_key`.
 */
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_tavu_component/actions.hpp>

#include <orv_gui/input/dispatch.hpp>


#include <fmt/core.h>

#include <map>

namespace orv_tavu_component::keys {

// Fills a template once and returns the stored text afterwards: "{}-left" gives "ctrl-left". No
// lock is taken, so calls must not overlap between threads.
std::string_view word_key(std::string_view templ) {
  // Few templates exist; node-based storage keeps every text where it was made.
  static std::map<std::string, std::string, std::less<>> made;
  // `std::less<>` lets the map compare a view directly, without building a string for the lookup.
  auto it = made.find(templ);
  if (it == made.end())
    it = made.emplace(std::string(templ), fmt::format(fmt::runtime(templ), word_motion_modifier)).first;
  return it->second;
}

std::vector<orv_gui::KeyBindingRow> focus_key_rows() {
  using namespace actions::focus;
  // The f6 pair still has a binding where an inner context takes tab, as the editor and terminal
  // tables do.
  return {
      {"tab", FocusNext{}, "OrvFocus"},
      {"shift-tab", FocusPrev{}, "OrvFocus"},
      {"f6", FocusNext{}, "OrvFocus"},
      {"shift-f6", FocusPrev{}, "OrvFocus"},
  };
}

std::vector<orv_gui::KeyBindingRow> terminal_key_rows() {
  using namespace actions::terminal;
  // Copy and paste need shift here, which leaves plain ctrl-c and ctrl-v unbound by this table.
  return {
      {"tab", SendTab{}, "OrvTerminal"},
      {"shift-tab", SendBackTab{}, "OrvTerminal"},
      {"ctrl-shift-c", Copy{}, "OrvTerminal"},
      {"ctrl-shift-v", Paste{}, "OrvTerminal"},
      {"ctrl-shift-k", Clear{}, "OrvTerminal"},
      {"shift-pageup", PageUp{}, "OrvTerminal"},
      {"shift-pagedown", PageDown{}, "OrvTerminal"},
      {"ctrl-shift-f", Find{}, "OrvTerminal"},
  };
}

std::vector<orv_gui::KeyBindingRow> rich_text_key_rows() {
  using namespace actions::rich_text;
  return {
      {"secondary-b", ToggleBold{}, "OrvRichText"},
      {"secondary-i", ToggleItalic{}, "OrvRichText"},
      {"secondary-k", EditLink{}, "OrvRichText"},
  };
}

std::vector<orv_gui::KeyBindingRow> markdown_document_key_rows() {
  using namespace actions::markdown_document;
  // Tab indents only in an input inside the document; the input's own table leaves it unbound.
  return {
      {"secondary-z", Undo{}, "MarkdownDocument"},
      {"secondary-shift-z", Redo{}, "MarkdownDocument"},
      {"secondary-v", Paste{}, "MarkdownDocument"},
      {"tab", Indent{}, "MarkdownDocument > OrvInput"},
      {"shift-tab", Outdent{}, "MarkdownDocument > OrvInput"},
      {"ctrl-y", Redo{}, "MarkdownDocument"},
  };
}

void bind_focus_keys(orv_gui::App& cx) { orv_gui::bind_keys(cx, focus_key_rows()); }
void bind_input_keys(orv_gui::App& cx) { orv_gui::bind_keys(cx, input_key_rows()); }
void bind_editor_keys(orv_gui::App& cx) { orv_gui::bind_keys(cx, editor_key_rows()); }
void bind_terminal_keys(orv_gui::App& cx) { orv_gui::bind_keys(cx, terminal_key_rows()); }
void bind_rich_text_keys(orv_gui::App& cx) { orv_gui::bind_keys(cx, rich_text_key_rows()); }
void bind_markdown_document_keys(orv_gui::App& cx) { orv_gui::bind_keys(cx, markdown_document_key_rows()); }

}  // namespace orv_tavu_component::keys
