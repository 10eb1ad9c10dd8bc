// The selectable list in a test window: keys move the cursor and select with their logged ids,
// Enter activates only when pressed and released on the list, clicks select by their modifiers,
// a long list shows the kit's bar, and its rows show the selected, focused and disabled looks of
// `ListItem`.
#include "../menus/menu_window.hpp"

#include <orv_tavu_component/lists/item/list_item.hpp>
#include <orv_tavu_component/lists/select/selectable_list.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

namespace orv_tavu_component::lists::select {
namespace {

using orv_gui::AnyElement;

struct SelectableListViewTest : testing::MenuWindow {
  std::vector<std::vector<std::string>> changes;
  std::vector<std::string> activated;

  void SetUp() override {
    MenuWindow::SetUp();
    content = [this] {
      return AnyElement(SelectableList("sections", {{"general", "General"}, {"documents", "Documents"},
                                                    {"git", "Git", true}, {"storage", "Storage"}})
                            .multiple(true)
                            .on_change([this](std::vector<std::string> ids, orv_gui::Window&, orv_gui::App&) { changes.push_back(ids); })
                            .on_activate([this](std::string id, orv_gui::Window&, orv_gui::App&) { activated.push_back(id); }));
    };
    settle();
    ASSERT_TRUE(input->focus("sections"));
    draw();
  }
  const orv_gui::ElementRecord& row(int i) { return *frame().find(fmt::format("row:{}", i)); }
};

TEST_F(SelectableListViewTest, KeysSelectOverEnabledRowsAndLogTheIds) {
  tap("down");
  tap("shift-down");
  // The cursor steps over the disabled row; the range still takes it in.
  EXPECT_EQ(changes.back(), (std::vector<std::string>{"documents", "git", "storage"}));
  EXPECT_EQ(count_logged(R"(selectable list sections: ["documents", "git", "storage"])"), 1u);
  EXPECT_TRUE(row(3).border_color && row(3).border_color->a > 0) << "the focused list rings its active row";
  EXPECT_TRUE(row(1).background.has_value()) << "selected rows have the active background";
  EXPECT_FALSE(row(0).background.has_value());
  EXPECT_EQ(row(2).opacity, 0.5f) << "a disabled row is dimmed";
  tap("ctrl-a");
  EXPECT_EQ(changes.back().size(), 4u) << "the command key with A selects all rows, the disabled one too";
}

TEST_F(SelectableListViewTest, EnterActivatesOnlyWhenPressedAndReleasedOnTheList) {
  tap("down");
  ASSERT_TRUE(input->key_up("enter"));
  draw();
  EXPECT_TRUE(activated.empty()) << "a release alone does nothing";
  tap("shift-enter");
  EXPECT_TRUE(activated.empty()) << "nor does Enter with a modifier";
  tap("enter");
  EXPECT_EQ(activated, std::vector<std::string>{"documents"});
  EXPECT_EQ(count_logged("selectable list sections: activated documents"), 1u);
}

TEST_F(SelectableListViewTest, ClicksSelectByTheirModifiers) {
  ASSERT_TRUE(input->click("row:0"));
  ASSERT_TRUE(input->click("row:3", 1, {orv_gui::MouseButton::Left, {.control = true}}));
  draw();
  EXPECT_EQ(changes.back(), (std::vector<std::string>{"general", "storage"})) << "the command key toggles";
  ASSERT_TRUE(input->click("row:1", 1, {orv_gui::MouseButton::Left, {.shift = true}}));
  draw();
  EXPECT_EQ(changes.back(), (std::vector<std::string>{"documents", "git", "storage"})) << "shift extends from the anchor";
  ASSERT_TRUE(input->click("row:1"));
  draw();
  EXPECT_EQ(changes.back(), std::vector<std::string>{"documents"});
}

// A titled list of places whose rows open on a click, as a side pane shows recent files.
struct OpeningListTest : testing::MenuWindow {
  std::vector<std::string> activated;
  std::vector<std::vector<std::string>> changes;

  void SetUp() override {
    MenuWindow::SetUp();
    content = [this] {
      std::vector<ListRow> rows = {{"/docs/a.md", "a.md", false, icons::IconName::None, "", "/docs"},
                                   {"/b.md", "b.md", false, icons::IconName::None, "", ""}};
      return AnyElement(SelectableList("places", std::move(rows))
                            .title("Recent")
                            .activate_on_click(true)
                            .on_change([this](std::vector<std::string> ids, orv_gui::Window&, orv_gui::App&) { changes.push_back(ids); })
                            .on_activate([this](std::string id, orv_gui::Window&, orv_gui::App&) { activated.push_back(id); }));
    };
    settle();
  }
};

TEST_F(OpeningListTest, TitleAboveRowsWithTheirDetailAndAPlainClickOpens) {
  const orv_gui::ElementRecord* title = frame().find("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, std::optional<std::string>("Recent"));
  EXPECT_LT(title->bounds.origin.y, frame().find("row:0")->bounds.origin.y) << "the title stands above the rows";
  // The detail is the row's second line; a row without one has only its label.
  EXPECT_EQ(frame().find("row:0")->text, std::optional<std::string>("a.md\n/docs"));
  EXPECT_EQ(frame().find("row:1")->text, std::optional<std::string>("b.md"));

  ASSERT_TRUE(input->click("row:1"));
  draw();
  EXPECT_EQ(activated, std::vector<std::string>{"/b.md"});
  EXPECT_EQ(changes.back(), std::vector<std::string>{"/b.md"}) << "the opened row is the selected one";
  // A click that only adds to the selection opens nothing.
  ASSERT_TRUE(input->click("row:0", 1, {orv_gui::MouseButton::Left, {.shift = true}}));
  draw();
  EXPECT_EQ(activated.size(), 1u);
  // The keys walk the rows as in any list, and Enter opens the active one.
  tap("down");
  tap("up");
  EXPECT_EQ(changes.back(), std::vector<std::string>{"/docs/a.md"});
  EXPECT_EQ(activated.size(), 1u) << "walking the rows opens nothing";
  tap("enter");
  EXPECT_EQ(activated.back(), "/docs/a.md");
  EXPECT_EQ(count_logged("selectable list places: activated /docs/a.md"), 1u);
}

// A list taller than its column shows the kit's bar over its rows, below its title, while the
// pointer is over it; its thumb follows the wheel. A short list shows none.
TEST_F(OpeningListTest, ALongListShowsTheKitsBarOverItsRows) {
  std::size_t count = 3;
  content = [&] {
    std::vector<ListRow> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back({fmt::format("hit-{}", i), fmt::format("Hit {}", i)});
    return AnyElement(orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.width = orv_gui::px(240);
                            s.height = orv_gui::px(200);
                          })
                          .child(SelectableList("hits", std::move(rows)).title("Results").fill(true)));
  };
  settle();
  ASSERT_TRUE(input->hover("hits"));
  draw();
  EXPECT_EQ(frame().find("hits/rows/scrollbar-y/thumb"), nullptr) << "three rows fit";

  count = 60;
  settle();
  ASSERT_TRUE(input->hover(orv_gui::PointerAt("hits", orv_gui::Point{120, 100})));
  draw();
  const orv_gui::ElementRecord* thumb = frame().find("hits/rows/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr);
  const orv_gui::Bounds title = frame().find("title")->bounds, list = frame().find("hits")->bounds;
  EXPECT_GE(thumb->bounds.top(), title.bottom()) << "the bar runs beside the rows, not the title";
  EXPECT_NEAR(thumb->bounds.right(), list.right() - 3, 0.5f);
  const float top = thumb->bounds.top();
  ASSERT_TRUE(input->scroll(orv_gui::PointerAt("hits", orv_gui::Point{120, 100}), 0, -10, true));
  draw();
  thumb = frame().find("hits/rows/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr);
  EXPECT_GT(thumb->bounds.top(), top + 2) << "the thumb follows the rows";
}

struct ListItemLookTest : testing::MenuWindow {};

TEST_F(ListItemLookTest, TonesCountFromTheForegroundColourAndEmphasisIsBold) {
  content = [] {
    orv_gui::Div col = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; });
    for (std::uint8_t n = 0; n < 4; ++n)
      std::move(col).child(item::ListItem(fmt::format("item-{}", n), "Label").tone(n).emphasised(n == 1).description("More"));
    return AnyElement(std::move(col));
  };
  draw();
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  const theme::Hsla expected[] = {p.fg, p.fg_muted, p.fg_subtle, p.fg_disabled};
  for (int n = 0; n < 4; ++n) {
    const orv_gui::ElementRecord* label = nullptr;
    for (const auto* r : frame().find_all("label"))
      if (r->path.find(fmt::format("item-{}/", n)) != std::string::npos) label = r;
    ASSERT_NE(label, nullptr) << n;
    EXPECT_EQ(label->text_color, theme::to_gui(expected[n])) << "tone " << n;
    EXPECT_EQ(label->font_weight.value_or(400), n == 1 ? 600 : 400) << n;
  }
}

}  // namespace
}  // namespace orv_tavu_component::lists::select
