// The default key tables resolved against context stacks, in the order the library binds them:
// every row reaches its own action in its own context, and nested contexts take precedence as
// the components rely on.
#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv_tavu_component::keys {
namespace {

// "A > B" or "A" as a stack, root first.
orv_gui::KeyContextStack stack_of(std::string_view text) {
  orv_gui::KeyContextStack stack;
  while (!text.empty()) {
    size_t at = text.find(" > ");
    std::string_view part = text.substr(0, at);
    stack.emplace_back(part);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 3);
  }
  return stack;
}

struct Tables {
  std::vector<std::vector<orv_gui::KeyBindingRow>> tables = {
      focus_key_rows(),     input_key_rows(),     editor_key_rows(),
      terminal_key_rows(),  rich_text_key_rows(), markdown_document_key_rows()};
  orv_gui::Keymap keymap;
  Tables() {
    actions::register_actions();
    for (const auto& t : tables) keymap.add(t);
  }
  std::string resolve(std::string_view stack, std::string_view keys) const {
    std::optional<orv_gui::BoxedAction> a = keymap.action_for(keys, stack_of(stack));
    return a ? std::string(a->name()) : std::string("none");
  }
};

TEST(KeyTables, TablesHaveTheirSizesAndTheWordKeysUseCtrl) {
  Tables t;
  const size_t sizes[] = {4, 30, 43, 8, 3, 6};
  for (size_t i = 0; i < t.tables.size(); ++i) EXPECT_EQ(t.tables[i].size(), sizes[i]) << i;
  EXPECT_EQ(t.keymap.bindings().size(), 94u);
  EXPECT_EQ(word_key("{}-shift-left"), "ctrl-shift-left");
}

TEST(KeyTables, EveryRowReachesItsActionInItsOwnContext) {
  Tables t;
  for (const auto& table : t.tables) {
    for (const orv_gui::KeyBindingRow& row : table) {
      EXPECT_EQ(t.resolve(row.context, row.keystrokes), row.action.name())
          << row.keystrokes << " in " << row.context;
    }
  }
}

TEST(KeyTables, NestedContextsTakePrecedenceAndOthersResolveToNothing) {
  Tables t;
  struct Case {
    std::string_view stack, keys, action;
  };
  const Case cases[] = {
      // Tab: the nearest context that binds it wins.
      {"OrvFocus > OrvInput", "tab", "orv::FocusNext"},
      {"OrvFocus > OrvInput", "shift-tab", "orv::FocusPrev"},
      {"OrvFocus > OrvInput", "f6", "orv::FocusNext"},
      {"OrvFocus > OrvEditor", "tab", "orv_editor::Indent"},
      {"OrvFocus > OrvEditor", "shift-tab", "orv_editor::Outdent"},
      {"OrvFocus > MarkdownDocument > OrvInput", "tab", "markdown_document::Indent"},
      {"MarkdownDocument > OrvInput", "shift-tab", "markdown_document::Outdent"},
      {"OrvFocus > MarkdownDocument", "tab", "orv::FocusNext"},
      {"OrvFocus > OrvTerminal", "tab", "orv_terminal::SendTab"},
      {"OrvInput", "tab", "none"},
      // Inside the document, the inner component's own undo, redo and paste win.
      {"MarkdownDocument", "secondary-z", "markdown_document::Undo"},
      {"MarkdownDocument", "ctrl-y", "markdown_document::Redo"},
      {"MarkdownDocument", "secondary-shift-z", "markdown_document::Redo"},
      {"MarkdownDocument > OrvInput", "secondary-z", "orv_input::Undo"},
      {"MarkdownDocument > OrvInput", "secondary-v", "orv_input::Paste"},
      {"MarkdownDocument > OrvEditor", "secondary-v", "orv_editor::Paste"},
      {"MarkdownDocument > OrvEditor", "ctrl-y", "orv_editor::Redo"},
      // Submit from a field and from anything inside a form.
      {"OrvForm", "secondary-enter", "orv_input::Submit"},
      {"OrvForm > OrvInput", "secondary-enter", "orv_input::Submit"},
      {"OrvInput", "enter", "orv_input::Enter"},
      {"OrvInput", "shift-enter", "orv_input::Newline"},
      {"OrvForm", "enter", "none"},
      // Keys only one table binds.
      {"OrvInput", "shift-backspace", "none"},
      {"OrvEditor", "shift-backspace", "orv_editor::Backspace"},
      {"OrvEditor", "ctrl-backspace", "orv_editor::DeleteWordLeft"},
      {"OrvInput", "ctrl-backspace", "orv_input::DeleteWordLeft"},
      {"OrvEditor", "home", "orv_editor::LineStart"},
      {"OrvEditor", "ctrl-home", "orv_editor::DocumentStart"},
      {"OrvInput", "ctrl-home", "none"},
      {"OrvEditor", "escape", "orv_editor::SingleCursor"},
      {"OrvInput", "escape", "none"},
      {"OrvEditor", "secondary-alt-[", "orv_editor::Fold"},
      // Outside every context nothing answers; the rich-text keys only in their own.
      {"", "secondary-z", "none"},
      {"", "tab", "none"},
      {"OrvFocus", "secondary-b", "none"},
      {"OrvRichText", "secondary-b", "orv_rich_text::ToggleBold"},
      {"OrvTerminal", "ctrl-shift-c", "orv_terminal::Copy"},
      {"OrvTerminal", "secondary-c", "none"},
      {"OrvFocus > OrvTerminal > OrvInput", "ctrl-shift-v", "orv_terminal::Paste"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.resolve(c.stack, c.keys), c.action) << c.keys << " in " << c.stack;
}

}  // namespace
}  // namespace orv_tavu_component::keys
