// The settings layout pieces on a test window: a row's label group and control and its wrapping
// on a narrow window, a section's heading, description and rows, and the theme selector's
// segments, choice, log line and texts in Chinese.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/i18n/catalog.hpp>
#include <orv_tavu_component/shell/settings.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::shell::settings {
namespace {

// Draws the settings pieces in a test window and checks what was laid out, painted, exposed to
// accessibility and logged. A test hands column() a builder, which is stored as the window's
// content and run again at each draw. State lives in the test's own locals, so a test changes a
// local, calls draw_now() and reads the new frame. Lookups see the last frame drawn, so a change
// that has not been drawn yet does not show in them.
struct SettingsTest : testing::ControlsWindow {
  // Read from the theme global at each call, so expected colours come from the theme in force
  // rather than from constants.
  const theme::Palette& p() { return theme::Theme::global(cx.app()).colors.palette; }
  static orv_gui::AnyElement box(const char* id, float w) {
    return orv_gui::div().id(id).with_style([=](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(w);
      s.height = orv_gui::px(20);
    });
  }
  // Shows `e` in a column as wide as the window, in the UI font as an application's root gives it.
  void column(std::function<orv_gui::AnyElement()> e) {
    // The builder is moved into the closure and called once per build, so what it captures by
    // reference has to live as long as the window is drawn.
    content = [this, e = std::move(e)] {
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([this](orv_gui::StyleRefinement& s) {
                                       s.text.font_family = theme::Theme::global(cx.app()).ui_font;
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.width = orv_gui::full();
                                     })
                                     .child(e()));
    };
    draw_now();
  }
};

std::vector<SettingsSectionEntry> sections() {
  return {{"general", "General", icons::IconName::Settings},
          {"documents", "Documents", icons::IconName::FileText},
          {"git", "Git", icons::IconName::GitBranch}};
}

TEST_F(SettingsTest, TheLayoutPutsTheContentBesideTheListOrBelowItWhenNarrow) {
  struct Case {
    orv_gui::Size window;
    // With 16 px to the rem the gap is 24 px. At 400 px the columns share (400 - 24) / 2 = 188
    // each; at 300 px the 160 + 24 + 160 = 344 they need is too much, so the list goes back to its
    // full 200 on a line of its own.
    float list_width;
    bool below;
  } cases[] = {
      {{800, 300}, 200, false},  // the list stops at 12.5 rem
      {{400, 300}, 188, false},  // both share what the 1.5 rem gap leaves
      {{300, 300}, 200, true},   // 10 rem + 1.5 rem + 10 rem do not fit
  };
  for (const Case& c : cases) {
    // The resize comes before column(), because column() draws and the layout has to see the new
    // width.
    window->simulate_resize(c.window);
    column([] { return orv_gui::AnyElement(SettingsLayout(sections(), "general", nullptr, box("page-content", 20))); });
    const orv_gui::Bounds list = record("sections").bounds, content = record("page-content").bounds;
    EXPECT_FLOAT_EQ(list.size.width, c.list_width) << c.window.width;
    // Below means a new line: the content starts at the left edge again and the same 24 px gap is
    // now vertical.
    if (c.below) {
      EXPECT_FLOAT_EQ(content.left(), 0.0f);
      EXPECT_FLOAT_EQ(content.top(), list.bottom() + 24.0f);
    } else {
      EXPECT_FLOAT_EQ(content.left(), list.right() + 24.0f) << c.window.width;
      EXPECT_FLOAT_EQ(content.top(), list.top()) << c.window.width;
    }
  }
}

TEST_F(SettingsTest, EveryPickOfASectionIsLoggedAndReported) {
  std::vector<std::string> opened;
  std::string open = "general";
  column([&] {
    return orv_gui::AnyElement(SettingsLayout(
        sections(), open,
        [&](const std::string& key, orv_gui::Window&, orv_gui::App&) {
          opened.push_back(key);
          // The owner keeps the selection: the layout shows the new section only because this line
          // changes what the next build passes in.
          open = key;
        },
        box("page-content", 20)));
  });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"General", "Documents", "Git"}));
  // Tells the open section by its having a background in the last frame, and collects all such
  // keys, so two sections marked at once would fail the comparison as well.
  auto shown_open = [&] {
    std::vector<std::string> out;
    for (const SettingsSectionEntry& e : sections())
      if (frame().find("section-" + e.key)->background.has_value()) out.push_back(e.key);
    return out;
  };
  EXPECT_EQ(shown_open(), std::vector<std::string>{"general"}) << "the open section is shown selected before any pick";
  ASSERT_TRUE(input->click("section-documents"));
  draw_now();
  EXPECT_EQ(shown_open(), std::vector<std::string>{"documents"});
  // The section is already open here; the pick must still reach the callback, which gives the
  // second "documents" below.
  ASSERT_TRUE(input->click("section-documents"));
  draw_now();
  // From "documents" the Down key moves to "git" and already reports it; Enter then reports it
  // again, hence two entries for "git".
  key("down");
  key("enter");
  EXPECT_EQ(opened, (std::vector<std::string>{"documents", "documents", "git", "git"}))
      << "a click, the same again, a move of the cursor and Enter on it";
  EXPECT_EQ(count_logged("settings: open documents"), 2u);
  EXPECT_EQ(count_logged("settings: open git"), 2u);
  // Changed without any input, so a selection remembered inside the layout would still show "git"
  // here.
  open = "general";
  draw_now();
  EXPECT_EQ(shown_open(), std::vector<std::string>{"general"}) << "the owner's choice wins over the last pick";
}

TEST_F(SettingsTest, ALayoutWithoutSectionsShowsAnEmptyListBesideTheContent) {
  // With no entries the list has no height but keeps its place as a column, so the content still
  // starts 24 px after its right edge.
  column([] { return orv_gui::AnyElement(SettingsLayout({}, "", nullptr, box("page-content", 20))); });
  EXPECT_FLOAT_EQ(record("sections").bounds.size.height, 0.0f);
  EXPECT_FLOAT_EQ(record("page-content").bounds.left(), record("sections").bounds.right() + 24.0f);
}

TEST_F(SettingsTest, ARowPutsItsControlAtTheEndAndWrapsItWhenNarrow) {
  // At 80 px the row needs 160 + 16 + 80 = 256 of the 400 px and stays on one line. The builder
  // reads this variable by reference, so the later 300 makes it 476 and forces the wrap.
  float control_width = 80;
  column([&] {
    return orv_gui::AnyElement(orv_gui::div()
                                   .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; })
                                   .child(SettingsRow("Autosave").description("Save a moment after typing stops").control(box("switch", control_width)))
                                   .child(SettingsRow("Spelling")));
  });
  const orv_gui::Bounds row = record("settings-row-Autosave").bounds;
  EXPECT_FLOAT_EQ(record("switch").bounds.right(), row.right()) << "the control at the end";
  EXPECT_NEAR(record("switch").bounds.center().y, row.center().y, 0.5f) << "centred in the row";
  EXPECT_FLOAT_EQ(record("settings-row-Autosave").border_widths.bottom, 1.0f);
  EXPECT_EQ(record("settings-row-Autosave").border_color, theme::to_gui(p().border));
  const std::vector<std::string> texts = painted_texts();
  EXPECT_EQ(texts, (std::vector<std::string>{"Autosave", "Save a moment after typing stops", "Spelling"}));
  // Two rows are drawn but only the first was given a control, so one match shows that the second
  // adds none.
  EXPECT_EQ(frame().find_all("switch").size(), 1u) << "a row without a control shows its labels alone";

  // 160 px of labels, 16 px of gap and the control no longer fit in 400 px: it goes below.
  control_width = 300;
  draw_now();
  EXPECT_GT(record("switch").bounds.top(), record("settings-row-Autosave").bounds.top() + 12 + 20)
      << "under the label group, 0.5 rem on";
}

// A row's id is "settings-row-" followed by its label, so equal labels give equal ids and only
// find_all() shows both rows.
TEST_F(SettingsTest, TwoRowsOfOneLabelShareTheirId) {
  column([] {
    return orv_gui::AnyElement(orv_gui::div().child(SettingsRow("Font")).child(SettingsRow("Font")));
  });
  EXPECT_EQ(frame().find_all("settings-row-Font").size(), 2u);
}

TEST_F(SettingsTest, ASectionStacksItsHeadingDescriptionAndRows) {
  bool with_rows = true;
  column([&] {
    SettingsSection s = SettingsSection("Editing").description("How typing behaves");
    // The chain is called on the moved-from `s`; constructing a whole section from its result
    // first means the assignment back to `s` takes a finished value.
    if (with_rows) s = SettingsSection(std::move(s).row(SettingsRow("Autosave")).row(SettingsRow("Spelling")));
    return orv_gui::AnyElement(std::move(s));
  });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"Editing", "How typing behaves", "Autosave", "Spelling"}));
  const orv_gui::Bounds first = record("settings-row-Autosave").bounds, second = record("settings-row-Spelling").bounds;
  EXPECT_FLOAT_EQ(second.top(), first.bottom()) << "rows follow one another";
  const std::vector<const orv_gui::TextLinePrim*> lines = painted<orv_gui::TextLinePrim>();
  // An assertion that stops the test, since the checks below index the lines: 0 is the heading, 1
  // the description, 2 the first row's label.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]->font.weight, 600);
  EXPECT_FLOAT_EQ(lines[1]->line->size, 12.0f);
  EXPECT_EQ(lines[1]->color, theme::to_gui(p().fg_muted));
  // 4 px after the description, 8 px of padding, then the row's own 12 px.
  EXPECT_NEAR(lines[2]->bounds().top(), lines[1]->bounds().bottom() + 4 + 8 + 12, 0.5f);

  // The same builder now skips the rows, so neither of their labels may be left in the frame.
  with_rows = false;
  draw_now();
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"Editing", "How typing behaves"}));
}

TEST_F(SettingsTest, TheThemeSelectorShowsTheChoiceAndReportsANewOne) {
  // The choice is passed in at each build, and the callback below records without touching it, so
  // the selector stays on Dark until the test changes this variable.
  Appearance shown = Appearance::Dark;
  std::vector<Appearance> changed;
  column([&] {
    return orv_gui::AnyElement(ThemeSelector(
        "appearance", [&](Appearance a, orv_gui::Window&, orv_gui::App&) { changed.push_back(a); }, shown));
  });
  EXPECT_EQ(record("segment:0").text.value_or(""), "Light");
  EXPECT_EQ(record("segment:1").text.value_or(""), "Dark");
  EXPECT_EQ(record("segment:2").text.value_or(""), "System");
  // Segments are numbered in the order Light, Dark, System, so index 1 is the current choice.
  EXPECT_EQ(a11y("segment:1").info.checked, std::optional<bool>(true));
  EXPECT_EQ(a11y("segment:0").info.checked, std::optional<bool>(false));

  ASSERT_TRUE(input->click("segment:2"));
  draw_now();
  EXPECT_EQ(changed, std::vector<Appearance>{Appearance::System});
  EXPECT_EQ(count_logged("theme selector: System"), 1u);
  EXPECT_EQ(a11y("segment:1").info.checked, std::optional<bool>(true)) << "the selector changes nothing itself";

  // Replacing the global is enough: the texts are looked up again at the next build, while the
  // segment ids stay the same in both languages.
  cx.app().set_global(i18n::I18n("zh-CN"));
  shown = Appearance::Light;
  draw_now();
  EXPECT_EQ(record("segment:0").text.value_or(""), "浅色");
  EXPECT_EQ(record("segment:2").text.value_or(""), "跟随系统");
  EXPECT_EQ(a11y("segment:0").info.checked, std::optional<bool>(true));
}

TEST_F(SettingsTest, SelectMapsEveryOfferedKey) {
  std::vector<Appearance> changed;
  AppearanceFn f = [&](Appearance a, orv_gui::Window&, orv_gui::App&) { changed.push_back(a); };
  // Calls select() directly, with no click: each value goes to its key through appearance_key()
  // and has to come back to the callback as the same value.
  for (Appearance a : {Appearance::Light, Appearance::Dark, Appearance::System}) ThemeSelector::select(f, appearance_key(a), *window, cx.app());
  EXPECT_EQ(changed, (std::vector<Appearance>{Appearance::Light, Appearance::Dark, Appearance::System}));
  EXPECT_EQ(count_logged("theme selector: Light"), 1u);
  EXPECT_EQ(count_logged("theme selector: Dark"), 1u);
}

TEST(ThemeSelectorDeathTest, AKeyTheControlDoesNotOfferStops) {
  // In this style the child process runs the test binary afresh up to the death statement instead
  // of carrying on from a fork of the running one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Window : testing::ControlsWindow {
    // The fixture is created by hand here, so it needs a body for the pure virtual test method,
    // and its SetUp() has to be called explicitly.
    void TestBody() override {}
  };
  // The window is built inside the statement, so only the child process creates it. The message
  // has to match too, so dying for some other reason, such as calling the null callback, would not
  // pass.
  EXPECT_DEATH(
      {
        Window w;
        w.SetUp();
        ThemeSelector::select(nullptr, "theme.sepia", *w.window, w.cx.app());
      },
      "an appearance the control offers");
}

}  // namespace
}  // namespace orv_tavu_component::shell::settings
