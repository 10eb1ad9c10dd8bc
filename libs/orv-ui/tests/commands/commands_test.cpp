// The file commands and the application menus: refusals without a document, the menus with and
// without sibling programs installed beside the program, and the office keys reaching the root.
#include "../shell/shell_window.hpp"

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/apps.hpp>

#include <fstream>

namespace orv_ui::test {
namespace {

using namespace orv_ui::commands;
using orv_platform::AppId;

// Pairs an entry's label with its disabled flag. The defaulted equality lets a test compare a
// whole menu in one EXPECT_EQ, so a missing, extra or reordered entry fails as well as a wrong
// label.
struct Shown {
  std::string label;
  bool disabled;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// A menu's entries as their labels ("-" for a separator, "> name" for a submenu).
std::vector<Shown> shown(const Menu& m) {
  std::vector<Shown> out;
  for (const auto& i : m.items) {
    // Separators and submenus carry no disabled flag here and are reported as enabled, so a true
    // in the result can come only from an action.
    if (std::holds_alternative<MenuSeparator>(i.item)) out.push_back({"-", false});
    else if (const auto* sub = std::get_if<Menu>(&i.item)) out.push_back({"> " + sub->name, false});
    else out.push_back({std::get<MenuAction>(i.item).label, std::get<MenuAction>(i.item).disabled});
  }
  return out;
}

class Commands : public StartupFixture {
 protected:
  // Built with the fixture, so the app already exists when SetUp installs the catalogue. The
  // expected labels below are the en-US texts and depend on that step.
  orv_gui::TestAppContext cx;
  void SetUp() override {
    StartupFixture::SetUp();
    i18n::install_catalogue("en-US", cx.app());
  }
};

// The last two ids match no command, one of them being just a cut-off "file.save". Both give no
// reason, so an empty answer from blocked_reason does not prove that the command exists.
TEST_F(Commands, FileCommandsNeedADocumentExceptNewAndOpen) {
  struct Case {
    const char* id;
    bool has_document;
    std::optional<std::string> reason;
  } cases[] = {
      {"file.new", false, std::nullopt},       {"file.open", false, std::nullopt},
      {"file.save", false, "No open document"}, {"file.save_as", false, "No open document"},
      {"file.rename", false, "No open document"}, {"file.export", false, "No open document"},
      {"file.print", false, "No open document"}, {"file.print", true, std::nullopt},
      {"file.save", true, std::nullopt},       {"file.nope", false, std::nullopt},
      {"file.sav", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(blocked_reason(c.id, c.has_document, cx.app()), c.reason) << c.id;

  // The same app changes language midway: the reason has to follow the catalogue installed at the
  // time of the call.
  i18n::install_catalogue("zh-CN", cx.app());
  EXPECT_EQ(blocked_reason("file.export", false, cx.app()), "没有打开的文档");
}

TEST_F(Commands, TheFileMenuDisablesWhatNeedsADocument) {
  auto without = build_app_menus(AppId::OrvZivu, file_commands(), false, {}, cx.app(), [](AppId) { return false; });
  ASSERT_EQ(without.size(), 2u);
  EXPECT_EQ(without[1].name, "File");
  EXPECT_EQ(shown(without[1]), (std::vector<Shown>{{"New", false},
                                                   {"Open…", false},
                                                   {"Save", true},
                                                   {"Save As…", true},
                                                   {"Rename…", true},
                                                   {"Export…", true},
                                                   {"Print…", true}}));
  // Extra menus go after File, so one "View" takes the count from 2 to 3 and lands at index 2.
  auto with = build_app_menus(AppId::OrvZivu, file_commands(), true, {Menu{"View", {}}}, cx.app(), [](AppId) { return false; });
  ASSERT_EQ(with.size(), 3u);
  for (const auto& s : shown(with[1])) EXPECT_FALSE(s.disabled) << s.label;
  EXPECT_EQ(with[2].name, "View");
}

TEST_F(Commands, TheApplicationMenuListsOnlyInstalledSiblings) {
  auto alone = build_app_menus(AppId::OrvZivu, file_commands(), true, {}, cx.app(), [](AppId) { return false; });
  EXPECT_EQ(alone[0].name, "OrvZivu");
  EXPECT_EQ(shown(alone[0]), (std::vector<Shown>{{"Settings…", false}, {"-", false}, {"Quit OrvZivu", false}}));

  // Even when this program's own install counts, it is never listed.
  auto some = build_app_menus(AppId::OrvZivu, file_commands(), true, {}, cx.app(),
                              [](AppId a) { return a == AppId::OrvTree || a == AppId::OrvDoc || a == AppId::OrvZivu; });
  // Three programs count as installed and the own one is dropped, which leaves two. The submenu
  // comes first with a separator of its own, and lists OrvDoc before OrvTree although the
  // predicate names them the other way round.
  EXPECT_EQ(shown(some[0]),
            (std::vector<Shown>{{"> Open Orv App", false}, {"-", false}, {"Settings…", false}, {"-", false}, {"Quit OrvZivu", false}}));
  const auto& sub = std::get<Menu>(some[0].items[0].item);
  EXPECT_EQ(shown(sub), (std::vector<Shown>{{"OrvDoc", false}, {"OrvTree", false}}));
  EXPECT_EQ(std::get<MenuAction>(sub.items[1].item).action.name(), "apps::OpenOrvTree");
}

TEST_F(Commands, CheckForUpdatesIsOfferedWhileTheUpdateServiceLives) {
  // The global handle is enough to bring the entry into the menu. Setting it directly with a
  // default entity bypasses init_updates, so no launch check starts in this test.
  cx.app().set_global(updates::UpdatesHandle{
      cx.app().new_entity<updates::Updates>([](orv_gui::Context<updates::Updates>&) { return updates::Updates{}; })});
  auto menus = build_app_menus(AppId::OrvZivu, file_commands(), true, {}, cx.app(), [](AppId) { return false; });
  EXPECT_EQ(shown(menus[0]),
            (std::vector<Shown>{{"Settings…", false}, {"Check for Updates…", false}, {"-", false}, {"Quit OrvZivu", false}}));
  EXPECT_EQ(std::get<MenuAction>(menus[0].items[1].item).action.name(), "office::CheckForUpdates");
}

TEST_F(Commands, SiblingsAreLookedForBesideTheProgram) {
  // A real install tree: a file counts, a folder of that name does not.
  std::filesystem::path program = root_ / "bin/orv-zivu";
  std::filesystem::create_directories(root_ / "bin/orv-doc");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // lookup. It gets no execute bit, and orv-zivu itself is never created: only its path is needed.
  std::ofstream(root_ / "bin/orv-tree") << "#!/bin/sh\n";
  auto installed = [&](AppId a) { return orv_platform::apps::find_app_executable_for(program, a).has_value(); };
  auto menus = build_app_menus(AppId::OrvZivu, file_commands(), true, {}, cx.app(), installed);
  // Without a sibling the first item would be the Settings action, and the std::get below would
  // throw instead of failing with a clear message.
  ASSERT_TRUE(std::holds_alternative<Menu>(menus[0].items[0].item));
  EXPECT_EQ(shown(std::get<Menu>(menus[0].items[0].item)), (std::vector<Shown>{{"OrvTree", false}}));
}

class OfficeKeys : public ShellWindow {};

TEST_F(OfficeKeys, WithoutADocumentSaveIsRefusedAndNewRuns) {
  open(nullptr, false);
  // The root holds the focus, so the office keys reach it.
  ASSERT_TRUE(window->input().focused().has_value());
  EXPECT_TRUE(window->input().is_focused(root_state().focus_handle));
  ASSERT_TRUE(input->key("secondary-s"));
  settle();
  EXPECT_EQ(count("command: file.save blocked: No open document"), 1u);
  const auto& toasts = root_state().toaster.read(cx.app()).entries();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].toast.title, "No open document");
  EXPECT_EQ(toasts[0].toast.tone, shell::ToastTone::Warning);
  // A refused command leaves no trace among the recent ones; only the later New does.
  EXPECT_TRUE(root_state().recent_commands.empty());

  ASSERT_TRUE(input->key("secondary-n"));
  settle();
  EXPECT_EQ(count("command: file.new ran in OrvZivu"), 1u);
  EXPECT_EQ(root_state().recent_commands, std::vector<std::string>{"file.new"});
  // The notice leaves by itself after five seconds (and its way out).
  cx.advance_clock(std::chrono::milliseconds(5300));
  settle();
  EXPECT_TRUE(root_state().toaster.read(cx.app()).entries().empty());
}

TEST_F(OfficeKeys, RecentCommandsKeepTheNewestFiveWithoutRepeats) {
  open(nullptr, true);
  auto run = [&](std::string_view id) {
    root->update(cx.app(), [&](shell::Root& r, orv_gui::Context<shell::Root>& c) { r.run_command(id, c); });
  };
  // Five saves collapse into one entry, and Open then goes in front of it.
  for (int i = 0; i < 5; ++i) run("file.save");
  run("file.open");
  EXPECT_EQ(root_state().recent_commands, (std::vector<std::string>{"file.open", "file.save"}));
  for (const char* id : {"file.new", "file.save_as", "file.rename", "file.export", "file.print"}) run(id);
  // New and Save As grow the list to four and Rename fills it to five. Export then pushes out
  // file.save and Print pushes out file.open, the two oldest.
  EXPECT_EQ(root_state().recent_commands,
            (std::vector<std::string>{"file.print", "file.export", "file.rename", "file.save_as", "file.new"}));
}

TEST_F(OfficeKeys, ARootWithoutSaveHearsNoSaveAndRenameIsNotHeard) {
  // Static storage keeps the two commands alive beyond the window, however the root holds on to
  // them.
  static const FileCommand only_new[] = {file_commands()[0], file_commands()[1]};
  // Without a document the root holds the focus, so its key context is on the focus path.
  open(nullptr, false, 1100, 720, only_new);
  // key() returns true even for strokes that no command takes, so these asserts prove nothing
  // about commands; the counts below do.
  for (const char* k : {"secondary-s", "secondary-e", "secondary-p", "f2"}) ASSERT_TRUE(input->key(k));
  ASSERT_TRUE(input->key("secondary-o"));
  settle();
  // Both a run and a refusal log a line with "command: ", so a total of one shows that the four
  // earlier strokes did neither.
  EXPECT_EQ(count("command: "), 1u);
  EXPECT_EQ(count("command: file.open ran in OrvZivu"), 1u);
}

TEST_F(OfficeKeys, AnUnknownCommandIsOnlyLogged) {
  open(nullptr, true);
  run_file_command("file.nope", *window, cx.app());
  settle();
  EXPECT_EQ(count("commands: file.nope is not a command"), 1u);
  // The line logged above begins with "commands: ", which does not contain "command: ", so this
  // count stays at zero only if nothing ran or was refused.
  EXPECT_EQ(count("command: "), 0u);
}

TEST_F(OfficeKeys, QuitRunsTheHookWhenOneIsInstalled) {
  open(nullptr, true);
  int asked = 0;
  // The hook only counts, and the app is still not quitting afterwards: once installed, the hook
  // alone decides whether the quit goes ahead.
  cx.app().set_global(QuitHook{[&](orv_gui::App&) { ++asked; }});
  quit_listener(cx.app());
  ASSERT_TRUE(input->key("secondary-q"));
  settle();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(cx.app().is_quitting());
}

}  // namespace
}  // namespace orv_ui::test
