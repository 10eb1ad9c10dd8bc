// A dialog opened from inside another: Escape closes only the upper one and hands the focus to
// the field that had it in the lower one; the next Escape closes the lower one and the focus goes
// back to the page. Enter in the lower dialog's field does nothing while the upper one is open.
#include "../fields/fields_window.hpp"

#include <orv_tavu_component/overlays/dialog.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

namespace orv_tavu_component::overlays::dialog {
namespace {

using orv_gui::AnyElement;

struct NestedTest : forms::field_test::FieldsWindow {
  orv_gui::FocusHandle before = orv_gui::FocusHandle().tab_stop(true);
  orv_gui::FocusHandle root_scope;
  orv_gui::FocusHandle inner_stop = orv_gui::FocusHandle().tab_stop(true);
  bool outer_open = false, inner_open = false;
  int outer_closed = 0, inner_closed = 0, outer_entered = 0;

  SharedCallback closer(int& n, bool& open) {
    return std::make_shared<Callback>([&n, &open](orv_gui::Window&, orv_gui::App&) {
      ++n;
      open = false;
    });
  }
  void draw() {
    show([this] {
      orv_gui::Div page = orv_gui::div().child(testing::field("before", before));
      if (outer_open) {
        Dialog outer = Dialog("outer", "Export", closer(outer_closed, outer_open))
                           .child(orv_gui::div().id("outer-field").child(orv_gui::AnyView(field)))
                           .focus_first(field.read(cx.app()).focus_handle())
                           .on_enter([this](const SharedCallback&, orv_gui::Window&, orv_gui::App&) { ++outer_entered; });
        if (inner_open)
          outer = Dialog(std::move(outer).child(Dialog("inner", "Replace the file?", closer(inner_closed, inner_open))
                                                    .child(testing::field("inner-stop", inner_stop))));
        page = orv_gui::Div(std::move(page).child(std::move(outer)));
      }
      return AnyElement(primitives::FocusScope(root_scope).root().child(AnyElement(std::move(page))));
    });
  }
};

TEST_F(NestedTest, EscapeClosesTheUpperDialogFirstAndEachHandsTheFocusBackInTurn) {
  draw();
  ASSERT_TRUE(input->focus("before"));
  draw_now();
  outer_open = true;
  draw();
  ASSERT_TRUE(field_focused());
  inner_open = true;
  draw();
  draw_now();
  ASSERT_FALSE(field_focused()) << "the upper dialog holds the focus";
  key("enter");
  EXPECT_EQ(outer_entered, 0) << "the lower dialog's Enter belongs to its field, which lost the focus";

  key("escape");
  draw_now();
  EXPECT_EQ(inner_closed, 1);
  EXPECT_EQ(outer_closed, 0) << "one Escape closes one dialog";
  EXPECT_TRUE(field_focused()) << "back on the field of the lower dialog";

  key("escape");
  draw_now();
  EXPECT_EQ(outer_closed, 1);
  EXPECT_TRUE(window->input().is_focused(before));
  EXPECT_EQ(count_logged("dialog inner: closed"), 1u);
  EXPECT_EQ(count_logged("dialog outer: closed"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::overlays::dialog
