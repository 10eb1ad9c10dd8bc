// The editor's command table against what the program registers, binds and shows: every action
// builds by its name from any data, its English menu label, and its default keys resolving to it in
// their key contexts after the component library's and the suite's own tables; the suite's office
// actions with their keys and their places in the application, File and Edit menus.
#include <orv_zivu/actions.hpp>
#include <orv_zivu/menus/bar.hpp>
#include <orv_zivu/menus/catalogue.hpp>
#include <orv_zivu/menus/keys.hpp>

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_gui/input/keymap.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv_zivu::test {
namespace {

struct Key {
  std::string keystroke;
  std::string context = "office";
};

// The editor's command table: name, menu label, context-menu label where it differs, keys.
struct Expected {
  std::string name;
  std::string label;
  std::string context_label;
  std::vector<Key> keys;
};

const std::vector<Expected>& expected_table() {
  static const std::vector<Expected> rows = {
      {"zivu::Heading1", "Heading 1", "", {{"secondary-1"}}},
      {"zivu::Heading2", "Heading 2", "", {{"secondary-2"}}},
      {"zivu::Heading3", "Heading 3", "", {{"secondary-3"}}},
      {"zivu::Heading4", "Heading 4", "", {{"secondary-4"}}},
      {"zivu::Heading5", "Heading 5", "", {{"secondary-5"}}},
      {"zivu::Heading6", "Heading 6", "", {{"secondary-6"}}},
      {"zivu::Paragraph", "Paragraph", "", {{"secondary-0"}}},
      {"zivu::Promote", "Increase Heading Level", "", {{"secondary-="}}},
      {"zivu::Demote", "Decrease Heading Level", "", {{"secondary--"}}},
      {"zivu::Quote", "Quote", "", {{"secondary-shift-q"}}},
      {"zivu::OrderedList", "Ordered List", "", {{"secondary-{"}}},
      {"zivu::BulletList", "Unordered List", "", {{"secondary-}"}}},
      {"zivu::TaskList", "Task List", "", {{"secondary-shift-x"}}},
      {"zivu::Rule", "Horizontal Line", "", {}},
      {"zivu::CodeFences", "Code Fences", "", {{"secondary-shift-k"}}},
      {"zivu::MathBlock", "Math Block", "", {{"secondary-shift-m"}}},
      {"zivu::Toc", "Table of Contents", "", {}},
      {"zivu::FrontMatter", "YAML Front Matter", "", {}},
      {"zivu::Footnote", "Footnotes", "", {}},
      {"zivu::LinkReference", "Link Reference", "", {}},
      {"zivu::ParagraphBefore", "Insert Paragraph Before", "Paragraph (before)", {}},
      {"zivu::ParagraphAfter", "Insert Paragraph After", "Paragraph (after)", {}},
      {"zivu::DeleteBlock", "", "Delete {block}", {}},
      {"zivu::InsertTable", "Insert Table", "Table", {{"secondary-t"}}},
      {"zivu::RowAbove", "Add Row Above", "", {}},
      {"zivu::RowBelow", "Add Row Below", "", {{"secondary-enter"}, {"secondary-enter", "MarkdownDocument > OrvInput"}}},
      {"zivu::ColumnLeft", "Add Column Before", "", {}},
      {"zivu::ColumnRight", "Add Column After", "", {}},
      {"zivu::DeleteRow", "Delete Row", "", {{"secondary-shift-backspace"}}},
      {"zivu::DeleteColumn", "Delete Column", "", {}},
      {"zivu::MoveRowUp", "Move Row Up", "", {{"alt-up"}}},
      {"zivu::MoveRowDown", "Move Row Down", "", {{"alt-down"}}},
      {"zivu::MoveColumnLeft", "Move Column Left", "", {{"alt-left"}}},
      {"zivu::MoveColumnRight", "Move Column Right", "", {{"alt-right"}}},
      {"zivu::TidyTable", "Prettify Source Code", "", {}},
      {"zivu::DeleteTable", "Delete Table", "", {}},
      {"zivu::Strong", "Strong", "", {{"secondary-b"}}},
      {"zivu::Emphasis", "Emphasis", "", {{"secondary-i"}}},
      {"zivu::InlineCode", "Code", "", {{"secondary-~"}}},
      {"zivu::Strike", "Strike", "", {{"alt-%"}}},
      {"zivu::Underline", "Underline", "", {{"secondary-u"}}},
      {"zivu::Hyperlink", "Hyperlink", "", {{"secondary-k"}}},
      {"zivu::InsertImage", "Insert Image", "Image", {{"secondary-shift-i"}}},
      {"zivu::ClearFormat", "Clear Format", "", {{"secondary-\\"}}},
      {"zivu::VisualMode", "Visual", "", {}},
      {"zivu::SourceMode", "Source", "", {}},
      {"zivu::PreviewMode", "Preview", "", {}},
      {"zivu::ToggleSource", "Source Code Mode", "", {{"secondary-/"}, {"secondary-/", "OrvEditor"}}},
      {"zivu::FocusMode", "Focus Mode", "", {{"f8"}}},
      {"zivu::Typewriter", "Typewriter Mode", "", {{"f9"}}},
      {"zivu::Narrow", "Narrow Text", "", {}},
      {"zivu::Medium", "Medium Text", "", {}},
      {"zivu::Wide", "Wide Text", "", {}},
      {"zivu::Sans", "Sans-Serif Font", "", {}},
      {"zivu::Serif", "Serif Font", "", {}},
      {"zivu::Mono", "Monospace Font", "", {}},
      {"zivu::Larger", "Zoom In", "", {{"secondary-+"}}},
      {"zivu::Smaller", "Zoom Out", "", {{"secondary-_"}}},
      {"zivu::ActualSize", "Actual Size", "", {{"secondary-)"}}},
      {"zivu::CopyRich", "Copy as Rich Text", "", {}},
      {"zivu::CopyHtml", "Copy as HTML Code", "", {}},
      {"zivu::CopyPlain", "Copy as Plain Text", "", {}},
      {"zivu::CopyMarkdown", "Copy as Markdown", "", {{"secondary-shift-c"}}},
      {"zivu::PastePlain", "Paste as Plain Text", "", {{"secondary-shift-v"}}},
      {"zivu::CheckDisk", "Check File on Disk", "", {}},
      {"office::FindReplace", "Find and Replace", "", {{"secondary-f"}}},
  };
  return rows;
}

// The key contexts on the focus path where each context's bindings are meant to apply: the
// window's root, the desk, then the document and its source editor or an open cell's input.
orv_gui::KeyContextStack stack_for(std::string_view context) {
  if (context == "OrvEditor") return {"office", "office", "MarkdownDocument", "OrvEditor"};
  if (context == "MarkdownDocument > OrvInput") return {"office", "office", "MarkdownDocument", "OrvInput"};
  return {"office", "office"};
}

class Catalogue : public ::testing::Test {
 protected:
  orv_gui::TestAppContext cx;

  // The tables in the order the program adds them: the component library's, the suite's office
  // keys, then the editor's.
  void SetUp() override {
    orv_tavu_component::actions::register_actions();
    orv_tavu_component::keys::bind_focus_keys(cx.app());
    orv_tavu_component::keys::bind_input_keys(cx.app());
    orv_tavu_component::keys::bind_editor_keys(cx.app());
    orv_tavu_component::keys::bind_markdown_document_keys(cx.app());
    register_zivu_actions();
    orv_ui::commands::bind_office_keys(cx.app());
    menus::bind_zivu_keys(cx.app());
  }
  const orv_gui::Keymap& keymap() { return cx.app().global<orv_gui::Keymap>(); }
  std::string resolved(std::string_view keystroke, const orv_gui::KeyContextStack& stack) {
    auto a = keymap().action_for(keystroke, stack);
    return a ? std::string((*a)->name()) : std::string("nothing");
  }
};

TEST_F(Catalogue, EveryActionBuildsFromAnyDataAsItsOwnType) {
  const auto& registry = orv_gui::ActionRegistry::global();
  std::vector<std::pair<std::string_view, orv_gui::BoxedAction>> all;
  for (const auto& r : menus::catalogue()) all.emplace_back(r.name, r.make());
  for (const auto& r : menus::office_catalogue()) all.emplace_back(r.name, r.make());
  for (const auto& [name, made] : all) {
    EXPECT_EQ(made.name(), name);
    for (std::string_view json : {"null", R"({"level": 3, "unused": true})", "7", "[]"}) {
      auto built = registry.build(name, json);
      ASSERT_TRUE(built.has_value()) << name << " from " << json;
      EXPECT_TRUE(*built == made) << name << " from " << json;
    }
  }
  auto h3 = registry.build("zivu::Heading3");
  EXPECT_TRUE(*h3 == *registry.build("zivu::Heading3"));
  EXPECT_FALSE(*h3 == *registry.build("zivu::Heading4"));
  EXPECT_FALSE(*registry.build("zivu::ActualSize") == *registry.build("office::ActualSize"))
      << "the same name in two namespaces is two actions";
  EXPECT_FALSE(registry.build("zivu::Heading7").has_value());
}

TEST_F(Catalogue, RowsMatchTheCommandTableInNameLabelAndKeys) {
  orv_ui::i18n::install_catalogue("en-US", cx.app());
  const auto rows = menus::catalogue();
  ASSERT_EQ(rows.size(), expected_table().size());
  std::size_t editor_actions = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const menus::CatalogueRow& r = rows[i];
    const Expected& e = expected_table()[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(r.name, e.name);
    editor_actions += r.name.starts_with("zivu::");
    EXPECT_EQ(r.label.empty() ? "" : *orv_ui::i18n::text(cx.app(), r.label), e.label);
    EXPECT_EQ(r.context_label.empty() ? "" : *orv_ui::i18n::text(cx.app(), r.context_label, {{"block", "{block}"}}),
              e.context_label);
    std::vector<std::pair<std::string, std::string>> keys, want;
    for (const menus::DefaultKey& k : {r.key, r.also})
      if (!k.empty()) keys.emplace_back(k.keystroke, k.context);
    for (const Key& k : e.keys) want.emplace_back(k.keystroke, k.context);
    EXPECT_EQ(keys, want);
  }
  EXPECT_EQ(editor_actions, 65u);
}

TEST_F(Catalogue, EveryLabelIsInBothLanguages) {
  for (const char* locale : {"en-US", "zh-CN"}) {
    orv_ui::i18n::install_catalogue(locale, cx.app());
    for (const menus::CatalogueRow& r : menus::catalogue())
      for (std::string_view key : {r.label, r.context_label})
        if (!key.empty()) {
          EXPECT_FALSE(orv_ui::i18n::text(cx.app(), key, {{"block", "x"}})->empty()) << key;
        }
  }
}

TEST_F(Catalogue, EveryDefaultKeyResolvesToItsActionInItsContext) {
  for (const menus::CatalogueRow& r : menus::catalogue())
    for (const menus::DefaultKey& k : {r.key, r.also}) {
      if (k.empty()) continue;
      EXPECT_EQ(resolved(k.keystroke, stack_for(k.context)), r.name) << k.keystroke << " in " << k.context;
    }
  // Where the component library binds the same keystroke deeper, the editor's binding, added later,
  // still wins: the source toggle in the code editor, a row below in an open cell, and copying as
  // Markdown or pasting as plain text wherever the focus is.
  struct Case {
    std::string_view keystroke;
    std::string_view context;
    std::string_view action;
  };
  const Case cases[] = {
      {"secondary-/", "OrvEditor", "zivu::ToggleSource"},
      {"secondary-enter", "MarkdownDocument > OrvInput", "zivu::RowBelow"},
      {"secondary-shift-c", "OrvEditor", "zivu::CopyMarkdown"},
      {"secondary-shift-c", "MarkdownDocument > OrvInput", "zivu::CopyMarkdown"},
      {"secondary-shift-v", "OrvEditor", "zivu::PastePlain"},
      {"secondary-shift-v", "MarkdownDocument > OrvInput", "zivu::PastePlain"},
      // The shifted characters are named without "shift": a press of shift-= is "+".
      {"ctrl-+", "office", "zivu::Larger"},
      {"ctrl-shift-c", "office", "zivu::CopyMarkdown"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.keystroke, stack_for(c.context)), c.action) << c.keystroke << " in " << c.context;
}

TEST_F(Catalogue, TheEditorBindsNothingTheTableDoesNotName) {
  std::set<std::pair<std::string, std::string>> named;
  for (const menus::CatalogueRow& r : menus::catalogue())
    for (const menus::DefaultKey& k : {r.key, r.also})
      if (!k.empty()) named.emplace(std::string(r.name), fmt::format("{} in {}", k.keystroke, k.context));
  std::set<std::pair<std::string, std::string>> bound;
  for (const auto& table : menus::zivu_key_tables())
    for (const orv_gui::KeyBindingRow& row : table)
      bound.emplace(std::string(row.action.name()), fmt::format("{} in {}", row.keystrokes, row.context));
  EXPECT_EQ(bound, named);
  // "secondary-c" and "secondary-v" stay with the focused editor's own copy and paste.
  for (const auto& table : menus::zivu_key_tables())
    for (const orv_gui::KeyBindingRow& row : table) {
      EXPECT_NE(row.keystrokes, "secondary-c");
      EXPECT_NE(row.keystrokes, "secondary-v");
    }
  // Added once per application, however many windows build a desk.
  const std::size_t once = keymap().bindings().size();
  menus::bind_zivu_keys(cx.app());
  EXPECT_EQ(keymap().bindings().size(), once);
}

// The office actions: each default key resolves in "office" and each menu entry stands in the menu
// the suite offers it in; the palette toggle and closing a tab have keys but no entry, and the
// zoom actions of the suite are registered only.
TEST_F(Catalogue, OfficeActionsHaveTheirKeysAndEntries) {
  orv_ui::i18n::install_catalogue("en-US", cx.app());
  std::vector<menus::bar::Menu> editor = menus::bar::build_menus(features::Look{}, cx.app());
  std::vector<orv_ui::commands::Menu> extra;
  for (const auto& m : editor) extra.push_back(menus::bar::to_shell_menu(m));
  const std::vector<orv_ui::commands::Menu> menus = orv_ui::commands::build_app_menus(
      orv_platform::AppId::OrvZivu, orv_ui::commands::file_commands(), true, extra, cx.app(),
      [](orv_platform::AppId) { return true; });
  // Where each action's entries stand: "app", "switch", "File", "Edit".
  std::map<std::string, std::vector<std::string>> where;
  std::function<void(const std::vector<orv_ui::commands::MenuItem>&, const std::string&)> walk =
      [&](const std::vector<orv_ui::commands::MenuItem>& items, const std::string& place) {
        for (const auto& i : items) {
          if (const auto* sub = std::get_if<orv_ui::commands::Menu>(&i.item)) walk(sub->items, place == "app" ? "switch" : place);
          if (const auto* a = std::get_if<orv_ui::commands::MenuAction>(&i.item))
            where[std::string(a->action.name())].push_back(place + ": " + a->label);
        }
      };
  walk(menus[0].items, "app");
  for (std::size_t m = 1; m < menus.size(); ++m) walk(menus[m].items, menus[m].name);

  const std::map<menus::Offered, std::string> place = {{menus::Offered::AppMenu, "app"},
                                                       {menus::Offered::SwitchMenu, "switch"},
                                                       {menus::Offered::FileMenu, "File"},
                                                       {menus::Offered::EditMenu, "Edit"}};
  for (const menus::OfficeRow& r : menus::office_catalogue()) {
    SCOPED_TRACE(r.name);
    if (!r.key.empty()) {
      EXPECT_EQ(resolved(r.key, stack_for("office")), r.name) << r.key;
    }
    const auto found = where.find(std::string(r.name));
    // The application menu offers the update check only where the update service runs; this test
    // starts none.
    if (r.name == "office::CheckForUpdates") continue;
    // This program is not offered in its own switch submenu.
    if (r.offered == menus::Offered::Nowhere || r.name == "apps::OpenOrvZivu") {
      EXPECT_EQ(found, where.end());
      continue;
    }
    ASSERT_NE(found, where.end());
    ASSERT_EQ(found->second.size(), 1u);
    if (r.offered == menus::Offered::SwitchMenu) {
      EXPECT_TRUE(found->second[0].starts_with("switch: Orv"));
      continue;
    }
    const std::string label = *orv_ui::i18n::text(cx.app(), r.entry, {{"app", "OrvZivu"}});
    EXPECT_EQ(found->second[0], place.at(r.offered) + ": " + label);
  }
  EXPECT_EQ(resolved("secondary-w", stack_for("office")), "office::CloseTab");
}

}  // namespace
}  // namespace orv_zivu::test
