// The outline in a test window: the marker beside the current entry and its 320 ms glide to a new
// one, no marker without a current entry that exists, indentation by level, and clicks that
// report; and the table of contents' anchors, recorded once per id and only when they move.
#include "../menus/menu_window.hpp"

#include <orv_tavu_component/lists/outline/outline.hpp>
#include <orv_tavu_component/navigation/toc/toc.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv_tavu_component::lists::outline {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

// The outline fills the box it is given, as the side pane gives it one.
AnyElement outline_box(Outline&& outline) {
  return AnyElement(orv_gui::div()
                        .with_style([](orv_gui::StyleRefinement& s) {
                          s.flex_direction = orv_gui::FlexDirection::Column;
                          s.width = orv_gui::px(300);
                          s.height = orv_gui::px(280);
                        })
                        .child(AnyElement(std::move(outline))));
}

struct OutlineTest : testing::MenuWindow {
  std::optional<std::string> current;
  std::vector<std::string> picked;

  void SetUp() override {
    MenuWindow::SetUp();
    content = [this] {
      return outline_box(Outline("outline")
                             .entry("intro", "Introduction", 1)
                             .entry("setup", "Setting up", 2)
                             .entry("deep", "Deeper still", 3)
                             .entry("use", "Using it", 1)
                             .entry("faq", "Questions", 1)
                             .current(current)
                             .on_select([this](std::string id, orv_gui::Window&, orv_gui::App&) { picked.push_back(id); }));
    };
    settle();
  }
  const orv_gui::ElementRecord* marker() {
    for (const auto& r : frame().elements)
      if (r.id.starts_with("marker-")) return &r;
    return nullptr;
  }
  float item_top(const std::string& id) { return frame().find("item-" + id)->bounds.origin.y; }
};

TEST_F(OutlineTest, TheMarkerGlidesToTheNewCurrentEntry) {
  EXPECT_EQ(marker(), nullptr) << "no current entry, no marker";
  current = "nowhere";
  draw();
  EXPECT_EQ(marker(), nullptr) << "a current id no entry has draws no marker";
  current = "intro";
  draw();
  wait(400ms);
  ASSERT_NE(marker(), nullptr);
  EXPECT_EQ(marker()->id, "marker-0");
  EXPECT_FLOAT_EQ(marker()->bounds.origin.y, item_top("intro"));

  current = "faq";
  draw();
  wait(160ms);
  ASSERT_NE(marker(), nullptr);
  EXPECT_GT(marker()->bounds.origin.y, item_top("intro")) << "half way through the glide";
  EXPECT_LT(marker()->bounds.origin.y, item_top("faq"));
  wait(200ms);
  EXPECT_EQ(marker()->id, "marker-4");
  EXPECT_FLOAT_EQ(marker()->bounds.origin.y, item_top("faq"));
}

TEST_F(OutlineTest, LevelsIndentAndClicksReportEvenTheCurrentEntry) {
  const auto label_x = [&](const std::string& id) {
    for (const auto* r : frame().find_all("label"))
      if (r->path.find("item-" + id + "/") != std::string::npos) return r->bounds.origin.x;
    ADD_FAILURE() << "no label of " << id;
    return 0.0f;
  };
  EXPECT_EQ(label_x("use"), label_x("intro")) << "a top-level entry is not indented";
  EXPECT_FLOAT_EQ(label_x("deep") - label_x("intro"), 2 * (label_x("setup") - label_x("intro"))) << "level 3 is two steps in";
  EXPECT_GT(label_x("setup"), label_x("intro"));
  current = "intro";
  draw();
  ASSERT_TRUE(input->click("item-intro"));
  draw();
  EXPECT_EQ(picked, std::vector<std::string>{"intro"});
  EXPECT_EQ(count_logged("outline outline: intro"), 1u);
  EXPECT_EQ(frame().find("item-intro")->font_weight.value_or(400), 500) << "the current entry is drawn heavier";
}

// A document's headings may number a hundred thousand: the outline builds only the rows in view,
// scrolls to the others, and a row scrolled to reports its own entry; the marker follows the
// scroll, and a wheel step of any size stops at the ends.
struct BigOutlineTest : testing::MenuWindow {
  static constexpr int kEntries = 100000;
  std::vector<std::string> picked;
  std::optional<std::string> current;

  void SetUp() override {
    MenuWindow::SetUp();
    content = [this] {
      Outline o("outline");
      for (int i = 0; i < kEntries; ++i) o = Outline(std::move(o).entry(std::to_string(i), fmt::format("Heading {}", i), 1 + i % 3));
      return outline_box(std::move(o).current(current).on_select(
          [this](std::string id, orv_gui::Window&, orv_gui::App&) { picked.push_back(id); }));
    };
    settle();
  }
  size_t rows_built() {
    size_t n = 0;
    for (const auto& r : frame().elements) n += r.id.starts_with("item-");
    return n;
  }
};

TEST_F(BigOutlineTest, OnlyTheRowsInViewAreBuiltAndTheRestScrollIn) {
  ASSERT_NE(frame().find("item-0"), nullptr);
  EXPECT_LT(rows_built(), 100u) << "a 280 px box shows a dozen or so rows";
  EXPECT_EQ(frame().find("item-500"), nullptr);
  current = "0";
  draw();
  wait(400ms);
  const float top = frame().find("item-0")->bounds.origin.y;
  ASSERT_TRUE(input->scroll("item-3", 0, -800));
  draw();
  ASSERT_EQ(frame().find("item-0"), nullptr) << "scrolled out of view";
  size_t first = kEntries;
  for (const auto& r : frame().elements)
    if (r.id.starts_with("item-")) first = std::min<size_t>(first, std::stoul(r.id.substr(5)));
  ASSERT_GT(first, 10u);
  ASSERT_LT(first, static_cast<size_t>(kEntries));
  const std::string id = std::to_string(first + 2);
  ASSERT_TRUE(input->click("item-" + id));
  draw();
  EXPECT_EQ(picked, std::vector<std::string>{id});
  const orv_gui::ElementRecord* marker = nullptr;
  for (const auto& r : frame().elements)
    if (r.id == "marker-0") marker = &r;
  ASSERT_NE(marker, nullptr);
  EXPECT_LT(marker->bounds.origin.y, top) << "the marker of the first row went up with it";

}

// One wheel step of a line for each entry (a line of the wheel is a row), or of far more, in
// lines or in pixels, lands at the last entry, whole and at the box's bottom, and back up at the first.
TEST_F(BigOutlineTest, AHugeWheelStepLandsAtTheEnd) {
  struct Step {
    const char* what;
    float dy;
    bool lines;
  };
  const float row = frame().find("item-1")->bounds.origin.y - frame().find("item-0")->bounds.origin.y;
  ASSERT_GT(row, 0);
  const Step steps[] = {{"a line a row", -float(kEntries), true},
                        {"ten times the rows", -10.0f * kEntries, true},
                        {"every row's pixels", -row * kEntries, false}};
  for (const Step& step : steps) {
    ASSERT_TRUE(input->scroll("item-2", 0, step.dy, step.lines)) << step.what;
    draw();
    const auto* last = frame().find("item-" + std::to_string(kEntries - 1));
    ASSERT_NE(last, nullptr) << step.what << ": the last entry is built";
    const auto* box = frame().find("outline");
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(last->bounds.origin.y + last->bounds.size.height, box->bounds.origin.y + box->bounds.size.height, 0.5f)
        << step.what;
    ASSERT_TRUE(input->scroll("item-" + std::to_string(kEntries - 1), 0, -step.dy, step.lines)) << step.what;
    draw();
    ASSERT_NE(frame().find("item-0"), nullptr) << step.what << ": back at the first entry";
    EXPECT_NEAR(frame().find("item-0")->bounds.origin.y, box->bounds.origin.y, 0.5f) << step.what;
  }
}

TEST(OutlineDeathTest, HeadingLevelsStartAtOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Outline("o").entry("a", "A", 0), "heading levels start at one");
}

TEST(TocAnchors, OneRecordPerIdAndOnlyChangesAreRecorded) {
  using navigation::toc::AnchorRecord;
  std::vector<AnchorRecord> anchors;
  const orv_gui::Bounds a{{0, 10}, {100, 0}}, b{{0, 40}, {100, 0}};
  EXPECT_TRUE(navigation::toc::record_anchor(anchors, "one", a));
  EXPECT_FALSE(navigation::toc::record_anchor(anchors, "one", a)) << "laid out again at the same place";
  EXPECT_TRUE(navigation::toc::record_anchor(anchors, "two", b));
  EXPECT_TRUE(navigation::toc::record_anchor(anchors, "one", b)) << "the later layout wins";
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_EQ(anchors[0].id, "one") << "records keep the order anchors were first seen";
  EXPECT_EQ(anchors[0].bounds.origin.y, 40);
}

}  // namespace
}  // namespace orv_tavu_component::lists::outline
