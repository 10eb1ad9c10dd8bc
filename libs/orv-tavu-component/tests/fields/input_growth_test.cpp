// A framed multi-line field grows a row at a time with its text up to the field's row limit; past
// it the frame keeps its height and the text scrolls so the caret's row stays in view.
#include "fields_window.hpp"

#include <orv_tavu_component/forms/input.hpp>

namespace orv_tavu_component::forms::field_test {
namespace {

using orv_gui::AnyElement;

struct GrowthTest : FieldsWindow {
  float frame_height() { return record(scoped("input")).bounds.size.height; }
  // The painted lines of the field's text that lie inside the frame.
  std::vector<std::string> lines_inside() {
    const orv_gui::Bounds f = record(scoped("input")).bounds;
    std::vector<std::string> out;
    for (const orv_gui::TextLinePrim* l : painted<orv_gui::TextLinePrim>()) {
      const orv_gui::Bounds b = l->bounds();
      if (b.top() >= f.top() - 0.5f && b.bottom() <= f.bottom() + 0.5f) out.emplace_back(l->text());
    }
    return out;
  }
};

TEST_F(GrowthTest, TheFrameGrowsRowByRowToTheLimitThenTheTextScrolls) {
  edit([](text::TextInput& in, orv_gui::Context<text::TextInput>&) { in.multi_line = std::make_pair(1u, 3u); });
  show([this] {
    return AnyElement(orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            s.width = orv_gui::px(240);
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.text.font_family = "DejaVu Sans";
                          })
                          .child(input::Input(field)));
  });
  ASSERT_TRUE(input->focus("orv-text-input"));
  draw_now();
  set_text("one");
  draw_now();
  // 6 px of padding and a 1 px border above and below the text.
  const float row = frame_height() - 14;
  ASSERT_GT(row, 0);
  struct Case {
    std::string text;
    float rows;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"one\ntwo", 2, {"one", "two"}},
      {"one\ntwo\nthree", 3, {"one", "two", "three"}},
      {"one\ntwo\nthree\nfour\nfive", 3, {"three", "four", "five"}},
      {"one", 1, {"one"}},
  };
  for (const Case& c : cases) {
    set_text(c.text);
    draw_now();
    EXPECT_FLOAT_EQ(frame_height(), 14 + c.rows * row) << c.text;
    EXPECT_EQ(lines_inside(), c.shown) << c.text;
  }
  set_text("one\ntwo\nthree\nfour\nfive");
  draw_now();
  EXPECT_FLOAT_EQ(field.read(cx.app()).scroll_offset().y, 2 * row) << "the caret's row is the last one shown";
}

}  // namespace
}  // namespace orv_tavu_component::forms::field_test
