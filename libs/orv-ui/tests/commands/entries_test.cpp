// The entries the shell builds from its tables: the application switch entries (every other
// installed program in number order, asked for lazily, the same labels in every language) and the
// file commands' menu and palette entries in both languages.
#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/root.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

namespace orv_ui::test {
namespace {

using namespace orv_ui::commands;
using orv_platform::AppId;

// Each test starts with the en-US catalogue installed in its own app context. A test changes
// language by installing another catalogue into the same app, so lists built after that call show
// the new language.
class Entries : public ::testing::Test {
 protected:
  orv_gui::TestAppContext cx;
  void SetUp() override { i18n::install_catalogue("en-US", cx.app()); }
  // Walks the lazy list to its end and keeps each entry's label and action name. Taking the items
  // by value leaves the walk's position private to this call.
  std::vector<std::pair<std::string, std::string>> drain(AppSwitchItems items) {
    std::vector<std::pair<std::string, std::string>> out;
    while (auto item = items.next()) {
      // std::get throws if an entry holds something other than a MenuAction, so a separator or
      // submenu in the list would fail the test.
      const auto& a = std::get<MenuAction>(item->item);
      EXPECT_FALSE(a.disabled);
      out.emplace_back(a.label, std::string(a.action.name()));
    }
    return out;
  }
};

TEST_F(Entries, EveryOtherInstalledProgramIsListedInNumberOrderInEveryLanguage) {
  // OrvZivu is missing because it is the program asking; the other seven stand in the order the
  // walk must give them.
  const std::vector<std::pair<std::string, std::string>> all_but_zivu{
      {"OrvDoc", "apps::OpenOrvDoc"},   {"OrvTable", "apps::OpenOrvTable"}, {"OrvShow", "apps::OpenOrvShow"},
      {"OrvPDF", "apps::OpenOrvPdf"},   {"OrvMail", "apps::OpenOrvMail"},   {"OrvTree", "apps::OpenOrvTree"},
      {"OrvAgent", "apps::OpenOrvAgent"}};
  EXPECT_EQ(drain(app_switch_items(AppId::OrvZivu, [](AppId) { return true; })), all_but_zivu);
  i18n::install_catalogue("zh-CN", cx.app());
  EXPECT_EQ(drain(app_switch_items(AppId::OrvZivu, [](AppId) { return true; })), all_but_zivu);
  EXPECT_TRUE(drain(app_switch_items(AppId::OrvDoc, [](AppId) { return false; })).empty());
  // The predicate also accepts OrvDoc, yet only OrvAgent comes out: the current program is left
  // out even when it counts as installed.
  EXPECT_EQ(drain(app_switch_items(AppId::OrvDoc, [](AppId a) { return a == AppId::OrvDoc || a == AppId::OrvAgent; })),
            (std::vector<std::pair<std::string, std::string>>{{"OrvAgent", "apps::OpenOrvAgent"}}));
}

TEST_F(Entries, EachCandidateIsAskedOnceWhenTheWalkReachesIt) {
  std::vector<AppId> asked;
  // The predicate writes to asked through a reference, so asked is declared first and outlives
  // items.
  AppSwitchItems items = app_switch_items(AppId::OrvTable, [&](AppId a) {
    asked.push_back(a);
    return a == AppId::OrvShow || a == AppId::OrvMail;
  });
  EXPECT_TRUE(asked.empty()) << "nothing is asked before the first step";
  ASSERT_TRUE(items.next().has_value());
  // The first step asks OrvDoc, is refused, and stops at OrvShow. OrvTable lies between them but
  // is the current program, so it is skipped without being asked.
  EXPECT_EQ(asked, (std::vector<AppId>{AppId::OrvDoc, AppId::OrvShow}));
  ASSERT_TRUE(items.next().has_value());
  EXPECT_FALSE(items.next().has_value());
  // The second step adds OrvPdf (refused) and OrvMail (accepted). The third is refused by the last
  // three and so ends the walk.
  EXPECT_EQ(asked, (std::vector<AppId>{AppId::OrvDoc, AppId::OrvShow, AppId::OrvPdf, AppId::OrvMail, AppId::OrvTree,
                                       AppId::OrvZivu, AppId::OrvAgent}));
  EXPECT_FALSE(items.next().has_value());
  // A further step after the end asks no one again, so the count stays at seven.
  EXPECT_EQ(asked.size(), 7u);
}

TEST_F(Entries, FileCommandsReadTheSameInTheMenuAndThePaletteWithTheirIdsAndKeys) {
  struct Case {
    std::string locale;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"en-US", {"New", "Open…", "Save", "Save As…", "Rename…", "Export…", "Print…"}},
      {"zh-CN", {"新建", "打开…", "保存", "另存为…", "重命名…", "导出…", "打印…"}},
  };
  // What the palette shows of the table's keystrokes ("secondary-shift-s"): keys as a menu reads them.
  const std::vector<std::string> hints = {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "F2", "Ctrl+E", "Ctrl+P"};
  // The palette takes pointers to the commands while the menu takes the table itself. The pointers
  // are used after this loop, so the table must outlive the call that returns it.
  std::vector<const FileCommand*> table;
  for (const auto& c : file_commands()) table.push_back(&c);
  for (const Case& c : cases) {
    i18n::install_catalogue(c.locale, cx.app());
    auto menu = file_command_menu_items(file_commands(), false, cx.app());
    auto palette = shell::file_command_palette_entries(table, cx.app());
    ASSERT_EQ(menu.size(), 7u);
    ASSERT_EQ(palette.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
      const auto& item = std::get<MenuAction>(menu[i].item);
      // A disabled entry keeps its label; the refusal's text is shown nowhere in the menu.
      EXPECT_EQ(item.label, c.labels[i]);
      // With the flag false only New and Open… (indexes 0 and 1) are enabled; the call with true
      // below must enable all seven.
      EXPECT_EQ(item.disabled, i >= 2) << item.label;
      EXPECT_EQ(palette[i].label, c.labels[i]);
      EXPECT_EQ(palette[i].id, std::string(file_commands()[i].id));
      EXPECT_EQ(palette[i].hint, hints[i]) << "the palette reads keys as the menus do, in every language";
      EXPECT_FALSE(palette[i].icon.has_value());
    }
    EXPECT_EQ(std::get<MenuAction>(menu[3].item).action.name(), "office::SaveAs");
    EXPECT_EQ(palette[3].id, "file.save_as");
    for (const auto& item : file_command_menu_items(file_commands(), true, cx.app()))
      EXPECT_FALSE(std::get<MenuAction>(item.item).disabled);
  }
}

}  // namespace
}  // namespace orv_ui::test
