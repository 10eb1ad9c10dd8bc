// Anchors in a test window: the wrapped child keeps the layout it has unwrapped, sits under the
// anchor's id, and its bounds reach the `Sections` entity only when they moved; the document
// display anchors its headings when it is given a table of contents.
#include "../controls/controls_window.hpp"
#include "../documents/render/display_blocks.hpp"

#include <orv_tavu_component/documents/render/blocks.hpp>
#include <orv_tavu_component/menus/probe.hpp>
#include <orv_tavu_component/navigation/toc/toc.hpp>

#include <algorithm>

namespace orv_tavu_component::navigation::toc {
namespace {

using orv_gui::AnyElement;

// Anchors write their child's bounds into a shared `Sections` entity while the window is drawn,
// and the tests compare those records with the elements in the frame. The fixture owns the entity,
// hands the anchors weak handles, and counts its notifications in `notified`. Tests change `gap`
// or `wrapped`, call `refresh` and then `draw`, since the window cannot notice a change to a plain
// field. The second fixture adds nothing of its own and drives the document display instead of
// hand-made blocks.
struct TocAnchorTest : testing::ControlsWindow {
  // Optional because the entity can only be made once the base fixture has set up the app.
  std::optional<orv_gui::Entity<Sections>> sections;
  float gap = 30;
  bool wrapped = true;
  int notified = 0;
  orv_gui::Subscription watch;

  void SetUp() override {
    ControlsWindow::SetUp();
    sections = cx.app().new_entity<Sections>([](orv_gui::Context<Sections>&) { return Sections{}; });
    // The subscription is kept in `watch`, so the counter goes on for as long as the fixture
    // lives.
    watch = cx.app().observe(*sections, [this](orv_gui::Entity<Sections>, orv_gui::App&) { ++notified; });
    content = [this] {
      auto block = [](const char* id, float h) {
        return AnyElement(orv_gui::div().id(id).with_style([h](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::full();
          s.height = orv_gui::px(h);
        }));
      };
      auto anchored = [&](const char* anchor, const char* id, float h) {
        // Both branches build the same block, so turning `wrapped` off removes the anchor and
        // nothing else. That is what lets a test compare the two layouts.
        return wrapped ? AnyElement(Anchor(anchor, sections->downgrade(), block(id, h))) : block(id, h);
      };
      return AnyElement(orv_gui::div()
                            .id("page")
                            .with_style([](orv_gui::StyleRefinement& s) {
                              s.flex_direction = orv_gui::FlexDirection::Column;
                              s.width = orv_gui::px(200);
                            })
                            .child(block("gap", gap))
                            .child(anchored("heading-0", "intro", 24))
                            .child(block("text", 50))
                            .child(anchored("heading-1", "usage", 18)));
    };
    draw();
  }
  void draw() {
    // Recording bounds during a draw can make the window dirty again, so frames are drawn until it
    // stays clean. Five rounds at most, so a record that changed in every frame could not keep the
    // test looping.
    for (int i = 0; i < 5; ++i) {
      settle();
      if (!window->is_dirty()) break;
      window->draw();
      cx.drain_until_idle();
    }
  }
  const orv_gui::ElementRecord* element(std::string_view own) {
    for (const orv_gui::ElementRecord& r : frame().elements)
      if (r.id == own) return &r;
    return nullptr;
  }
  const std::vector<AnchorRecord>& recorded() { return sections->read(cx.app()).anchors; }
};

TEST_F(TocAnchorTest, TheChildKeepsItsLayoutUnderTheAnchorsIdAndItsBoundsAreRecorded) {
  const orv_gui::ElementRecord* intro = element("intro");
  const orv_gui::ElementRecord* usage = element("usage");
  ASSERT_TRUE(intro && usage) << "the wrapped children are drawn";
  EXPECT_NE(intro->path.find("heading-0/intro"), std::string::npos) << intro->path;
  // The bounds are copied here because they are compared below with a later frame, drawn without
  // anchors.
  const orv_gui::Bounds intro_at = intro->bounds, usage_at = usage->bounds;
  ASSERT_EQ(recorded().size(), 2u);
  EXPECT_EQ(recorded()[0].id, "heading-0");
  EXPECT_TRUE(menus::same_bounds(recorded()[0].bounds, intro_at));
  EXPECT_EQ(recorded()[1].id, "heading-1");
  EXPECT_TRUE(menus::same_bounds(recorded()[1].bounds, usage_at));
  // 18 is the height given to the "usage" block itself.
  EXPECT_FLOAT_EQ(usage_at.size.height, 18) << "the anchor's bounds are its child's, not a marker's";

  wrapped = false;
  window->refresh();
  draw();
  ASSERT_TRUE(element("intro") && element("usage"));
  EXPECT_TRUE(menus::same_bounds(element("intro")->bounds, intro_at)) << "wrapping moved the child";
  EXPECT_TRUE(menus::same_bounds(element("usage")->bounds, usage_at)) << "wrapping moved what follows";
}

TEST_F(TocAnchorTest, ARedrawInPlaceLeavesTheEntityAloneAndAMoveUpdatesIt) {
  // The first layout may notify more than once, so the tests compare with the count reached here
  // and not with a fixed number.
  const int first = notified;
  ASSERT_GT(first, 0);
  window->refresh();
  draw();
  window->refresh();
  draw();
  EXPECT_EQ(notified, first) << "the same bounds were recorded again";

  // The gap grows from 30 to 70, which pushes both anchors down by 40 px.
  gap = 70;
  window->refresh();
  draw();
  EXPECT_GT(notified, first);
  ASSERT_EQ(recorded().size(), 2u) << "a moved anchor keeps its one record";
  EXPECT_TRUE(menus::same_bounds(recorded()[0].bounds, element("intro")->bounds));
  // Both anchors moved by the same amount, so their distance is still the first heading's 24 px
  // plus the 50 px of text. A stale record for one of them would break this sum.
  EXPECT_FLOAT_EQ(recorded()[1].bounds.origin.y - recorded()[0].bounds.origin.y, 24 + 50);
  const int moved = notified;
  window->refresh();
  draw();
  // After the move a further redraw must again be silent; otherwise each record would bring on
  // another frame.
  EXPECT_EQ(notified, moved) << "the layout settled after one move";
}

struct HeadingAnchorTest : testing::ControlsWindow {};

TEST_F(HeadingAnchorTest, EachHeadingOfTheDisplayIsAnchoredInOrder) {
  auto sections = cx.app().new_entity<Sections>([](orv_gui::Context<Sections>&) { return Sections{}; });
  // Two headings with a paragraph between them. The anchor ids count headings, not blocks: "Two"
  // is the third block but must become "heading-1".
  const auto blocks = documents::render::fixture::blocks_of("# One\n\nSome text between.\n\n## Two\n\nMore.\n");
  show([&] {
    documents::render::RenderContext rc;
    rc.base_id = orv_gui::ElementId("doc");
    // The render context gets a weak handle, so the test's own `sections` has to keep the entity
    // alive while the display is drawn.
    rc.sections = sections.downgrade();
    return AnyElement(orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.width = orv_gui::px(300);
                            s.text.font_family = "DejaVu Sans";
                            s.text.font_size = orv_gui::px(14);
                          })
                          .children(documents::render::render_blocks(rc, blocks, cx.app())));
  });
  draw_now();
  const std::vector<AnchorRecord>& anchors = sections.read(cx.app()).anchors;
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_EQ(anchors[0].id, "heading-0");
  EXPECT_EQ(anchors[1].id, "heading-1");
  EXPECT_GT(anchors[0].bounds.size.height, 0);
  // Strictly below, because the paragraph takes up room between the two headings.
  EXPECT_GT(anchors[1].bounds.top(), anchors[0].bounds.bottom()) << "the second heading lies below the text";
  const std::vector<std::string> texts = painted_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "One"), texts.end()) << "the anchored heading is drawn";
}

}  // namespace
}  // namespace orv_tavu_component::navigation::toc
