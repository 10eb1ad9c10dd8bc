// The View menu's marks in the editor window: an entry chosen in the menu changes the look, the
// desk installs freshly built menus, and the marks shown when the menu opens again are the new
// look's. The modes and the text size carry no mark whatever is chosen.
#include "../desk/desk_fixture.hpp"

#include <orv_zivu/menus/bar_frame.hpp>

#include <orv_ui/commands/commands.hpp>

#include <orv_gui/input/synthetic_input.hpp>

#include <set>
#include <string>
#include <vector>

namespace orv_zivu::test {
namespace {

// Titles 0 and 1 are the application menu and File; View is the editor's fourth.
constexpr std::size_t kViewTitle = 5;

class ViewMarksInTheWindow : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    // An inactive window holds its frames back; the virtual clock would never let them come.
    w->window->simulate_active(true);
    input = std::make_unique<orv_gui::SyntheticInput>(*w->window);
    draw();
  }
  void TearDown() override {
    input.reset();
    DeskTest::TearDown();
  }
  void draw() {
    // Past the menus' entrance, so every frame is the settled one.
    cx.advance_clock(std::chrono::milliseconds(200));
    w->window->refresh();
    w->settle();
  }
  const orv_gui::Frame& frame() { return w->window->last_frame(); }
  void open_view() {
    const orv_gui::ElementRecord* t = menus::bar_frame::title(frame(), kViewTitle);
    ASSERT_NE(t, nullptr);
    const orv_gui::Point p = menus::bar_frame::centre(*t);
    ASSERT_TRUE(input->mouse_down(p));
    ASSERT_TRUE(input->mouse_up(p));
    draw();
    ASSERT_NE(menus::bar_frame::panel(frame(), 0), nullptr) << "the View menu opened";
  }
  // The marks the open View menu shows, read as readers hear them; the menu is closed after.
  std::set<std::string> drawn_marks() {
    std::set<std::string> out;
    [&] {
      open_view();
      out = menus::bar_frame::checked_rows(*w->window, 0);
      ASSERT_TRUE(input->key("escape"));
      draw();
    }();
    return out;
  }
  // The marks of the View menu the desk installed last.
  std::set<std::string> installed_marks() {
    std::set<std::string> out;
    const auto* menus = orv_ui::commands::app_menus(cx.app());
    if (!menus || menus->empty()) return out;
    for (const auto& item : menus->back().items)
      if (const auto* a = std::get_if<orv_ui::commands::MenuAction>(&item.item); a && a->checked) out.insert(a->label);
    return out;
  }
  // Chooses the View menu's row with the pointer, scrolling it into the panel first.
  void choose(std::size_t r) {
    open_view();
    ASSERT_TRUE(menus::bar_frame::scroll_into_view(*w->window, *input, [this] { draw(); }, 0, r)) << "row " << r;
    const orv_gui::ElementRecord* rec = menus::bar_frame::row(frame(), 0, r);
    ASSERT_NE(rec, nullptr);
    const orv_gui::Point p = menus::bar_frame::centre(*rec);
    ASSERT_TRUE(input->mouse_move(p));
    ASSERT_TRUE(input->mouse_down(p));
    ASSERT_TRUE(input->mouse_up(p));
    draw();
    ASSERT_EQ(menus::bar_frame::panel(frame(), 0), nullptr) << "choosing row " << r << " closed the menu";
  }

  std::unique_ptr<orv_gui::SyntheticInput> input;
};

TEST_F(ViewMarksInTheWindow, FollowEveryLookChangeChosenInTheMenu) {
  const std::set<std::string> start{"Medium Text", "Sans-Serif Font"};
  EXPECT_EQ(installed_marks(), start);
  EXPECT_EQ(drawn_marks(), start);
  struct Step {
    std::size_t row;  // in the View menu, separators counted
    const char* chosen;
    std::set<std::string> marked;
  };
  const std::vector<Step> steps = {
      {5, "Focus Mode", {"Focus Mode", "Medium Text", "Sans-Serif Font"}},
      {10, "Wide Text", {"Focus Mode", "Wide Text", "Sans-Serif Font"}},
      {14, "Monospace Font", {"Focus Mode", "Wide Text", "Monospace Font"}},
      {6, "Typewriter Mode", {"Focus Mode", "Typewriter Mode", "Wide Text", "Monospace Font"}},
      {5, "Focus Mode again", {"Typewriter Mode", "Wide Text", "Monospace Font"}},
      {8, "Narrow Text", {"Typewriter Mode", "Narrow Text", "Monospace Font"}},
      {13, "Serif Font", {"Typewriter Mode", "Narrow Text", "Serif Font"}},
      {17, "Zoom In", {"Typewriter Mode", "Narrow Text", "Serif Font"}},
      {2, "Source", {"Typewriter Mode", "Narrow Text", "Serif Font"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.chosen);
    choose(s.row);
    EXPECT_EQ(installed_marks(), s.marked);
    EXPECT_EQ(drawn_marks(), s.marked);
  }
}

}  // namespace
}  // namespace orv_zivu::test
