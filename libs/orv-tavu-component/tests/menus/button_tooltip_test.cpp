// The tooltip of a menu button, which shows only its icon: its label in the tooltip's text colour
// and its keys beside it, dimmed, so the two read apart.
#include "menu_window.hpp"

#include <orv_tavu_component/menus/hosts.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_gui/elements/layer_element.hpp>

#include <chrono>

namespace orv_tavu_component::menus {
namespace {

using namespace std::chrono_literals;

struct ButtonTooltipTest : testing::MenuWindow {
  void SetUp() override {
    MenuWindow::SetUp();
    content = [] {
      MenuLevel root;
      MenuItem paste("Paste", "clipboard");
      paste.disabled = true;
      menu_button_row(root, {with_keys(MenuItem("Cut", "scissors"), "ctrl-x"), paste});
      return orv_gui::AnyElement(
          orv_gui::layered_root(ContextMenu("ctx", orv_gui::div().id("page"), std::move(root)).on_request(1, {20, 20})));
    };
    draw();
  }
  // Rests the pointer on a button until its tooltip shows.
  void rest_on(std::string_view button) {
    const orv_gui::ElementRecord* b = frame().find(button);
    ASSERT_NE(b, nullptr) << button;
    move({b->bounds.origin.x + b->bounds.size.width / 2, b->bounds.origin.y + b->bounds.size.height / 2});
    wait(600ms);
    wait(200ms);  // the entrance
  }
};

TEST_F(ButtonTooltipTest, TheKeysBesideTheLabelAreDimmed) {
  const orv_gui::Hsla fg = theme::to_gui(theme::Theme::global(cx.app()).colors.palette.tooltip_fg);
  rest_on("button-0:0");
  const orv_gui::ElementRecord* label = frame().find("tip");
  const orv_gui::ElementRecord* keys = frame().find("tip-keys");
  ASSERT_TRUE(label && keys) << "the tooltip shows the label and the keys on their own";
  EXPECT_EQ(label->text.value_or(""), "Cut\nctrl-x");
  EXPECT_EQ(label->text_color, fg);
  EXPECT_EQ(keys->text.value_or(""), "ctrl-x");
  EXPECT_EQ(keys->text_color, fg.opacity(0.6f));
  EXPECT_GT(keys->bounds.left(), label->bounds.left()) << "the keys stand beside the label, on its line";
  EXPECT_NEAR(keys->bounds.top() + keys->bounds.size.height / 2, label->bounds.top() + label->bounds.size.height / 2, 1);
}

TEST_F(ButtonTooltipTest, AButtonWithoutKeysShowsItsLabelAlone) {
  rest_on("button-0:1");
  const orv_gui::ElementRecord* label = frame().find("tip");
  ASSERT_NE(label, nullptr) << "a disabled button has its tooltip too";
  EXPECT_EQ(label->text.value_or(""), "Paste");
  EXPECT_EQ(frame().find("tip-keys"), nullptr);
}

}  // namespace
}  // namespace orv_tavu_component::menus
