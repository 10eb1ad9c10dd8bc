// A text leaf marked to truncate paints one line that ends in "…" inside its box when the text
// does not fit, and the whole text when it does.
#include "controls_window.hpp"

namespace orv_tavu_component {
namespace {

using orv_gui::AnyElement;

// Shows one truncating text leaf at a time in a test window and checks the painted line against
// the box around it. The fixture keeps the painted text primitives that hold characters, so an
// empty line doesn't count towards the one line expected. Each case builds a new element tree
// through show, and the records and primitives are read after it.
struct TruncatedText : testing::ControlsWindow {
  std::vector<const orv_gui::TextLinePrim*> lines() {
    std::vector<const orv_gui::TextLinePrim*> out;
    for (const orv_gui::TextLinePrim* l : painted<orv_gui::TextLinePrim>())
      if (!l->text().empty()) out.push_back(l);
    return out;
  }
};

TEST_F(TruncatedText, OverflowEndsInAnEllipsisInsideTheBox) {
  struct Case {
    float width;
    std::string text;
    bool cut;
  };
  const Case cases[] = {
      {90, "meeting notes from the planning week.md", true},
      {90, "\u4f1a\u8bae\u8bb0\u5f55\u548c\u8ba1\u5212\u5468\u7684\u7b14\u8bb0.md", true},
      {400, "notes.md", false},
  };
  for (const Case& c : cases) {
    show([&] {
      return AnyElement(orv_gui::div()
                            .id("box")
                            .with_style([&](orv_gui::StyleRefinement& s) {
                              s.width = orv_gui::px(c.width);
                              s.text.font_family = "DejaVu Sans";
                              s.text.font_size = orv_gui::px(14);
                            })
                            .child(orv_gui::text(c.text).no_wrap().truncate()));
    });
    const std::vector<const orv_gui::TextLinePrim*> painted = lines();
    ASSERT_EQ(painted.size(), 1u) << c.text;
    const std::string shown(painted[0]->text());
    const orv_gui::Bounds box = record("box").bounds;
    if (c.cut) {
      // The ellipsis U+2026 takes three bytes in UTF-8. A shorter string would make the
      // subtraction below wrap round and substr throw.
      ASSERT_GE(shown.size(), 3u) << shown;
      EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026") << shown;
      // rfind from position 0 can match only at the start, so a result of 0 means the part before
      // the ellipsis is an unbroken prefix.
      EXPECT_EQ(c.text.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << "a prefix of the text: " << shown;
      EXPECT_LE(painted[0]->bounds().right(), box.right() + 0.5f) << shown;
    } else {
      EXPECT_EQ(shown, c.text);
    }
  }
}

}  // namespace
}  // namespace orv_tavu_component
