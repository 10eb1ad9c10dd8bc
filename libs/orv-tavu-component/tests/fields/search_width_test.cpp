// A search field takes the width its owner gives it, and its recent queries hang under it at
// that width.
#include "fields_window.hpp"

#include <orv_tavu_component/forms/search.hpp>

#include <chrono>

namespace orv_tavu_component::forms::field_test {
namespace {

using orv_gui::AnyElement;

// Draws a search field with two recent queries in a column of fixed width, focuses it so that the
// recent list appears, and compares the bounds of the two. The list has to share the field's left
// edge and width.
struct SearchWidthTest : FieldsWindow {};

TEST_F(SearchWidthTest, TheFieldFillsItsColumnAndTheRecentListMatchesIt) {
  show([this] {
    return AnyElement(orv_gui::div()
                          .id("column")
                          .with_style([](orv_gui::StyleRefinement& s) {
                            // The one width set here. It is larger than the list's 256 px minimum,
                            // so a list that ignored the field and stayed at its minimum would
                            // fail.
                            s.width = orv_gui::px(300);
                            s.flex_direction = orv_gui::FlexDirection::Column;
                          })
                          .child(search::SearchInput(field).recent({"alpha", "a rather longer query"})));
  });
  ASSERT_TRUE(input->focus("orv-text-input"));
  draw_now();
  advance(std::chrono::milliseconds(200));
  const orv_gui::Bounds frame = record(scoped("input")).bounds;
  EXPECT_FLOAT_EQ(frame.size.width, 300);
  ASSERT_TRUE(shown("recent"));
  const orv_gui::Bounds list = record("recent").bounds;
  EXPECT_FLOAT_EQ(list.size.width, 300) << "wider than its 256 px minimum, as wide as the field";
  EXPECT_FLOAT_EQ(list.left(), frame.left());
  // The list starts 4 px below the field's frame.
  EXPECT_FLOAT_EQ(list.top() - frame.bottom(), 4);
}

}  // namespace
}  // namespace orv_tavu_component::forms::field_test
