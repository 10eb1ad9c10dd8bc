// The command palette in a test window: the browse sections with the recent commands, typing that
// ranks and puts the highlight back on the first row, Up and Down round the ends, Enter and
// clicks that pick (closing first), Escape, and a palette opened again starting empty.
#include "../menus/menu_window.hpp"

#include <orv_tavu_component/navigation/palette/kinds.hpp>

#include <orv_gui/elements/layer_element.hpp>

namespace orv_tavu_component::navigation::palette {
namespace {

using orv_gui::AnyElement;

// Two plain functions are checked first, `browse_sections` and `step_highlight`, then the whole
// palette in a window. The fixture draws the palette only while `shown` is true; its close
// callback sets `shown` to false, as an owner would, and `events` keeps the order in which close
// and pick arrive. With an empty query the rows come from the browse sections, and with a typed
// one from the ranking. Rows are numbered through all sections, so `row:1` may belong to the
// second one.
TEST(PaletteBrowse, RecentRowsComeFirstThenTheGroupsAsGiven) {
  const std::vector<PaletteGroup> groups = {
      {"File", {{"new", "New file", "ctrl-n", {}}, {"open", "Open…", {}, {}}}},
      {"Empty", {}},
      {std::nullopt, {{"quit", "Quit", {}, {}}}},
  };
  struct Case {
    std::vector<std::string> recent;
    std::vector<std::string> titles;  // "-" for a section without a title
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {{"open", "gone", "open"}, {"Recent", "File", "-"}, {"gone"}},
      {{}, {"File", "-"}, {}},
      {{"nowhere"}, {"File", "-"}, {"nowhere"}},
  };
  for (const Case& c : cases) {
    BrowseSections b = browse_sections(groups, c.recent, "Recent");
    std::vector<std::string> titles;
    for (const PaletteSection& s : b.sections) titles.push_back(s.title.value_or("-"));
    EXPECT_EQ(titles, c.titles) << "a group without items has no header, an empty recent list no section";
    EXPECT_EQ(b.gone, c.gone);
  }
  BrowseSections b = browse_sections(groups, {"open", "open"}, "Recent");
  ASSERT_EQ(b.sections[0].rows.size(), 2u) << "a recent id listed twice shows twice";
  // Browse rows have no query behind them, so there are no matched bytes to mark.
  EXPECT_TRUE(b.sections[0].rows[0].ranges.empty());
  EXPECT_EQ(b.sections[1].rows[0].label, "New file") << "groups keep their own order";
}

TEST(PaletteBrowse, TheHighlightStepsRoundTheEnds) {
  EXPECT_EQ(step_highlight(0, 3, -1), 2u);
  EXPECT_EQ(step_highlight(2, 3, 1), 0u);
  // With three rows, index 7 is first pulled back to 2, and one step down from there wraps to 0.
  // This covers a highlight left over from a longer list.
  EXPECT_EQ(step_highlight(7, 3, 1), 0u) << "an index past the rows counts as the last";
  EXPECT_EQ(step_highlight(0, 0, 1), std::nullopt);
}

// Four commands and one recent id give five rows while browsing: 0 is the recent Save, 1 to 3 are
// the File group, and 4 is Export as PDF. The row numbers in the tests below rest on this order.
struct PaletteViewTest : testing::MenuWindow {
  bool shown = true;
  std::vector<std::string> events;
  std::vector<std::string> recent = {"save"};

  void SetUp() override {
    MenuWindow::SetUp();
    keys::bind_input_keys(cx.app());
    content = [this] {
      orv_gui::Div page = orv_gui::div().id("page").with_style([](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::px(400);
        s.height = orv_gui::px(300);
      });
      // With `shown` false the page is drawn without a palette, so closing takes effect at the
      // next draw. Setting it to true again builds the palette anew.
      if (shown)
        std::move(page).child(
            CommandPalette("command-palette", [this](orv_gui::Window&, orv_gui::App&) { events.push_back("close"); shown = false; })
                .group("File", {{"new", "New file", "ctrl-n", {}}, {"save", "Save", "ctrl-s", {}}, {"save-as", "Save as", {}, {}}})
                .group("Export", {{"pdf", "Export as PDF", {}, {}}})
                .recent(recent)
                .on_pick([this](std::string id, orv_gui::Window&, orv_gui::App&) { events.push_back("pick " + id); }));
      return AnyElement(orv_gui::layered_root(std::move(page)));
    };
    settle();
    wait(std::chrono::milliseconds(250));
  }
  bool highlighted(int r) {
    const auto* rec = frame().find(fmt::format("row:{}", r));
    if (rec == nullptr) ADD_FAILURE() << "no row " << r;
    // The highlight is read from the row's background, which a row has only while it is marked. A
    // missing row is a failure as well as false.
    return rec != nullptr && rec->background.has_value();
  }
  // The row's texts run together: a highlighted label is drawn in pieces.
  std::string row_text(int r) {
    const auto* rec = frame().find(fmt::format("row:{}", r));
    std::string t = rec ? rec->text.value_or("") : "";
    // Text pieces are separated by line breaks in the record; with these removed, the label "Save"
    // and the shortcut "ctrl-s" read as "Savectrl-s" however the label was split.
    std::erase(t, '\n');
    return t;
  }
  void type(std::string_view s) {
    input->type_text(s);
    draw();
  }
};

TEST_F(PaletteViewTest, BrowsingShowsTheRecentCommandsFirstAndTypingRanks) {
  EXPECT_EQ(row_text(0), "Savectrl-s") << "the recent command comes first";
  EXPECT_EQ(row_text(1), "New filectrl-n");
  EXPECT_TRUE(highlighted(0));
  tap("down");
  tap("down");
  EXPECT_TRUE(highlighted(2));
  type("sa");
  EXPECT_TRUE(highlighted(0)) << "typing puts the highlight on the first row";
  EXPECT_EQ(row_text(0), "Savectrl-s") << "the shorter of two equal matches first";
  EXPECT_EQ(row_text(1), "Save as");
  // Only two rows are left, so the Recent section is not shown while a query is typed; otherwise
  // Save would appear twice.
  EXPECT_EQ(frame().find("row:2"), nullptr);
  // Typing adds to the query, which is now "sazz" and matches no command.
  type("zz");
  EXPECT_NE(frame().find("empty"), nullptr);
  EXPECT_EQ(frame().find("empty")->text.value_or(""), "No matching commands");
  tap("enter");
  EXPECT_TRUE(events.empty()) << "enter on no rows does nothing and keeps the palette";
  EXPECT_NE(frame().find("panel"), nullptr);
}

TEST_F(PaletteViewTest, UpAndDownGoRoundTheEnds) {
  tap("up");
  EXPECT_TRUE(highlighted(4)) << "up from the first row highlights the last";
  tap("down");
  EXPECT_TRUE(highlighted(0)) << "down from the last highlights the first";
}

TEST_F(PaletteViewTest, APickClosesFirstThenReportsAndTheNextOpeningStartsEmpty) {
  type("pdf");
  tap("enter");
  // The order matters to an owner: by the time the pick is handled, the palette has already been
  // told to close.
  EXPECT_EQ(events, (std::vector<std::string>{"close", "pick pdf"}));
  EXPECT_EQ(count_logged("palette command-palette: picked pdf"), 1u);
  EXPECT_EQ(frame().find("panel"), nullptr);

  shown = true;
  draw();
  EXPECT_EQ(row_text(0), "Savectrl-s") << "opened again, the query is empty";
  events.clear();
  // Browsing again, row 1 is New file, the first row after the single recent one. A click must
  // take the same path as Enter, close before pick.
  ASSERT_TRUE(input->click("row:1"));
  draw();
  EXPECT_EQ(events, (std::vector<std::string>{"close", "pick new"}));
}

TEST_F(PaletteViewTest, EscapeOnlyCloses) {
  tap("escape");
  EXPECT_EQ(events, std::vector<std::string>{"close"});
  EXPECT_EQ(count_logged("picked"), 0u);
}

TEST_F(PaletteViewTest, ARecentCommandThatIsGoneIsLogged) {
  recent = {"vanished", "save"};
  draw();
  // The count has a lower bound only, since the line is logged with each drawing and the number of
  // drawings is not fixed.
  EXPECT_GE(count_logged("command palette command-palette: recent vanished is gone"), 1u) << "at each drawing";
  // The unknown id takes up no row, so Save, second in the list, still comes first.
  EXPECT_EQ(row_text(0), "Savectrl-s");
}

}  // namespace
}  // namespace orv_tavu_component::navigation::palette
