// Fitted text against a measurer of fixed widths (where the ellipsis goes, what is stripped
// before it, the widths at which nothing fits) and the key labels of every style.
#include <orv_tavu_component/typography/fit.hpp>
#include <orv_tavu_component/typography/keys.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orv_tavu_component::typography {
namespace {

// 10 px for every character, "…" included.
float ten_per_char(std::string_view s) { return 10.0f * float(fit::scalar_values(s).size()); }

TEST(FitText, KeepsTheLongestCutThatFitsAndStripsPunctuationBeforeTheEllipsis) {
  struct Case {
    std::string text;
    float room;
    std::string fitted;
  };
  const std::vector<Case> cases = {
      {"Hello, world", 120, "Hello, world"},  // fits whole: no ellipsis
      {"Hello, world", 80, "Hello…"},        // keeps 7 ("Hello, "): the comma and the space go
      {"Hello, world", 90, "Hello, w…"},     // keeps 8: the eighth character stays
      {"Hello, world", 30, "He…"},
      {"Hello, world", 10, "…"},
      {"Hello, world", 9.5f, ""},  // narrower than "…" alone
      {"a.,;: b", 25, "a…"},       // stripping repeats over every mark and space
      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit::fit_text(c.text, c.room, ten_per_char), c.fitted) << c.text << " in " << c.room;
}

TEST(FitText, CutsBetweenScalarValuesAndNeverFitsANotANumberWidth) {
  // Two-byte, three-byte and four-byte characters: a cut never splits one.
  EXPECT_EQ(fit::fit_text("éé漢漢😀😀", 40, ten_per_char), "éé漢…");
  auto nan_width = [](std::string_view s) { return s == "…" ? 5.0f : NAN; };
  EXPECT_EQ(fit::fit_text("anything", 100, nan_width), "…") << "every candidate is NaN wide; only the floor fits";
}

TEST(FitText, MeasuresAboutLogNCandidates) {
  int calls = 0;
  auto counting = [&](std::string_view s) {
    ++calls;
    return ten_per_char(s);
  };
  (void)fit::fit_text(std::string(1000, 'x'), 300, counting);
  EXPECT_LE(calls, 2 + 11) << "the whole text, the ellipsis, then one per halving step";
}

TEST(KeyLabels, ShowEachStyleInTheFixedModifierOrder) {
  struct Case {
    std::string keystroke;
    keys::KeyStyle style;
    std::vector<std::string> parts;
  };
  const std::vector<Case> cases = {
      {"secondary-shift-s", 0, {"⇧", "⌘", "S"}},
      {"secondary-shift-s", 2, {"Ctrl", "Shift", "S"}},
      {"secondary-shift-s", 1, {"Ctrl", "Shift", "S"}},
      {"cmd-alt-ctrl-fn-f12", 1, {"Ctrl", "Alt", "Win", "Fn", "F12"}},
      {"cmd-alt-ctrl-fn-f12", 0, {"⌃", "⌥", "⌘", "fn", "F12"}},
      {"cmd-up", 2, {"Super", "↑"}},
      {"escape", 0, {"⎋"}},
      {"escape", 2, {"Esc"}},
      {"delete", 0, {"⌦"}},
      {"delete", 1, {"Del"}},
      {"pagedown", 0, {"PgDn"}},
      {"shift-tab", 2, {"Shift", "Tab"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys::keystroke_parts(keys::platform_keystroke(c.keystroke, c.style != 0), c.style), c.parts)
        << c.keystroke << " in style " << int(c.style);
}

TEST(KeyLabels, ShortcutTextsJoinWithPlusOnlyInTheWordStyles) {
  EXPECT_EQ(keys::shortcut_label("secondary-s", 0), "⌘S");
  EXPECT_EQ(keys::shortcut_label("secondary-s", 2), "Ctrl+S");
  EXPECT_EQ(keys::shortcut_label("secondary-k secondary-s", 1), "Ctrl+K Ctrl+S") << "a chord keeps its keystrokes apart";
}

TEST(KeyLabelsDeathTest, AKeystrokeThatDoesNotParseStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(keys::platform_keystroke("secondary-nosuchkey", true), "bad keystroke secondary-nosuchkey: ");
}

}  // namespace
}  // namespace orv_tavu_component::typography
