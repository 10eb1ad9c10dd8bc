// Raised elements, layers and the backdrop in a test window: paint order by priority, room taken
// in and out of layers, the scrim's fade and presses, and the keys of content raised from a
// document.
#include "kit_window.hpp"

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/backdrop.hpp>
#include <orv_tavu_component/primitives/layer.hpp>

#include <orv_gui/elements/layer_element.hpp>

#include <chrono>

namespace orv_tavu_component::primitives {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;
using orv_gui::div;
using orv_gui::px;

// Draws raised elements, layers and a backdrop in a 400 by 300 test window and reads the drawn
// frame back for paint order, position, layer name and opacity. A test assigns the content
// closure, calls settle() to draw it and deliver what that raised, then looks elements up by id.
// The closure reads captured state when it runs, so a changed flag needs another settle() before
// it counts. BackdropTest builds on the same lookups with a dialog already drawn and a count of
// its dismissals.
AnyElement box(std::string id, float w, float h) {
  return div().id(std::move(id)).with_style([=](orv_gui::StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
    s.background = orv_gui::Hsla::white();
  });
}

struct LayerTest : testing::KitWindow {
  // A missing id fails the test but returns 0 instead of dereferencing null, so the remaining
  // checks still run.
  uint32_t order(std::string_view id) {
    const orv_gui::ElementRecord* r = frame().find(id);
    EXPECT_NE(r, nullptr) << id;
    return r ? r->paint_order : 0;
  }
  // The -1 for a missing element differs from the tops expected in these tests, 0 and 40, so it
  // cannot pass for a real position.
  float top(std::string_view id) {
    const orv_gui::ElementRecord* r = frame().find(id);
    EXPECT_NE(r, nullptr) << id;
    return r ? r->bounds.origin.y : -1;
  }
};

TEST_F(LayerTest, InsideALayerRaisedElementsPaintLastByPriorityAndTakeNoRoom) {
  content = [] {
    // "late" is added first but has priority 1, so it must paint after the two without a priority.
    // The expected order is below, first, second, late, which neither tree order nor its reverse
    // would give.
    return AnyElement(orv_gui::layered_root(Layer(
        div()
            .id("page")
            .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; })
            .child(Raised("r-late", box("late", 50, 50)).priority(1))
            .child(Raised("r-first", box("first", 50, 50)))
            .child(Raised("r-second", box("second", 50, 50)))
            .child(box("below", 100, 30)))));
  };
  settle();
  // In this column the three boxes of 50 px would push "below" down to 150 if they took room.
  EXPECT_EQ(top("below"), 0) << "nested raised elements take no room";
  EXPECT_GT(order("first"), order("below"));
  EXPECT_GT(order("second"), order("first")) << "equal priorities keep their order";
  EXPECT_GT(order("late"), order("second"));
}

// A named layer's raised content is told apart in the frame by the layer's name; what the layer
// draws in place is not, and an unnamed layer names nothing.
TEST_F(LayerTest, ANamedLayerNamesWhatItRaises) {
  // The empty string selects the Layer constructor that takes no name, so one tree covers both the
  // named and the unnamed case.
  for (const char* name : {"toasts", ""}) {
    content = [name] {
      AnyElement inner = div().id("region").child(Raised("r", box("notice", 50, 50)).priority(2)).child(box("in-place", 10, 10));
      return AnyElement(orv_gui::layered_root(
          div().id("page").child(box("under", 100, 30)).child(*name ? Layer(name, std::move(inner)) : Layer(std::move(inner)))));
    };
    settle();
    const orv_gui::ElementRecord* raised = frame().find("notice");
    ASSERT_NE(raised, nullptr) << name;
    if (*name) {
      EXPECT_EQ(raised->layer, std::optional<std::string>(name));
      EXPECT_EQ(raised->priority, std::optional<uint32_t>(2));
    } else {
      EXPECT_FALSE(raised->layer.has_value());
    }
    EXPECT_FALSE(frame().find("in-place")->layer.has_value()) << name;
    EXPECT_FALSE(frame().find("under")->layer.has_value()) << name;
    // Raising must work with or without a name, so the paint order is checked in both rounds.
    EXPECT_GT(order("notice"), order("in-place")) << name;
  }
}

TEST_F(LayerTest, OutsideALayerARaisedElementKeepsItsSlotAndPaintsAfterTheContent) {
  content = [] {
    // There is a layered root but no Layer around the page, which is the one difference that makes
    // the raised box keep its room.
    return AnyElement(orv_gui::layered_root(div()
                                                .id("page")
                                                .with_style([](orv_gui::StyleRefinement& s) {
                                                  s.flex_direction = orv_gui::FlexDirection::Column;
                                                })
                                                .child(Raised("r", box("raised", 50, 40)))
                                                .child(box("below", 100, 30))));
  };
  settle();
  // The raised box is 40 px high and comes first in the column, so "below" starts at 40, where it
  // would start at 0 inside a Layer.
  EXPECT_EQ(top("below"), 40);
  EXPECT_GT(order("raised"), order("below"));
}

// The first settle() in SetUp draws the backdrop and so starts its fade; tests measure time from
// there. dismiss_on_scrim is read while the content is built, so changing it takes effect with the
// next draw.
struct BackdropTest : LayerTest {
  int dismissed = 0;
  bool dismiss_on_scrim = true;
  void SetUp() override {
    LayerTest::SetUp();
    content = [this] {
      return AnyElement(orv_gui::layered_root(
          div()
              .id("page")
              .child(box("under", 400, 300))
              .child(Backdrop("dialog-backdrop")
                         .on_dismiss([this](orv_gui::Window&, orv_gui::App&) { ++dismissed; }, dismiss_on_scrim)
                         .child(box("card", 200, 100)))));
    };
    settle();
  }
  float scrim_opacity() {
    const orv_gui::ElementRecord* r = frame().find("scrim");
    EXPECT_NE(r, nullptr);
    return r ? r->opacity : -1;
  }
};

TEST_F(BackdropTest, TheScrimFadesInOver200ms) {
  // No time has passed on the virtual clock since the first draw, so the scrim is still
  // practically invisible.
  EXPECT_LT(scrim_opacity(), 0.01f);
  cx.advance_clock(100ms);
  settle();
  // Frames come at their own pace: the last one drawn lies a little before 100 ms.
  EXPECT_GT(scrim_opacity(), motion::ease_out_cubic(0.4f));
  // 100 ms of 200 ms is progress 0.5, the upper bound. The lower bound of 0.4 stands for 80 ms,
  // which lets the last frame lie up to 20 ms back.
  EXPECT_LE(scrim_opacity(), motion::ease_out_cubic(0.5f));
  // This makes 180 ms in all, just short of the end; the next 40 ms bring it to 220 ms, past the
  // end, where the opacity must be exactly 1.
  cx.advance_clock(80ms);
  settle();
  EXPECT_LT(scrim_opacity(), 1.0f);
  cx.advance_clock(40ms);
  settle();
  EXPECT_EQ(scrim_opacity(), 1.0f);
}

TEST_F(BackdropTest, WithReducedMotionTheFadeLastsOneMillisecond) {
  cx.app().update_global<theme::Theme>([](theme::Theme& t, orv_gui::App&) { t.reduce_motion = true; });
  // Shown anew, the fade starts over.
  auto keep = content;
  // One frame without the backdrop has to be drawn in between. Putting the content back without it
  // would leave the fade begun in SetUp, before the setting changed.
  content = [] { return AnyElement(); };
  settle();
  content = keep;
  settle();
  EXPECT_LT(scrim_opacity(), 1.0f);
  // 20 ms is far more than the 1 ms fade needs and leaves time for a frame to come, yet is only a
  // tenth of the full fade.
  cx.advance_clock(20ms);
  settle();
  EXPECT_EQ(scrim_opacity(), 1.0f) << "long before the 200 ms of the full fade";
}

TEST_F(BackdropTest, OnlyALeftPressOnTheScrimItselfDismisses) {
  const orv_gui::ElementRecord* card = frame().find("card");
  ASSERT_NE(card, nullptr);
  // Centred in 400 by 300, a 200 by 100 card starts at (400 - 200) / 2 = 100 and (300 - 100) / 2 =
  // 100. The point (20, 20) used below therefore lies on the scrim.
  EXPECT_EQ(card->bounds, (orv_gui::Bounds{{100, 100}, {200, 100}})) << "centred";
  // The presses that must not dismiss come first, so the count stays 0 until the one left press on
  // the scrim.
  ASSERT_TRUE(input->click("card"));
  settle();
  EXPECT_EQ(dismissed, 0);
  orv_gui::PointerOptions right;
  right.button = orv_gui::MouseButton::Right;
  ASSERT_TRUE(input->click(orv_gui::Point{20, 20}, 1, right));
  settle();
  EXPECT_EQ(dismissed, 0);
  ASSERT_TRUE(input->click(orv_gui::Point{20, 20}));
  settle();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(BackdropTest, ADialogThatStaysOpenIgnoresTheScrim) {
  dismiss_on_scrim = false;
  // Draws again so that the backdrop is rebuilt with the changed flag before the click.
  settle();
  ASSERT_TRUE(input->click(orv_gui::Point{20, 20}));
  settle();
  EXPECT_EQ(dismissed, 0);
}

TEST_F(LayerTest, KeysInsideRaisedContentKeepTheContextsItWasRaisedFrom) {
  keys::bind_input_keys(cx.app());
  keys::bind_markdown_document_keys(cx.app());
  orv_gui::FocusHandle field = testing::stop();
  std::vector<std::string> heard;
  // The field sits inside Raised with its own key context, while the Indent handler is on the
  // document outside. Tab can only be heard as "indent" if the raised content still has the
  // document among its ancestors when keys are dispatched.
  content = [&] {
    return AnyElement(orv_gui::layered_root(
        div()
            .id("document")
            .key_context("MarkdownDocument")
            .on_action<actions::markdown_document::Indent>(
                [&](const auto&, orv_gui::EventContext&) { heard.push_back("indent"); })
            .child(Raised("raised", div()
                                        .id("popup-field")
                                        .key_context("OrvInput")
                                        .track_focus(field)
                                        .with_style([](orv_gui::StyleRefinement& s) {
                                          s.width = px(80);
                                          s.height = px(20);
                                        })))
            .child(box("after", 100, 100))));
  };
  // The field is drawn once before it is given focus, and the second settle() delivers the focus
  // change before the key is sent.
  settle();
  window->input().focus(field);
  settle();
  key("tab");
  EXPECT_EQ(heard, (std::vector<std::string>{"indent"}));
}

}  // namespace
}  // namespace orv_tavu_component::primitives
