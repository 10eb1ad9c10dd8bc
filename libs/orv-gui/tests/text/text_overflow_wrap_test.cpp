// A word wider than its holder on the real text system: with overflow-wrap normal a row keeps the
// leaf as wide as the word (its min-content width); with anywhere the leaf stays inside its holder
// in a row and a column alike and the word is cut between characters, no letter lost.
#include "../support/text_fonts_fixture.hpp"

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace orv_gui {
namespace {

constexpr float kHolderWidth = 200;

struct OverflowWrapCase {
  const char* name;
  FlexDirection holder;
  OverflowWrap wrap;
  bool inside;  // the leaf's box keeps within the holder
};

struct OverflowWrapPage {
  std::string words;
  FlexDirection holder = FlexDirection::Column;
  OverflowWrap wrap = OverflowWrap::Normal;
  AnyElement render(Window&, Context<OverflowWrapPage>&) {
    return div()
        .id("page")
        .with_style([&](StyleRefinement& s) {
          s.width = full();
          s.flex_direction = FlexDirection::Column;
          s.align_items = AlignItems::Start;
          s.text.font_family = "DejaVu Sans";
          s.text.font_size = px(14);
          s.text.overflow_wrap = wrap;
        })
        .child(div()
                   .id("holder")
                   .with_style([&](StyleRefinement& s) {
                     s.width = px(kHolderWidth);
                     s.flex_direction = holder;
                   })
                   .child(text(words).id("words")));
  }
};

std::string overflow_wrap_without_spaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

class OverflowWrapLeaf : public ::testing::TestWithParam<OverflowWrapCase> {};

TEST_P(OverflowWrapLeaf, BoxWidthAndLines) {
  const OverflowWrapCase& c = GetParam();
  (void)testing::pinned_text_system();
  TestAppContext cx;
  const std::string words = "a " + std::string(120, 'm') + " b";
  WindowOptions o;
  o.size = {400, 600};
  auto h = open_window(cx.app(), o, [&](Window&, App& app) -> std::optional<AnyView> {
    return AnyView(app.new_entity<OverflowWrapPage>(
        [&](Context<OverflowWrapPage>&) { return OverflowWrapPage{words, c.holder, c.wrap}; }));
  });
  ASSERT_TRUE(h.has_value()) << h.error().text();
  Window* w = find_open_window(cx.app(), h->window_id());
  cx.drain_until_idle();
  const ElementRecord* leaf = w->last_frame().find("words");
  ASSERT_NE(leaf, nullptr);

  if (c.inside) {
    EXPECT_LE(leaf->bounds.size.width, kHolderWidth + 0.01f);
    // Cut inside the word: "a", several pieces of it, "b", each drawn within the box.
    EXPECT_GE(leaf->lines.size(), 4u);
  } else {
    EXPECT_GT(leaf->bounds.size.width, 3 * kHolderWidth) << "as wide as the word";
    EXPECT_EQ(leaf->lines, (std::vector<std::string>{"a", std::string(120, 'm'), "b"}));
  }
  std::string joined;
  for (const std::string& l : leaf->lines) joined += l;
  EXPECT_EQ(overflow_wrap_without_spaces(joined), overflow_wrap_without_spaces(words)) << "no letter lost or doubled";
}

INSTANTIATE_TEST_SUITE_P(Holders, OverflowWrapLeaf,
                         ::testing::Values(OverflowWrapCase{"ColumnNormal", FlexDirection::Column, OverflowWrap::Normal, true},
                                           OverflowWrapCase{"RowNormal", FlexDirection::Row, OverflowWrap::Normal, false},
                                           OverflowWrapCase{"ColumnAnywhere", FlexDirection::Column, OverflowWrap::Anywhere, true},
                                           OverflowWrapCase{"RowAnywhere", FlexDirection::Row, OverflowWrap::Anywhere, true}),
                         [](const ::testing::TestParamInfo<OverflowWrapCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace orv_gui
