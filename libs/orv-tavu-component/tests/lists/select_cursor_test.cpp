// The selectable list's keys over its cursor: moves without wrapping past disabled rows, ranges
// from the anchor, toggles, select-all, type-ahead on the virtual instants and Enter's press and
// release.
#include <orv_tavu_component/lists/select/cursor.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::lists::select {
namespace {

using namespace std::chrono_literals;

// "shift-down", "ctrl-a": modifiers, then the key.
orv_gui::Keystroke k(std::string_view text) {
  orv_gui::Keystroke ks;
  // Each pass takes one modifier off the front, so "shift-down" sets shift and leaves "down". The
  // bound on `dash + 1` keeps a dash that ends the text as the key itself: "ctrl--" gives control
  // and "-". A prefix that is neither shift nor ctrl is dropped without a sign.
  for (auto dash = text.find('-'); dash != std::string_view::npos && dash + 1 < text.size(); dash = text.find('-')) {
    std::string_view m = text.substr(0, dash);
    if (m == "shift") ks.modifiers.shift = true;
    if (m == "ctrl") ks.modifiers.control = true;
    text.remove_prefix(dash + 1);
  }
  ks.key = std::string(text);
  return ks;
}

// Holds what the caller of the cursor functions has to keep between events: rows, cursor, clock
// and the last selection. It is filled as an aggregate, so `rows` and `multiple` must stay the
// first two fields for `ListDriver{sample(), false}` to work.
struct ListDriver {
  std::vector<ListRow> rows;
  bool multiple = true;
  Cursor cursor;
  orv_gui::Instant now{};
  std::vector<std::string> selected;
  std::vector<std::string> activated;

  // Presses `key`, producing `text`; true when the list stopped the event.
  bool down(std::string_view key, std::string_view text = "") {
    KeyOutcome o = key_down(cursor, rows, k(key), text, now);
    // Two steps: the key only asks for a selection, and `select` may still answer with none, in
    // which case the earlier selection stands.
    if (o.select)
      if (auto ids = select(cursor, rows, o.select->first, o.select->second, multiple)) selected = *ids;
    return o.stop;
  }
  bool up(std::string_view key) {
    bool stop = false;
    // The release yields a row index only when an earlier press armed it; `stop` is reported
    // either way.
    if (auto r = key_up(cursor, rows, k(key), stop)) activated.push_back(rows[*r].id);
    return stop;
  }
  bool type(std::string_view letter) { return down(letter, letter); }
};

// Two rows are disabled: r2 in the middle, to be stepped over, and r6 at the end, so that the last
// row the cursor can reach is r5. Four labels start with b in either case, for type-ahead.
std::vector<ListRow> sample() {
  return {{"r0", "Alpha"},  {"r1", "Bravo"},         {"r2", "Beta", true}, {"r3", "Bell"},
          {"r4", "bbq"},    {"r5", "Charlie"},       {"r6", "Delta", true}};
}

TEST(SelectableList, MovesStopAtTheEndsAndSkipDisabledRows) {
  ListDriver d{sample()};
  struct Step {
    const char* key;
    std::size_t active;
    std::vector<std::string> selected;
  };
  // The steps build on each other. Down from 1 passes the disabled r2 to 3, and "end" stops at 5
  // because r6 is disabled. After "home" the anchor is r0, so the second shift-down selects rows 0
  // to 3, the disabled r2 included.
  const std::vector<Step> steps = {
      {"down", 1, {"r1"}},  {"down", 3, {"r3"}}, {"end", 5, {"r5"}},  {"down", 5, {"r5"}},
      {"home", 0, {"r0"}},  {"up", 0, {"r0"}},   {"shift-down", 1, {"r0", "r1"}},
      {"shift-down", 3, {"r0", "r1", "r2", "r3"}}, {"down", 4, {"r4"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    EXPECT_TRUE(d.down(s.key)) << "named keys are consumed even when nothing moves";
    EXPECT_EQ(d.cursor.active, s.active);
    EXPECT_EQ(d.selected, s.selected);
  }
  // The last plain move took the anchor along; the shift moves before it left the anchor at r0.
  EXPECT_EQ(d.cursor.anchor_id, "r4");
  EXPECT_FALSE(d.down("pageup")) << "other keys pass on";
}

TEST(SelectableList, SpaceTogglesAndSelectAllNeedsAMultipleList) {
  ListDriver d{sample()};
  d.down("down");
  d.down("ctrl-a");
  EXPECT_EQ(d.selected.size(), 7u) << "select-all includes disabled rows";
  // Select-all left the cursor on row 1, so space takes r1 out of the seven.
  EXPECT_TRUE(d.down("space"));
  EXPECT_EQ(d.selected, (std::vector<std::string>{"r0", "r2", "r3", "r4", "r5", "r6"}));
  // Set by hand, since the keys never stop on a disabled row.
  d.cursor.active = 2;
  d.down("space");
  EXPECT_EQ(d.selected.size(), 6u) << "space on a disabled row does nothing";

  ListDriver single{sample(), false};
  single.down("down");
  single.down("shift-down");
  EXPECT_EQ(single.selected, std::vector<std::string>{"r3"}) << "ranges act as plain selects";
  single.down("ctrl-a");
  EXPECT_EQ(single.selected, std::vector<std::string>{"r3"});
  // Space would toggle r3 off in a multiple list; here it selects r3 again.
  single.down("space");
  EXPECT_EQ(single.selected, std::vector<std::string>{"r3"});
}

TEST(SelectableList, TypeAheadRestartsAfter800msOfQuiet) {
  ListDriver d{sample()};
  struct Step {
    orv_gui::Duration wait;
    const char* letter;
    std::size_t active;
  };
  // The waits of 801 ms lie just past the limit, those of 100 ms well within it. A single letter
  // searches after the active row, while a longer text may match the active row too: "bb" stays on
  // bbq.
  const std::vector<Step> steps = {
      {0ms, "b", 1},    // the next row after the active one starting with b
      {900ms, "b", 3},  // after a pause: the next one, past the disabled Beta
      {801ms, "b", 4},
      {801ms, "b", 1},  // wrapping round
      {100ms, "e", 3},  // "be" from the current row
      {900ms, "b", 4},
      {100ms, "b", 4},  // "bb": bbq itself
      {100ms, "x", 4},  // "bbx": nothing, nothing changes
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "+" << s.wait.count() / 1000000 << "ms " << s.letter);
    // Only the virtual instant moves; the test never sleeps.
    d.now += s.wait;
    d.type(s.letter);
    EXPECT_EQ(d.cursor.active, s.active);
  }
  // No time has passed since the x. Had that x alone been dropped from the typed text, "bb" and q
  // would find bbq.
  EXPECT_FALSE(d.type("q")) << "a letter that finds nothing passes on";
  d.now += 1s;
  EXPECT_TRUE(d.down("shift-C", "C")) << "shift may be held";
  EXPECT_EQ(d.cursor.active, 5u);
  EXPECT_FALSE(d.down("ctrl-d", "d")) << "with control the key is no letter";
}

TEST(SelectableList, EnterActivatesOnlyWhenPressedAndReleasedOnTheList) {
  ListDriver d{sample()};
  EXPECT_FALSE(d.up("enter")) << "a press elsewhere released here does nothing";
  EXPECT_TRUE(d.down("enter"));
  EXPECT_TRUE(d.up("enter"));
  EXPECT_EQ(d.activated, std::vector<std::string>{"r0"});
  // The release is a plain Enter, so it is the press that must refuse to arm.
  d.down("shift-enter");
  d.up("enter");
  EXPECT_EQ(d.activated.size(), 1u) << "with shift held Enter does not arm";
  d.cursor.active = 6;
  d.down("enter");
  d.up("enter");
  EXPECT_EQ(d.activated.size(), 1u) << "a disabled row is not activated";

  // With no rows the cursor's index 0 points at nothing, and even named keys pass on.
  ListDriver empty{{}};
  EXPECT_FALSE(empty.down("down"));
  EXPECT_FALSE(empty.down("enter"));
  EXPECT_FALSE(empty.up("enter"));
  EXPECT_FALSE(empty.type("a"));
}

}  // namespace
}  // namespace orv_tavu_component::lists::select
