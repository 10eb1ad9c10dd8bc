// A window built on a view draws its element tree on the platform text system with nothing else
// installed: the records the dump reads (ids, bounds, visibility, texts and their lines, style
// facts), the scene and its pixels, the hitboxes prepaint leaves for input, and a notify of the
// view drawing the changed tree.
#include "../support/text_fonts_fixture.hpp"

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orv_gui {
namespace {

// Draws one small view through a test window and compares what the frame holds with what the
// styles and texts ask for. SetUp hands the window a Page entity as its root view and drains the
// loop, so a test starts with the first frame already drawn. From there the tests look up records
// by element id, read the scene and the pixels, probe the hitboxes, or change the entity and drain
// again to get a second frame.
const Hsla kPage{0.6f, 0.2f, 0.9f, 1};
const Hsla kLine{0, 1, 0.4f, 1};

struct Page {
  std::string greeting = "Hello world";
  AnyElement render(Window&, Context<Page>&) {
    return div()
        .id("page")
        .with_style([](StyleRefinement& s) {
          s.width = full();
          s.height = full();
          s.background = kPage;
          // The 10 px on each side place the card at (10, 10) and leave it 240 - 20 = 220 px of
          // width; the tests count on both numbers.
          s.padding = {px(10), px(10), px(10), px(10)};
          s.flex_direction = FlexDirection::Column;
          s.row_gap = px(4);
          s.text.font_family = "DejaVu Sans";
          s.text.font_size = px(14);
        })
        .child(div()
                   .id("card")
                   .with_style([](StyleRefinement& s) {
                     s.background = Hsla::white();
                     s.border_widths = Edges<std::optional<float>>{2.0f, 2.0f, 2.0f, 2.0f};
                     s.border_color = kLine;
                     s.corner_radii = {px(6), px(6), px(6), px(6)};
                     s.padding = {px(4), px(4), px(4), px(4)};
                   })
                   .child(text(greeting).id("greeting")))
        .child(div()
                   .id("ghost")
                   .with_style([](StyleRefinement& s) { s.visibility = Visibility::Hidden; })
                   .child(text("unseen")))
        .child(div()
                   .id("narrow")
                   .with_style([](StyleRefinement& s) { s.width = px(60); })
                   .child(text("several words that must wrap")));
  }
};

struct ElementWindow : ::testing::Test {
  TestAppContext cx;
  Window* w = nullptr;
  // Empty until the window's build callback creates the entity. The fixture keeps its own handle
  // so that tests can read the entity's id and update it later.
  std::optional<Entity<Page>> page;

  void SetUp() override {
    (void)testing::pinned_text_system();  // pins the fonts before the window's own text system starts
    WindowOptions o;
    o.size = {240, 160};
    auto h = open_window(cx.app(), o, [this](Window&, App& app) -> std::optional<AnyView> {
      page = app.new_entity<Page>([](Context<Page>&) { return Page{}; });
      return AnyView(*page);
    });
    ASSERT_TRUE(h.has_value()) << h.error().text();
    w = find_open_window(cx.app(), h->window_id());
    // The first frame is drawn here. The tests expect its number to be 1, so anything added to
    // SetUp that draws once more would break them.
    cx.drain_until_idle();
  }
};

TEST_F(ElementWindow, RecordsIdsBoundsTextsAndStyleFacts) {
  const Frame& f = w->last_frame();
  ASSERT_EQ(f.number, 1u);
  const ElementRecord* card = f.find("card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->bounds.origin, (Point{10, 10}));
  EXPECT_FLOAT_EQ(card->bounds.size.width, 220);
  // The path starts with the scope of the view, which depends on the entity's id, so the expected
  // text is built from the page instead of being written out.
  EXPECT_EQ(card->path, ElementId::view_scope(page->entity_id()).debug() + "/page/card");
  EXPECT_EQ(card->text, "Hello world");
  EXPECT_EQ(card->background, Hsla::white());
  EXPECT_EQ(card->border_widths.left, 2);
  EXPECT_EQ(card->corner_radii.top_left, 6);
  const ElementRecord* greeting = f.find("greeting");
  ASSERT_NE(greeting, nullptr);
  EXPECT_EQ(greeting->font_family, "DejaVu Sans");
  EXPECT_EQ(greeting->font_size, 14);
  EXPECT_GT(greeting->bounds.size.height, 10) << "measured by the real text system";
  EXPECT_EQ(greeting->lines, std::vector<std::string>{"Hello world"});
  // The card wraps its text: border 2 + padding 4 on each side.
  EXPECT_FLOAT_EQ(card->bounds.size.height, greeting->bounds.size.height + 12);

  const ElementRecord* ghost = f.find("ghost");
  ASSERT_NE(ghost, nullptr);
  EXPECT_FALSE(ghost->visible);
  EXPECT_EQ(ghost->text, "unseen") << "a hidden subtree is laid out and recorded";
  EXPECT_TRUE(card->visible);
  const ElementRecord* narrow = f.find("narrow");
  ASSERT_NE(narrow, nullptr);
  // Only a lower bound: the exact number of lines depends on the font's widths, but five words
  // cannot fit in two lines of 60 px at 14 px.
  EXPECT_GE(narrow->lines.size(), 3u);
}

TEST_F(ElementWindow, SceneAndPixelsShowTheTreeAndNotTheHiddenText) {
  auto scene = nlohmann::json::parse(w->last_frame().scene.dump_json());
  std::vector<std::string> texts;
  for (const auto& p : scene["primitives"])
    if (p["kind"] == "text") texts.push_back(p["text"]);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Hello world"), texts.end());
  // The hidden text has a record in the frame yet must leave no primitive in the scene, so the two
  // are checked apart.
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "unseen"), texts.end());

  auto img = w->render_image();
  ASSERT_TRUE(img.has_value()) << img.error().text();
  const ElementRecord* card = w->last_frame().find("card");
  // (4, 4) lies in the page's 10 px padding, where nothing covers the background.
  Rgba8 page_px = img->at(4, 4);
  EXPECT_EQ(page_px, to_rgba8(kPage));
  // One pixel in from the card's left edge is x = 11, inside the 2 px border. Half the height
  // keeps the point away from the rounded corners.
  EXPECT_EQ(img->at(uint32_t(card->bounds.origin.x + 1), uint32_t(card->bounds.origin.y + card->bounds.size.height / 2)),
            to_rgba8(kLine))
      << "the card's left border";
  // x = 10 + 220 - 4 = 226 and y = 14: past the 2 px border, inside the curve of the corner, and
  // above the text, which starts 6 px down.
  EXPECT_EQ(img->at(uint32_t(card->bounds.origin.x + card->bounds.size.width - 4), uint32_t(card->bounds.origin.y + 4)),
            (Rgba8{255, 255, 255, 255}));

  auto dump = nlohmann::json::parse(w->dump_json());
  ASSERT_FALSE(dump["elements"].empty());
  EXPECT_EQ(dump["elements"][0]["id"], "page");
}

TEST_F(ElementWindow, PrepaintLeavesHitboxesUnderElementPaths) {
  auto* elements = window_elements(cx.app(), w->id());
  ASSERT_NE(elements, nullptr);
  const ElementRecord* card = w->last_frame().find("card");
  // 5 px in is past the 2 px border and still in the padding, which ends at 6 px, so the greeting
  // does not lie under the point.
  Point inside{card->bounds.origin.x + 5, card->bounds.origin.y + 5};
  auto under = hit_test(elements->hitboxes, inside);
  ASSERT_FALSE(under.empty());
  // The page covers this point too, so the card has to come before it in the result.
  EXPECT_EQ(under.front()->path.debug(), card->path);
}

TEST_F(ElementWindow, NotifyOfTheViewDrawsTheChangedTree) {
  page->update(cx.app(), [](Page& p, Context<Page>& c) {
    p.greeting = "Changed text";
    c.notify();
  });
  cx.drain_until_idle();
  // One frame from SetUp and one for the notify.
  EXPECT_EQ(w->frames_drawn(), 2u);
  EXPECT_EQ(w->last_frame().find("greeting")->text, "Changed text");
}

}  // namespace
}  // namespace orv_gui
