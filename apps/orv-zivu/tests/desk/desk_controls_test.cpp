// The editor window's own controls over the active document: the mode switch in the status bar
// and the wheel with Control held over the document, which zooms the text instead of scrolling.
#include "desk_fixture.hpp"

#include <orv_gui/input/synthetic_input.hpp>

namespace orv_zivu::test {
namespace {

TEST_F(DeskTest, TheModeSwitchPutsTheActiveTabInTheChosenMode) {
  open_text("# Notes\n\nSome text.\n");
  struct Case {
    std::string segment;
    std::uint8_t mode;
    std::string line;
  };
  const std::vector<Case> cases{{"segment:1", view::kSource, "zivu: switches to source"},
                                {"segment:2", view::kPreview, "zivu: switches to preview"},
                                {"segment:0", view::kVisual, "zivu: switches to visual"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    const size_t before = count(c.line);
    press_within("zivu-mode", c.segment);
    EXPECT_EQ(view().mode(), c.mode);
    EXPECT_EQ(count(c.line), before + 1);
  }
  EXPECT_TRUE(w->notices().empty());
}

TEST_F(DeskTest, TheModeSwitchIgnoresOtherValuesAndAWindowWithoutTabs) {
  // Nothing to switch: no tab, no mode, no word in the log.
  w->update([](Desk& d, Desk::Cx& dc) { d.on_mode_choice("source", dc); });
  EXPECT_EQ(count("zivu: switches to"), 0u);
  open_text("Words.\n", view::kSource);
  for (const char* value : {"Visual", "visual ", "", "split", "2"}) {
    SCOPED_TRACE(value);
    w->update([&](Desk& d, Desk::Cx& dc) { d.on_mode_choice(value, dc); });
    EXPECT_EQ(view().mode(), view::kSource);
  }
  EXPECT_EQ(count("zivu: switches to visual"), 0u);
  EXPECT_TRUE(w->notices().empty());
}

TEST_F(DeskTest, TheModeSwitchKeepsALargeFileInSourceAndSaysWhy) {
  std::string body;
  while (body.size() <= view::kLargeText) body += std::string(63, 'a') + "\n";
  open_file(write("large.md", body));
  ASSERT_EQ(view().mode(), view::kSource);
  press_within("zivu-mode", "segment:0");
  EXPECT_EQ(view().mode(), view::kSource);
  EXPECT_EQ(count("zivu: a large file stays in source"), 1u);
  EXPECT_EQ(w->notices(), std::vector<std::string>{"Large files stay in source mode"});
}

class DeskWheel : public DeskTest {
 protected:
  struct Turn {
    float dy;
    bool lines;
    bool control;
  };
  void turn(const Turn& t) {
    orv_gui::SyntheticInput input(*w->window);
    orv_gui::Modifiers m;
    m.control = t.control;
    ASSERT_TRUE(input.scroll(orv_gui::PointerAt("zivu-view-document"), 0, t.dy, t.lines, m).has_value());
    w->settle();
  }
  std::uint32_t size() { return w->state().look.size; }
  std::uint64_t top() { return view().document().read(cx.app()).top_line(cx.app()); }
};

TEST_F(DeskWheel, ControlWithTheWheelZoomsOneStepPerLineOrFiftyPixels) {
  struct Case {
    std::string name;
    std::vector<Turn> turns;
    std::vector<std::uint32_t> sizes;  // the text size after each turn
    float rest;
  };
  // A turn away from the user comes with a positive delta: it makes the text larger.
  const std::vector<Case> cases{
      {"three turns of 20 pixels make one step on the third", {{20, false, true}, {20, false, true}, {20, false, true}},
       {100, 100, 110}, 10},
      {"a turn of lines is one step whatever its size", {{3, true, true}, {0.25f, true, true}}, {110, 120}, 0},
      {"lines the other way", {{-5, true, true}}, {90}, 0},
      {"a long pixel turn makes several steps", {{120, false, true}}, {120}, 20},
      {"pixels the other way cut towards zero", {{-70, false, true}, {-35, false, true}}, {90, 80}, -5},
      {"a turn of zero lines does nothing", {{0, true, true}}, {100}, 0},
      {"without Control the wheel never zooms", {{3, true, false}, {120, false, false}}, {100, 100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document each time: the rest belongs to the view.
    open_text("Words.\n", view::kVisual, c.name + ".md");
    w->update([](Desk& d, Desk::Cx& dc) {
      features::Look l = d.look;
      l.size = 100;
      d.change_look(l, dc);
    });
    for (size_t i = 0; i < c.turns.size(); ++i) {
      turn(c.turns[i]);
      EXPECT_EQ(size(), c.sizes[i]) << "after turn " << i;
    }
    EXPECT_FLOAT_EQ(view().wheel_rest(), c.rest);
  }
  // Each step went through the look, which keeps it for the next start.
  auto kept = features::load_look(root_ / "app" / "look.json");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->size, 100u);
}

TEST_F(DeskWheel, TheZoomingTurnDoesNotScrollTheDocument) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += fmt::format("Line {} of a long document.\n\n", i);
  open_text(text, view::kSource);
  ASSERT_EQ(top(), 0u);
  // Towards the user: the text gets smaller, and would scroll on towards the end without Control.
  turn({-10, true, true});
  EXPECT_EQ(top(), 0u);
  EXPECT_EQ(size(), 90u);
  // The same turn without Control scrolls, so the first check saw a document that can move.
  turn({-10, true, false});
  EXPECT_GT(top(), 0u);
  EXPECT_EQ(size(), 90u);
}

}  // namespace
}  // namespace orv_zivu::test
