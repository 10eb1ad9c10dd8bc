// What the window's choice controls mean: mode and pane values compared whole, the export format
// kept only while its panel is open, outline values read as decimal indices, wheel zoom adding up
// pixels, when the side pane's search runs again, and the selectors' segments and rename texts.
#include <orv_zivu/menus/choices.hpp>
#include <orv_zivu/menus/selectors.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv_zivu::test {
namespace {

using menus::Pane;

// Both readers match the whole string exactly, with no trimming and no case folding, but they
// differ on a miss. An unknown mode gives no value, so the caller can tell it from a real choice,
// while an unknown pane becomes Files.
TEST(Choices, ModeAndPaneValuesAreComparedWhole) {
  // "Visual" and "visual " differ from a real value by one letter's case and by one trailing
  // space, and both must give no mode.
  const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> modes = {
      {"visual", 0}, {"source", 1}, {"preview", 2}, {"Visual", std::nullopt}, {"visual ", std::nullopt},
      {"", std::nullopt}, {"split", std::nullopt}};
  for (const auto& [value, mode] : modes) EXPECT_EQ(menus::mode_of_choice(value), mode) << value;

  // The last three rows cover the fallback: wrong case, empty text and a trailing newline all land
  // on Files, the same result as the real value "files".
  const std::vector<std::pair<std::string, Pane>> panes = {
      {"search", Pane::Search}, {"outline", Pane::Outline}, {"files", Pane::Files},
      {"Search", Pane::Files},  {"", Pane::Files},          {"outline\n", Pane::Files}};
  for (const auto& [value, pane] : panes) EXPECT_EQ(menus::pane_of_choice(value), pane) << value;

  // The scope has two outcomes, so whatever is not exactly "folder" counts as file scope,
  // including the empty string and the longer "folders".
  EXPECT_TRUE(menus::scope_is_folder("folder"));
  for (std::string_view other : {"file", "Folder", "", "folders"}) EXPECT_FALSE(menus::scope_is_folder(other)) << other;
}

TEST(Choices, AnExportFormatIsKeptOnlyWhileThePanelIsOpen) {
  struct Case {
    std::uint8_t stored;
    std::string value;
    std::uint8_t after;
  };
  // Stored 0 to 3 are the open panel's formats and 4 means closed. A known value replaces an open
  // format, so 0 with "pdf" becomes 2. An unknown one keeps it: "PDF" fails on case, and "html" is
  // a file extension, not a choice value.
  const std::vector<Case> cases = {
      {0, "pdf", 2},  {2, "page", 0}, {0, "linked", 1}, {1, "text", 3},
      {3, "PDF", 3},  {0, "html", 0},
      // Closed: nothing a control reports changes the stored value.
      {4, "pdf", 4},  {4, "text", 4}, {4, "bogus", 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(menus::export_format_after_choice(c.stored, c.value), c.after) << int(c.stored) << " " << c.value;

  // Pins the table behind the numbers above. Each format's number equals its position, and two
  // rows share the extension html, so the extension alone can't identify a format.
  std::vector<std::string> rows;
  for (const auto& f : menus::export_formats())
    rows.push_back(fmt::format("{} {} {} {}", f.value, f.number, f.extension, f.label));
  EXPECT_EQ(rows, (std::vector<std::string>{"page 0 html zivu.export.page", "linked 1 html zivu.export.linked",
                                            "pdf 2 pdf zivu.export.pdf", "text 3 txt zivu.export.text"}));
  // The closed value has no row, so a lookup with it gives null and a caller has to check before
  // using the result.
  EXPECT_EQ(menus::export_format_row(4), nullptr);
}

TEST(Choices, AnOutlineValueIsADecimalIndexBelowTheCount) {
  std::vector<std::string> lines;
  // The logger is process-wide, so it is cleared before this test's sink goes in. The sink writes
  // into the local vector by reference, which is why the reset at the end must come before that
  // vector is gone.
  orv::reset_logger_for_tests();
  ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                  {orv::LogSink{-1, false, [&](std::string_view l) { lines.emplace_back(l); }}}));
  struct Case {
    std::string value;
    std::size_t count;
    std::optional<std::size_t> pick;
  };
  // One leading plus and leading zeros are accepted, so "007" is 7; spaces, a minus, a second
  // plus, hex and non-ASCII digits are not. The index must be below the count: 8 of 8 fails, and
  // so does 0 of 0. The last row is one past the 64-bit maximum and must be refused, since
  // wrapping round would turn it into a valid 0.
  const std::vector<Case> cases = {
      {"0", 8, 0},
      {"+2", 8, 2},
      {"7", 8, 7},
      {"007", 8, 7},
      {"8", 8, std::nullopt},
      {"0", 0, std::nullopt},
      {"-1", 8, std::nullopt},
      {"2 ", 8, std::nullopt},
      {" 2", 8, std::nullopt},
      {"", 8, std::nullopt},
      {"+", 8, std::nullopt},
      {"++2", 8, std::nullopt},
      {"0x2", 8, std::nullopt},
      {"\u0661", 8, std::nullopt},
      {"18446744073709551615", std::numeric_limits<std::size_t>::max(), std::nullopt},
      {"18446744073709551616", std::numeric_limits<std::size_t>::max(), std::nullopt},
  };
  for (const Case& c : cases) {
    lines.clear();
    const auto pick = menus::outline_pick(c.value, c.count);
    EXPECT_EQ(pick, c.pick) << c.value;
    // A refusal logs exactly one line and a successful pick logs none, so the check below works in
    // both directions. Clearing the lines before each case keeps an earlier refusal from counting.
    const bool logged = lines.size() == 1 && lines[0].find("zivu: the outline chose no heading") != std::string::npos;
    EXPECT_EQ(logged, !pick.has_value()) << c.value;
  }
  // The largest index that can be below the largest count, so the range check must not cut off the
  // top of the range.
  EXPECT_EQ(menus::outline_pick("18446744073709551614", std::numeric_limits<std::size_t>::max()),
            std::size_t{18446744073709551614u}) << "every 64-bit number is read";
  orv::reset_logger_for_tests();
}

TEST(Choices, WheelZoomAddsPixelsUpFiftyToAStep) {
  struct Event {
    bool lines;
    float delta;
    std::int64_t steps;
    float rest_after;
  };
  struct Case {
    std::string name;
    std::vector<Event> events;
  };
  // Pixels join the rest, each full 50 is a step, and the remainder keeps its sign. In the second
  // case 130 gives 2 steps and leaves 30, then 30 - 80 = -50 gives -1 and leaves 0. Rounding down
  // instead of towards zero would make -49 a step at once. A NaN must not reach the rest, because
  // every later sum would then be NaN too.
  const std::vector<Case> cases = {
      {"three small pixel moves make one step", {{false, 20, 0, 20}, {false, 20, 0, 40}, {false, 20, 1, 10}}},
      {"a large move makes several, the rest kept", {{false, 130, 2, 30}, {false, -80, -1, 0}}},
      {"cut towards zero both ways", {{false, -49, 0, -49}, {false, -2, -1, -1}, {false, 51, 1, 0}}},
      {"a line counts one step whatever its size", {{true, 7, 1, 0}, {true, -0.25f, -1, 0}, {true, 0, 0, 0}}},
      {"lines leave the pixel rest alone", {{false, 30, 0, 30}, {true, 3, 1, 30}, {false, 20, 1, 0}}},
      {"a line that is not a number moves nothing", {{true, std::nanf(""), 0, 0}}},
      {"pixels that are not a number leave the rest", {{false, 30, 0, 30}, {false, std::nanf(""), 0, 30}, {false, 20, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rest is passed by reference and carried from one event to the next, so the events of a
    // case depend on their order. Each case starts again from zero.
    float rest = 0;
    for (const Event& e : c.events) {
      EXPECT_EQ(menus::wheel_zoom_steps(e.lines, e.delta, rest), e.steps);
      EXPECT_FLOAT_EQ(rest, e.rest_after);
    }
  }
}

TEST(Choices, TheSearchRunsAgainOnlyWhenItsScopeMovedAndItHadAQuery) {
  struct Case {
    std::string name;
    bool folder;
    menus::SearchKept kept;
    std::optional<std::uint64_t> tab;
    std::uint64_t revision;
    bool stale;
  };
  // The kept search ran on tab 1 at folder revision 4. The cases change one of these at a time.
  const menus::SearchKept on_tab_1{1, 4, false};
  // File scope compares only the tab and folder scope only the revision, so a change in the other
  // one is ignored. Having no tab is a value of its own: none against none is unchanged, while
  // none against tab 1 is stale in either direction.
  const std::vector<Case> cases = {
      {"file scope, same tab", false, on_tab_1, 1, 4, false},
      {"file scope, another tab", false, on_tab_1, 2, 4, true},
      {"file scope, no tab now", false, on_tab_1, std::nullopt, 4, true},
      {"file scope, a tab after none", false, {std::nullopt, 4, false}, 1, 4, true},
      {"file scope, none and none", false, {std::nullopt, 4, false}, std::nullopt, 4, false},
      {"file scope ignores a new folder", false, on_tab_1, 1, 5, false},
      {"folder scope, another tab", true, on_tab_1, 2, 4, false},
      {"folder scope, a new folder", true, on_tab_1, 1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menus::search_is_stale(c.folder, c.kept, c.tab, c.revision), c.stale);
    EXPECT_EQ(menus::search_wants_refresh(c.folder, c.kept, c.tab, c.revision), c.stale);
    // The same case with its query emptied: even a stale search then asks for no refresh.
    menus::SearchKept empty = c.kept;
    empty.query_empty = true;
    EXPECT_FALSE(menus::search_wants_refresh(c.folder, empty, c.tab, c.revision)) << "an empty query is not searched";
  }
}

// Runs once per language. Expected texts come from the same installed catalogue as the actual
// ones, so these tests check which key is used, not its wording.
class Selectors : public ::testing::TestWithParam<const char*> {
 protected:
  orv_gui::TestAppContext cx;
  void SetUp() override { orv_ui::i18n::install_catalogue(GetParam(), cx.app()); }
  std::string tr(std::string_view key) { return *orv_ui::i18n::text(cx.app(), key); }
  // Flattens each segment to one string, so a single comparison covers value, label, icon and
  // order, and a failure prints readably.
  std::vector<std::string> rows(const menus::Segments& segments) {
    std::vector<std::string> out;
    for (const auto& s : segments)
      out.push_back(fmt::format("{} {} {}", s.key, s.label, static_cast<int>(s.icon)));
    return out;
  }
};

// A segment's key is the value its control reports, so these strings have to be the ones the
// choice readers accept, such as "visual" for mode 0.
TEST_P(Selectors, EachSelectorOffersItsSegmentsInOrder) {
  using orv_tavu_component::icons::IconName;
  const auto seg = [&](std::string_view value, std::string_view key, IconName icon) {
    return fmt::format("{} {} {}", value, tr(key), static_cast<int>(icon));
  };
  EXPECT_EQ(rows(menus::mode_segments(cx.app())),
            (std::vector<std::string>{seg("visual", "zivu.mode.visual", IconName::PenLine),
                                      seg("source", "zivu.mode.source", IconName::Code),
                                      seg("preview", "zivu.mode.preview", IconName::Eye)}));
  EXPECT_EQ(rows(menus::pane_segments(cx.app())),
            (std::vector<std::string>{seg("files", "zivu.pane.files", IconName::Folder),
                                      seg("outline", "zivu.pane.outline", IconName::List),
                                      seg("search", "zivu.pane.search", IconName::Search)}));
  EXPECT_EQ(rows(menus::scope_segments(cx.app())),
            (std::vector<std::string>{seg("file", "zivu.search.file", IconName::File),
                                      seg("folder", "zivu.search.folder", IconName::Folder)}));
  // The formats have no icon: the value one past the last icon.
  EXPECT_EQ(static_cast<int>(IconName::None), 307);
  EXPECT_EQ(rows(menus::export_format_segments(cx.app())),
            (std::vector<std::string>{seg("page", "zivu.export.page", IconName::None),
                                      seg("linked", "zivu.export.linked", IconName::None),
                                      seg("pdf", "zivu.export.pdf", IconName::None),
                                      seg("text", "zivu.export.text", IconName::None)}));
}

TEST_P(Selectors, TheRenameFieldShowsTheTextOfItsComplaint) {
  const menus::RenameMessages messages(cx.app());
  EXPECT_EQ(messages.message(std::nullopt), std::nullopt);
  EXPECT_EQ(messages.message("zivu.rename.bad"), tr("zivu.rename.bad"));
  // The formats text starts without a dot because the message supplies the first one itself, as
  // the English ".md, .markdown" shows.
  const std::string format = *orv_ui::i18n::text(cx.app(), "zivu.rename.format", {{"formats", "md, .markdown"}});
  EXPECT_EQ(messages.message("zivu.rename.format"), format);
  // Catches a translation that leaves out the placeholder, which the comparison above would miss
  // because both sides would lack the formats.
  EXPECT_NE(format.find("md, .markdown"), std::string::npos);
  // An unknown complaint falls back to the format message, so the field still shows a text.
  EXPECT_EQ(messages.message("anything else"), format);
}

INSTANTIATE_TEST_SUITE_P(Languages, Selectors, ::testing::Values("en-US", "zh-CN"));

// Spells the English out literally, since the tests run per language would still pass if the
// catalogue's wording changed.
TEST(Selectors, EnglishTextsOfTheSelectors) {
  orv_gui::TestAppContext cx;
  orv_ui::i18n::install_catalogue("en-US", cx.app());
  const menus::RenameMessages messages(cx.app());
  EXPECT_EQ(messages.message("zivu.rename.bad"), "Enter a file name without slashes");
  EXPECT_EQ(messages.message("zivu.rename.format"), "The name must end in .md, .markdown");
  std::vector<std::string> labels;
  for (const auto& s : menus::export_format_segments(cx.app())) labels.push_back(s.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"HTML", "HTML and Folder", "PDF", "Plain Text"}));
}

}  // namespace
}  // namespace orv_zivu::test
