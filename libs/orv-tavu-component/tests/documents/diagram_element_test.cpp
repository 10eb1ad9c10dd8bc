// The Diagram element in a test window whose background jobs run only when the test lets them: the
// 3 rem placeholder while a diagram is drawn, the drawing at the column's width, one load for
// identical diagrams, a new drawing for the dark theme and for another scale, the failure panel, and
// the cache emptied once no diagram is shown.
#include <orv_tavu_component/documents/diagram/diagram.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/scene/image.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::diagram {
namespace {

// Puts Diagram elements in a 400 by 600 test window and checks element sizes, ids and the asset
// cache's counters for Drawer. A test fills sources, and the scene's closure reads it at render
// time to build one Diagram per entry in a full-width column. draw() paints while the background
// jobs still wait; settle() lets them finish and paints what they brought. What a test expects
// comes from the last frame's records or from a direct call to Drawer with the same source.
const std::string kChart = "flowchart TD\n  A[Start] --> B{Choice}\n  B --> C[One]\n  B --> D[Two]\n";

struct Scene {
  std::function<orv_gui::AnyElement()> content;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Scene>&) {
    // Calling an empty std::function would throw, so a scene without content renders an empty
    // element.
    return content ? content() : orv_gui::empty_element();
  }
};

struct DiagramWindow : ::testing::Test {
  // Deterministic background jobs let draw() catch the placeholder; a job free to run by itself
  // could finish before the frame.
  orv_gui::TestAppContext cx{orv_gui::TestAppContext::Options{.deterministic_background = true}};
  orv_gui::Window* window = nullptr;
  // The closure made in SetUp reaches this through the fixture, so a test can change it after the
  // window is open.
  std::vector<std::string> sources;

  void SetUp() override {
    orv_gui::install_element_frames();
    theme::Theme::init(cx.app());
    orv_gui::WindowOptions o;
    o.size = {400, 600};
    auto h = orv_gui::open_window(cx.app(), o, [this](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      return orv_gui::AnyView(app.new_entity<Scene>([this](orv_gui::Context<Scene>&) {
        return Scene{[this] {
          std::vector<orv_gui::AnyElement> diagrams;
          // The index keeps ids apart when two entries have the same source, and yields the
          // "diagram:0" that the tests look up.
          for (size_t i = 0; i < sources.size(); ++i)
            diagrams.emplace_back(Diagram(orv_gui::ElementId("diagram", int64_t(i)), sources[i]));
          return orv_gui::AnyElement(orv_gui::div()
                                         .id("page")
                                         .with_style([](orv_gui::StyleRefinement& s) {
                                           s.flex_direction = orv_gui::FlexDirection::Column;
                                           s.width = orv_gui::full();
                                         })
                                         .children(std::move(diagrams)));
        }};
      }));
    });
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    cx.run_ready_foreground();
  }

  // A frame now, before any background job runs.
  void draw() { window->draw(); }
  // The drawings finish and the window draws what they brought.
  void settle() {
    // Asks for a new frame before draining, so that the jobs for the current sources are among
    // those that run.
    window->refresh();
    cx.drain_until_idle();
    window->draw();
  }
  const orv_gui::AssetCache& cache() { return orv_gui::asset_cache(cx.app()); }
  orv_gui::Bounds bounds(std::string_view id) {
    const orv_gui::ElementRecord* r = window->last_frame().find(id);
    // An unknown id fails the test but gives empty bounds, so the caller's arithmetic can go on
    // without a null record.
    EXPECT_NE(r, nullptr) << id;
    return r ? r->bounds : orv_gui::Bounds{};
  }
  size_t count(std::string_view id) { return window->last_frame().find_all(id).size(); }
};

TEST_F(DiagramWindow, TakesThreeRemWhileDrawingThenShowsTheDrawingCentred) {
  sources = {kChart};
  draw();
  // 3 rem at 16 pixels each make 48.
  EXPECT_FLOAT_EQ(bounds("diagram:0").size.height, 3 * 16);
  EXPECT_EQ(count("drawing"), 0u);
  settle();
  ASSERT_EQ(count("drawing"), 1u);
  orv_gui::Bounds img = bounds("drawing");
  orv_gui::Bounds block = bounds("diagram:0");
  EXPECT_GT(img.size.width, 20);
  EXPECT_LT(img.size.width, 400);
  // In a block 400 wide, a drawing 200 wide has to start 100 from the block's left edge.
  EXPECT_NEAR(img.origin.x - block.origin.x, (block.size.width - img.size.width) / 2, 1.0) << "centred";
  EXPECT_FLOAT_EQ(block.size.height, img.size.height);
}

TEST_F(DiagramWindow, IdenticalDiagramsAreDrawnOnce) {
  sources = {kChart, "pie\n  \"a\" : 1\n  \"b\" : 2\n", kChart};
  settle();
  // Three elements hold two different sources, so the first and the third share one load and still
  // show a drawing each.
  EXPECT_EQ(cache().loads<Drawer>(), 2u);
  EXPECT_EQ(count("drawing"), 3u);
}

TEST_F(DiagramWindow, DarkThemeAndAnotherScaleDrawAgainAndRetireTheOldDrawing) {
  sources = {kChart};
  settle();
  ASSERT_EQ(cache().loads<Drawer>(), 1u);
  const float light_width = bounds("drawing").size.width;

  theme::Theme::set_mode(cx.app(), theme::Mode::Dark);
  settle();
  EXPECT_EQ(cache().loads<Drawer>(), 2u);
  EXPECT_EQ(cache().live<Drawer>(), 1u) << "the light drawing left the cache";

  // A new scale needs another bitmap, which brings the loads to 3, while the layout size has to
  // stay as it was.
  window->simulate_scale(2);
  settle();
  EXPECT_EQ(cache().loads<Drawer>(), 3u);
  EXPECT_FLOAT_EQ(bounds("drawing").size.width, light_width) << "the same size in logical pixels";

  sources.clear();
  settle();
  window->draw();
  EXPECT_EQ(cache().live<Drawer>(), 0u) << "nothing shows a diagram";
}

TEST_F(DiagramWindow, AWideDiagramShrinksToTheColumnAndKeepsItsProportions) {
  std::string wide = "flowchart LR\n";
  // Links 15 nodes from N0 to N14 in one row, since each of the 14 rounds names its successor.
  for (int i = 0; i < 14; ++i) wide += "  N" + std::to_string(i) + "[Node " + std::to_string(i) + "] --> N" +
                                       std::to_string(i + 1) + "\n";
  sources = {wide};
  settle();
  // The window shows the shrunk size, so the natural one is taken from a direct load of the same
  // source.
  auto drawn = Drawer::load(DiagramKey{std::make_shared<const std::string>(wide), "#ffffff", "#000000", 100, false});
  ASSERT_TRUE(std::holds_alternative<DrawnDiagram>(drawn));
  const DrawnDiagram& d = std::get<DrawnDiagram>(drawn);
  ASSERT_GT(d.width, 400) << "the fixture must be wider than the window";
  orv_gui::Bounds img = bounds("drawing");
  EXPECT_FLOAT_EQ(img.size.width, 400);
  // A drawing of 800 by 200 would have to come out at 400 by 100.
  EXPECT_NEAR(img.size.height, 400 * d.height / d.width, 1.0);
}

TEST_F(DiagramWindow, ASyntaxErrorShowsThePanelWithTheMessageAboveTheSource) {
  const std::string broken = "flowchart TD\n  A --> ";
  sources = {broken};
  settle();
  ASSERT_EQ(count("failure"), 1u);
  const orv_gui::ElementRecord* message = window->last_frame().find("message");
  const orv_gui::ElementRecord* source = window->last_frame().find("source");
  ASSERT_TRUE(message && source);
  // Takes the expected wording from the drawer itself, so the test doesn't depend on how the
  // renderer phrases the error.
  auto svg = Drawer::render_svg(DiagramKey{std::make_shared<const std::string>(broken), "#ffffff", "#000000", 100, false});
  ASSERT_TRUE(std::holds_alternative<Failure>(svg));
  EXPECT_EQ(message->text.value_or(""), std::get<Failure>(svg).text);
  EXPECT_LT(message->bounds.origin.y, source->bounds.origin.y);
  const theme::Theme& t = theme::Theme::global(cx.app());
  ASSERT_TRUE(message->text_color && source->font_family);
  // The window's colour is copied channel by channel into the type hex_colour takes. Comparing hex
  // strings also evens out small float differences.
  EXPECT_EQ(hex_colour({message->text_color->h, message->text_color->s, message->text_color->l, 1}),
            hex_colour(t.colors.palette.danger));
  EXPECT_EQ(*source->font_family, t.code_font);
  EXPECT_FLOAT_EQ(source->font_size.value_or(0), 12);
}

}  // namespace
}  // namespace orv_tavu_component::documents::diagram
