// The editor's menus in the real menu bar, in English and Chinese: every entry shows its label and
// the key that wins for its action, and choosing it with the pointer dispatches exactly its action
// in the window; the keys walk the bar and run an entry; the View menu's marks follow the look.
#include "menu_window.hpp"

#include <orv_gui/input/key_label.hpp>

#include <set>

namespace orv_zivu::test {
namespace {

namespace bar = menus::bar;

// Titles 0 and 1 are the application menu and File; the editor's four follow.
constexpr std::size_t kFirstEditorTitle = 2;

class MenuBarChoice : public MenuWindow, public ::testing::WithParamInterface<const char*> {};

// What a row should show: the label, then the keys of the action's binding in "office", if any,
// as a person reads them.
std::string expected_row(const bar::Entry& e) {
  const menus::CatalogueRow& r = menus::row_of(*e.action);
  if (r.key.empty() || r.key.context != "office") return e.label;
  auto keys = orv_gui::parse_keystrokes(r.key.keystroke);
  return keys ? e.label + "\n" + orv_gui::keystrokes_label(*keys) : e.label;
}

TEST_P(MenuBarChoice, EveryEntryShowsItsLabelAndKeyAndDispatchesItsAction) {
  open(GetParam());
  const std::vector<bar::Menu> built = bar::build_menus(look, cx.app());
  ASSERT_EQ(built.size(), 4u);
  std::set<std::string> reached;
  for (std::size_t m = 0; m < built.size(); ++m) {
    const std::size_t t = kFirstEditorTitle + m;
    ASSERT_NE(title(t), nullptr);
    EXPECT_EQ(title(t)->text.value_or(""), built[m].name);
    for (std::size_t i = 0; i < built[m].items.size(); ++i) {
      const bar::Item& item = built[m].items[i];
      if (std::holds_alternative<bar::Separator>(item.item)) continue;
      if (const auto* e = std::get_if<bar::Entry>(&item.item)) {
        SCOPED_TRACE(fmt::format("{} / {}", built[m].name, e->label));
        click_title(t);
        EXPECT_EQ(row_text(0, i), expected_row(*e));
        ran.clear();
        // Rows below the panel's edge are scrolled in with the wheel first.
        if (!row_inside_panel(0, i)) scroll_to_row(0, i);
        press_row(0, i);
        EXPECT_EQ(ran, std::vector<std::string>{std::string(e->action.name())});
        EXPECT_EQ(panel(0), nullptr) << "choosing an entry closes the menu";
        reached.insert(std::string(e->action.name()));
        focus_page();
        continue;
      }
      const bar::Menu& sub = std::get<bar::Menu>(item.item);
      for (std::size_t j = 0; j < sub.items.size(); ++j) {
        const auto* e = std::get_if<bar::Entry>(&sub.items[j].item);
        if (!e) continue;
        SCOPED_TRACE(fmt::format("{} / {} / {}", built[m].name, sub.name, e->label));
        click_title(t);
        if (!row_inside_panel(0, i)) scroll_to_row(0, i);
        move_to_row(0, i);
        wait(std::chrono::milliseconds(400));
        ASSERT_NE(panel(1), nullptr) << "resting on the submenu's row opens it";
        EXPECT_EQ(row_text(1, j), expected_row(*e));
        ran.clear();
        press_row(1, j);
        EXPECT_EQ(ran, std::vector<std::string>{std::string(e->action.name())});
        reached.insert(std::string(e->action.name()));
        focus_page();
      }
    }
  }
  // Every action the catalogue gives a menu label is reached from the bar; the one without is
  // offered by the document's context menu alone.
  for (const menus::CatalogueRow& r : menus::catalogue())
    EXPECT_EQ(reached.count(std::string(r.name)), r.label.empty() ? 0u : 1u) << r.name;
}

TEST_P(MenuBarChoice, TheKeysWalkTheTitlesOpenAMenuAndRunTheMarkedEntry) {
  open(GetParam());
  ASSERT_TRUE(input->focus("menu-bar"));
  draw();
  // From the application menu two steps right reach Edit; down opens it with its first row marked.
  tap("right");
  tap("right");
  tap("down");
  ASSERT_NE(panel(0), nullptr);
  EXPECT_TRUE(row_marked(0, 0));
  EXPECT_EQ(row_text(0, 0).substr(0, row_text(0, 0).find('\n')), *orv_ui::i18n::text(cx.app(), "zivu.copy.plain"));
  // Down passes over nothing disabled: the second row is Copy as Markdown.
  tap("down");
  EXPECT_TRUE(row_marked(0, 1));
  tap("enter");
  EXPECT_EQ(panel(0), nullptr);
  EXPECT_EQ(ran, std::vector<std::string>{"zivu::CopyMarkdown"});

  // The bar keeps the title it used last: one step right from Edit is Paragraph, and right on an
  // open menu's plain row opens the next title's menu.
  ASSERT_TRUE(input->focus("menu-bar"));
  draw();
  tap("right");
  tap("down");
  EXPECT_EQ(row_text(0, 0).substr(0, row_text(0, 0).find('\n')), *orv_ui::i18n::text(cx.app(), "zivu.block.h1"));
  tap("right");
  EXPECT_EQ(row_text(0, 0).substr(0, row_text(0, 0).find('\n')), *orv_ui::i18n::text(cx.app(), "zivu.format.strong"));
  tap("escape");
  EXPECT_EQ(panel(0), nullptr);

  // Up from the Paragraph menu's first row wraps to its last, below the panel's edge in a window
  // too short for every row: the menu scrolls to show it, and enter runs it.
  window->simulate_resize({1100, 480});
  draw();
  ran.clear();
  ASSERT_TRUE(input->focus("menu-bar"));
  draw();
  tap("left");
  tap("down");
  const std::size_t last = bar::paragraph_menu(cx.app()).items.size() - 1;
  ASSERT_FALSE(row_inside_panel(0, last));
  tap("up");
  EXPECT_TRUE(row_marked(0, last));
  EXPECT_TRUE(row_inside_panel(0, last)) << "the marked row is scrolled into view";
  EXPECT_FALSE(row_inside_panel(0, 0));
  tap("enter");
  EXPECT_EQ(ran, std::vector<std::string>{"zivu::FrontMatter"});
}

TEST_P(MenuBarChoice, TheMenuTitlesAreTheCataloguesInTheLanguage) {
  open(GetParam());
  const bool chinese = std::string_view(GetParam()) == "zh-CN";
  const std::vector<std::string> titles = chinese ? std::vector<std::string>{"编辑", "段落", "格式", "视图"}
                                                  : std::vector<std::string>{"Edit", "Paragraph", "Format", "View"};
  for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(title(kFirstEditorTitle + i)->text.value_or(""), titles[i]);
  EXPECT_EQ(title(kFirstEditorTitle + 4), nullptr) << "the editor adds four menus, no more";
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuBarChoice, ::testing::Values("en-US", "zh-CN"));

// The View menu's marks: one width and one font follow the look, focus and typewriter their flags,
// and nothing else is ever marked (not the modes, not the size).
TEST(ViewMenuMarks, FollowTheLookAndNothingElse) {
  orv_gui::TestAppContext cx;
  orv_ui::i18n::install_catalogue("en-US", cx.app());
  struct Case {
    features::Look look;
    std::set<std::string> marked;
  };
  const std::vector<Case> cases = {
      {{.width = 1, .font = 1}, {"Medium Text", "Serif Font"}},
      {{.focus = true, .width = 0, .font = 2}, {"Focus Mode", "Narrow Text", "Monospace Font"}},
      {{.typewriter = true, .width = 2, .font = 0, .size = 150}, {"Typewriter Mode", "Wide Text", "Sans-Serif Font"}},
      // Values outside the choices mark no width or font.
      {{.focus = true, .typewriter = true, .width = 7, .font = 9}, {"Focus Mode", "Typewriter Mode"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> marked;
    for (const bar::Item& item : bar::view_menu(c.look, cx.app()).items)
      if (const auto* e = std::get_if<bar::Entry>(&item.item); e && e->checked) marked.insert(e->label);
    EXPECT_EQ(marked, c.marked);
  }
  for (const bar::Menu& m : {bar::edit_menu(cx.app()), bar::paragraph_menu(cx.app()), bar::format_menu(cx.app())})
    for (const bar::Item& item : m.items)
      if (const auto* e = std::get_if<bar::Entry>(&item.item)) {
        EXPECT_FALSE(e->checked) << e->label;
      }
}

}  // namespace
}  // namespace orv_zivu::test
