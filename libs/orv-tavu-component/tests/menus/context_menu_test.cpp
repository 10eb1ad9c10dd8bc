// A context menu in a test window on the virtual clock: opened where the pointer pressed, moved
// by a second press, walked by keys through its levels, and a row run after the menu closed.
#include "../primitives/kit_window.hpp"

#include <orv_tavu_component/menus/hosts.hpp>
#include <orv_tavu_component/primitives/built.hpp>

#include <orv_gui/elements/layer_element.hpp>

#include <chrono>

namespace orv_tavu_component::menus {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

struct ContextMenuTest : testing::KitWindow {
  std::vector<std::string> ran;

  MenuLevel data() {
    MenuLevel recent;
    push_menu_entry(recent, MenuItem("a.md"));
    push_menu_entry(recent, MenuItem("b.md"));
    MenuLevel exports;
    push_menu_entry(exports, MenuItem("PDF"));
    MenuLevel root;
    push_menu_entry(root, MenuItem("New"));
    push_menu_entry(root, with_submenu(MenuItem("Open recent"), recent));
    push_menu_entry(root, with_submenu(MenuItem("Export"), exports));
    push_menu_entry(root, with_handler(MenuItem("Close"), [this](orv_gui::Window& w, orv_gui::App& a) {
      ran.push_back(std::string("close, menu ") + (frame_has_panel(w, a) ? "open" : "closed"));
    }));
    return root;
  }
  bool frame_has_panel(orv_gui::Window&, orv_gui::App&) { return open_levels() > 0; }
  size_t open_levels() {
    size_t n = 0;
    if (opened) n = opened->read(cx.app()).cascade.levels.size();
    return n;
  }
  std::optional<orv_gui::Entity<Open>> opened;

  void SetUp() override {
    KitWindow::SetUp();
    // An inactive window holds its frames back; the virtual clock would never let them come.
    window->simulate_active(true);
    // A frame the inactive window put off is still waiting on its timer.
    cx.advance_clock(std::chrono::milliseconds(300));
    content = [this] {
      auto page = orv_gui::div().id("page").with_style([](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::px(400);
        s.height = orv_gui::px(300);
      });
      return AnyElement(orv_gui::layered_root(
          primitives::built([this, page = std::make_shared<AnyElement>(std::move(page))](orv_gui::ElementContext& ecx) mutable {
            opened = open_state(ecx, "ctx");
            return AnyElement(ContextMenu("ctx", std::move(*page), data()).on_pointer());
          })));
    };
    settle();
  }
  const orv_gui::ElementRecord* panel(int k) { return frame().find(fmt::format("ctx/panel-{}", k)); }
  bool row_marked(int k, int r) {
    auto all = frame().find_all(fmt::format("row:{}", r));
    for (const auto* rec : all)
      if (rec->path.find(fmt::format("ctx/panel-{}/", k)) != std::string::npos) return rec->background.has_value();
    ADD_FAILURE() << "no row " << r << " in level " << k;
    return false;
  }
  orv_gui::Point row_centre(int k, int r) {
    for (const auto* rec : frame().find_all(fmt::format("row:{}", r)))
      if (rec->path.find(fmt::format("ctx/panel-{}/", k)) != std::string::npos)
        return {rec->bounds.origin.x + rec->bounds.size.width / 2, rec->bounds.origin.y + rec->bounds.size.height / 2};
    ADD_FAILURE() << "no row " << r;
    return {};
  }
  void right_press(orv_gui::Point p) {
    ASSERT_TRUE(input->mouse_down(p, {orv_gui::MouseButton::Right}));
    ASSERT_TRUE(input->mouse_up(p, {orv_gui::MouseButton::Right}));
    settle();
  }
  void move(orv_gui::Point p) {
    ASSERT_TRUE(input->mouse_move(p));
    settle();
  }
  void wait(orv_gui::Duration d) {
    cx.advance_clock(d);
    settle();
    settle();  // a submenu is drawn in the frame after its row was laid out
  }
};

TEST_F(ContextMenuTest, ASecondaryPressOpensTheMenuAtThePointerAndKeysWalkIt) {
  EXPECT_EQ(panel(0), nullptr);
  right_press({50, 40});
  ASSERT_NE(panel(0), nullptr);
  EXPECT_EQ(panel(0)->bounds.origin.x, 50);
  EXPECT_EQ(panel(0)->bounds.origin.y, 40);
  EXPECT_EQ(count_logged("context menu: at (50, 40)"), 1u);
  EXPECT_FALSE(row_marked(0, 0));
  key("down");
  EXPECT_TRUE(row_marked(0, 0)) << "down marks the first enabled row";

  key("down");
  key("right");
  wait(1ms);
  ASSERT_NE(panel(1), nullptr) << "right opens the submenu";
  EXPECT_TRUE(row_marked(1, 0)) << "with its first row marked";
  right_press({150, 100});
  EXPECT_EQ(panel(0)->bounds.origin.x, 150) << "a second press moves the menu";
  EXPECT_EQ(panel(1), nullptr) << "and closes its submenu";
}

TEST_F(ContextMenuTest, EscapeClosesOneLevelAtATimeAndEnterRunsTheRowAfterClosing) {
  right_press({20, 20});
  key("up");
  EXPECT_TRUE(row_marked(0, 3));
  key("up");
  key("right");
  wait(1ms);
  ASSERT_NE(panel(1), nullptr);
  key("escape");
  EXPECT_EQ(panel(1), nullptr);
  ASSERT_NE(panel(0), nullptr);
  key("escape");
  EXPECT_EQ(panel(0), nullptr);
  EXPECT_EQ(count_logged("menu ctx: closed"), 1u);

  right_press({20, 20});
  key("up");
  ASSERT_TRUE(input->key_down("enter"));
  settle();
  EXPECT_TRUE(ran.empty()) << "enter only presses when it is let go";
  ASSERT_TRUE(input->key_up("enter"));
  settle();
  EXPECT_EQ(ran, std::vector<std::string>{"close, menu closed"});
  EXPECT_EQ(count_logged("menu: Close"), 1u);
  EXPECT_EQ(open_levels(), 0u);
}

}  // namespace
}  // namespace orv_tavu_component::menus
