// The settings window itself: one window per application, brought forward when asked again and
// opened afresh after it closed; the sections each application offers; the author field's hint
// and value; the banners about settings files; every label following the language.
#include "settings_window.hpp"

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/settings_window/sections.hpp>

#include <orv_platform/user.hpp>

namespace orv_ui::test {
namespace {

// Drives the settings window as a user or the application would, by opening it, pressing keys,
// choosing sections and closing it, then checks the view's state, the last frame drawn and the
// log. Work started by a step is finished with settle() or a drain before its result is read.
// Settings files are written before the window opens, so the first page already reflects them.
// Blank is the content of a second window, needed where the settings key is pressed outside the
// settings window.
struct Blank {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Blank>&) { return orv_gui::div(); }
};

TEST_F(SettingsWindowTest, AskingAgainBringsTheOpenWindowForwardAndAClosedOneOpensAfresh) {
  open();
  const orv_gui::WindowId first = window->id();
  EXPECT_EQ(window->viewport_size(), (orv_gui::Size{720, 520}));
  // Leaves the general page, so that finding "general" after reopening proves the new window did
  // not take over the old one's state.
  open_section("storage");
  ASSERT_EQ(state().section, "storage");

  SettingsView::open(AppId::OrvZivu, cx.app());
  cx.drain_until_idle();
  EXPECT_EQ(orv_gui::open_windows(cx.app()).size(), 1u);
  // The same id means that the window was reused, not closed and replaced by another single
  // window.
  EXPECT_EQ(cx.app().global<SettingsWindow>().handle->window_id(), first);

  ASSERT_TRUE(window->simulate_close_request());
  cx.drain_until_idle();
  EXPECT_TRUE(orv_gui::open_windows(cx.app()).empty());
  SettingsView::open(AppId::OrvZivu, cx.app());
  // Until attach() runs, the fixture's window still stands for the closed one, and the id
  // comparison below would say nothing.
  attach();
  EXPECT_NE(window->id(), first);
  EXPECT_EQ(orv_gui::open_windows(cx.app()).size(), 1u);
  EXPECT_EQ(state().section, "general");
  // The storage page was visited in the first window, yet the new view starts with no figures.
  EXPECT_TRUE(std::holds_alternative<settings_window::NotLoaded>(state().figures));
}

TEST_F(SettingsWindowTest, TheSettingsKeyOpensTheWindowOnceForTheRunningApplication) {
  // The actions, their keys and the listener have to be in place before the key is pressed, since
  // this test does not open the window through the fixture.
  commands::register_office_actions();
  commands::bind_office_keys(cx.app());
  commands::open_settings_listener(AppId::OrvDoc, cx.app());
  settings::settings_init(AppId::OrvDoc, cx.app());
  // The key pressed in another window of the application.
  auto other = orv_gui::open_window(cx.app(), {}, [](orv_gui::Window&, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
    return orv_gui::AnyView(c.new_entity<Blank>([](orv_gui::Context<Blank>&) { return Blank{}; }));
  });
  ASSERT_TRUE(other.has_value());
  orv_gui::SyntheticInput main_input(*orv_gui::find_open_window(cx.app(), other->window_id()));
  ASSERT_TRUE(main_input.key("secondary-,"));
  cx.drain_until_idle();
  attach();
  EXPECT_EQ(state().app, AppId::OrvDoc);
  // Two windows are the blank one and the settings window.
  EXPECT_EQ(orv_gui::open_windows(cx.app()).size(), 2u);
  // Pressed once in each window, so the open settings window has to be found from outside and from
  // within itself.
  ASSERT_TRUE(main_input.key("secondary-,"));
  ASSERT_TRUE(input->key("secondary-,"));
  cx.drain_until_idle();
  EXPECT_EQ(orv_gui::open_windows(cx.app()).size(), 2u) << "the open settings window is brought forward";
}

TEST_F(SettingsWindowTest, EachApplicationListsItsOwnSections) {
  struct Case {
    AppId app;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {AppId::OrvZivu, {"general", "storage", "diagnostics"}},
      {AppId::OrvDoc, {"general", "documents", "storage", "diagnostics"}},
      {AppId::OrvPdf, {"general", "documents", "storage", "diagnostics"}},
      {AppId::OrvMail, {"general", "storage", "diagnostics"}},
      {AppId::OrvTree, {"general", "git", "storage", "diagnostics"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    // The second argument is true for OrvTree alone, the one application here whose list has
    // "git".
    for (const auto& e : settings_window::section_entries(c.app, c.app == AppId::OrvTree)) ids.push_back(e.id);
    EXPECT_EQ(ids, c.sections) << static_cast<int>(c.app);
  }
  open(AppId::OrvTree);
  // The list above comes from a plain function; this checks that the drawn window offers the same
  // sections.
  for (std::string_view id : {"general", "git", "storage", "diagnostics"}) EXPECT_TRUE(shown(fmt::format("section-{}", id))) << id;
  EXPECT_FALSE(shown("section-documents"));
  open_section("git");
  EXPECT_TRUE(shown("settings-row-Git program"));
}

TEST_F(SettingsWindowTest, TheAuthorFieldShowsTheAuthorInForceWithTheAccountNameAsItsHint) {
  ::setenv("USER", "ada", 1);
  // The spaces around the name are part of the stored value; the field and synced_author both hold
  // it trimmed.
  write_file(shared_file(), R"({"version": 1, "author": "  Grace Hopper "})");
  open(AppId::OrvDoc);
  const auto& field = state().author_field.read(cx.app());
  EXPECT_EQ(field.text(), "Grace Hopper");
  EXPECT_EQ(state().synced_author, "Grace Hopper");
  // The expected hint is asked of the platform instead of being spelled out, so the test does not
  // depend on how the machine names the account.
  auto name = orv_platform::user_display_name();
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(field.placeholder, *name);
  EXPECT_EQ(field.head(), field.text().size()) << "the caret stands at the end";
}

TEST_F(SettingsWindowTest, AnEmptyAuthorLeavesTheFieldEmptyBesideItsHint) {
  ::setenv("USER", "ada", 1);
  // No settings file is written here, so there is no author to show and the text stays empty while
  // the hint is filled.
  open(AppId::OrvDoc);
  EXPECT_EQ(state().author_field.read(cx.app()).text(), "");
  EXPECT_FALSE(state().author_field.read(cx.app()).placeholder.empty());
}

TEST_F(SettingsWindowTest, SettingsFilesThatFailShowAsBannersAboveAWorkingPage) {
  write_file(shared_file(), "{ not json");
  open();
  ASSERT_TRUE(shown("settings-unreadable"));
  // Only the fixed beginning and the path are compared, as the rest of the message depends on the
  // error met.
  EXPECT_NE(text_of("settings-unreadable").find("The settings file cannot be read, so changes are not saved: "),
            std::string::npos);
  EXPECT_NE(text_of("settings-unreadable").find(shared_file().string()), std::string::npos);

  // The first argument names what failed to save and is also the id under which its banner is
  // found in the frame.
  settings::note_settings_problem("panels", std::string("disk full"), cx.app());
  settings::note_settings_problem("window", std::string("no room"), cx.app());
  settle();
  EXPECT_EQ(text_of("panels"), "The last change was not saved: disk full");
  EXPECT_EQ(text_of("window"), "The last change was not saved: no room");
  const auto& frame = window->last_frame();
  // From top to bottom: the unreadable file, then the problems in the order they were noted, then
  // the page itself.
  EXPECT_LT(frame.find("settings-unreadable")->bounds.top(), frame.find("panels")->bounds.top());
  EXPECT_LT(frame.find("panels")->bounds.top(), frame.find("window")->bounds.top());
  EXPECT_LT(frame.find("window")->bounds.top(), frame.find("settings")->bounds.top());

  // The page still works under the banners.
  open_section("storage");
  EXPECT_EQ(state().section, "storage");
}

TEST_F(SettingsWindowTest, APageLongerThanTheWindowScrollsUnderTheBanners) {
  open();
  // Eight banners take so much of the window's 520 pixels of height that the page below has to
  // scroll.
  for (std::string_view part : {"a", "b", "c", "d", "e", "f", "g", "h"})
    settings::note_settings_problem(part, std::string("the disk is full"), cx.app());
  settle();
  const auto& before = window->last_frame();
  // The positions are copied as numbers before scrolling, because the frame they come from is no
  // longer the last one afterwards.
  const float banner = before.find("a")->bounds.top();
  const float row = before.find("settings-row-Check for updates at launch")->bounds.top();
  // A negative amount moves the content up, so the row's top gets smaller while the banner's stays
  // equal.
  ASSERT_TRUE(input->scroll("settings-scroll", 0, -10));
  settle();
  const auto& after = window->last_frame();
  EXPECT_LT(after.find("settings-row-Check for updates at launch")->bounds.top(), row);
  EXPECT_FLOAT_EQ(after.find("a")->bounds.top(), banner);
}

TEST_F(SettingsWindowTest, ChangingTheLanguageRelabelsTheWindowAtTheNextFrame) {
  open();
  EXPECT_EQ(text_of("section-general"), "General");
  // Nothing tells the view itself to redraw; the next settle() has to show the new labels. The row
  // below is found by its translated id, because row ids are made from their labels.
  i18n::install_catalogue("zh-CN", cx.app());
  settle();
  EXPECT_EQ(text_of("section-general"), "常规");
  EXPECT_EQ(text_of("section-storage"), "存储");
  EXPECT_TRUE(shown("settings-row-语言"));
  // The two languages keep their own names.
  ASSERT_TRUE(a11y("segment:2", "settings-language").has_value());
  EXPECT_EQ(a11y("segment:2", "settings-language")->info.name, "简体中文");
  EXPECT_EQ(a11y("segment:1", "settings-language")->info.name, "English");
}

TEST_F(SettingsWindowTest, AnOpenIdThatNamesNoSectionIsLoggedAndDrawsTheGeneralPage) {
  open();
  // Writes the section directly instead of calling open_section, to bring in an id that no entry
  // has. The notify() asks for the redraw in which the unknown id is met.
  view().update(cx.app(), [](SettingsView& v, orv_gui::Context<SettingsView>& c) {
    v.section = "printing";
    c.notify();
  });
  settle();
  // At least one and not exactly one, since the page may be drawn more than once.
  EXPECT_GE(count("settings layout: no section printing; none open"), 1u);
  EXPECT_TRUE(shown("settings-row-Appearance"));
}

TEST_F(SettingsWindowTest, ResultsThatComeBackAfterTheWindowClosedAreDropped) {
  write_file(app_folder() / "orv.log", "a line\n");
  open();
  // A weak handle does not keep the view alive, so a failing upgrade() at the end proves that the
  // view was released.
  auto weak = view().downgrade();
  // The three jobs are started in one update with no drain between them, so they are still pending
  // when the window closes.
  view().update(cx.app(), [](SettingsView& v, orv_gui::Context<SettingsView>& c) {
    v.open_section("storage", c);
    v.open_section("diagnostics", c);
    v.clear_storage(settings_window::StoragePart::Log, c);
  });
  // Closed before any of the three results is back.
  ASSERT_TRUE(window->simulate_close_request());
  // Lets the pending jobs finish with their view already gone; their results must neither log an
  // error nor reach a released entity.
  cx.drain_until_idle();
  EXPECT_FALSE(weak.upgrade().has_value());
  EXPECT_EQ(count("ERROR"), 0u);
  EXPECT_EQ(count("entity released"), 0u);
  EXPECT_EQ(count("storage: Log cleared"), 1u) << "the clearing itself was already under way";
}

TEST_F(SettingsWindowTest, TheGitSectionWithoutItsFieldIsABrokenRule) {
  // In this style the child process runs the test binary again from the start instead of only
  // forking, which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The window is opened inside the statement, so it exists only in the child that is meant to
  // die. The text is matched against what that child writes to stderr.
  EXPECT_DEATH(
      {
        open();
        view().update(cx.app(), [](SettingsView& v, orv_gui::Context<SettingsView>& c) {
          (void)settings_window::git_section(v, c);
        });
      },
      "the git section is OrvTree's");
}

}  // namespace
}  // namespace orv_ui::test
