// The outline in a test window: the marker beside the current entry and its 320 ms glide to a new
// one, no marker without a current entry that exists, indentation by level, and clicks that
// report; and the table of contents' anchors, recorded once per id and only when they move.
#include "../menus/menu_window.hpp"

#include <orv_tavu_component/lists/outline/outline.hpp>
#include <orv_tavu_component/navigation/toc/toc.hpp>

namespace orv_tavu_component::lists::outline {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

struct OutlineTest : testing::MenuWindow {
  std::optional<std::string> current;
  std::vector<std::string> picked;

  void SetUp() override {
    MenuWindow::SetUp();
    content = [this] {
      return AnyElement(Outline("outline")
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
