// Formulas in the document are pictures painted one picture pixel to one device pixel, in the
// text colour of the theme: a picture stretched by a fraction of a pixel, or set between pixels,
// is resampled, and its thin strokes fade to grey.
#include "../../controls/controls_window.hpp"

#include "display_blocks.hpp"

#include <orv_tavu_component/documents/render/blocks.hpp>

#include <orv_gui/elements/elements.hpp>

#include <cmath>

namespace orv_tavu_component::documents::render {
namespace {

using fixture::blocks_of;

// Draws two inline formulas and one display formula under several pairs of theme mode and window
// scale, and checks each painted image for size, position and colour. The test sets mode and scale
// before it calls show_markdown, which mounts the text and then alternates background work and
// drawing until the pictures are in place. Bounds are in layout pixels, so every comparison with a
// picture multiplies them by the scale.
struct FormulaPixels : testing::ControlsWindow {
  void show_markdown(std::string_view md) {
    tree::Blocks blocks = blocks_of(md);
    show([blocks, this] {
      RenderContext rc;
      rc.base_id = orv_gui::ElementId("doc");
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       // Fractional width and text size make it unlikely that a
                                       // formula lands on whole pixels by chance.
                                       s.width = orv_gui::px(333.3f);
                                       s.text.font_family = "DejaVu Sans";
                                       s.text.font_size = orv_gui::px(14.5f);
                                       s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(21));
                                     })
                                     .children(render_blocks(rc, blocks, cx.app())));
    });
    // Finished background work can call for another frame, so both conditions must clear; the
    // limit ends a run that never settles.
    for (int i = 0; i < 200 && (cx.background_in_flight() > 0 || window->is_dirty()); ++i) {
      cx.drain_until_idle();
      draw_now();
    }
  }
};

// The tolerance absorbs float rounding: 12.996 counts as whole, 12.98 does not.
bool whole(float v) { return std::fabs(v - std::round(v)) < 0.01f; }

TEST_F(FormulaPixels, InlineAndDisplayFormulasLandOnTheDeviceGridInTheTextColour) {
  struct Case {
    theme::Mode mode;
    float scale;
  };
  // At a fractional scale whole layout pixels are not enough: 3 x 1.25 is 3.75 device pixels.
  const Case cases[] = {{theme::Mode::Light, 1}, {theme::Mode::Dark, 1}, {theme::Mode::Light, 1.5f}, {theme::Mode::Dark, 1.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.mode == theme::Mode::Dark ? "dark" : "light") << " at " << c.scale);
    theme::Theme::set_mode(cx.app(), c.mode);
    window->simulate_scale(c.scale);
    show_markdown("A few words, then $a^2+b_1$ and a formula $\\frac{x}{y}$ further on.\n\n$$\n\\sum_{k=1}^n k^2\n$$\n");
    // Read after set_mode, so this is the text colour of the mode under test.
    const theme::Rgba fg = theme::to_rgba(theme::Theme::global(cx.app()).colors.palette.fg);
    auto images = painted<orv_gui::ImagePrim>();
    ASSERT_EQ(images.size(), 3u) << "two formulas in the text and one on its own";
    for (const orv_gui::ImagePrim* im : images) {
      ASSERT_TRUE(im->image && !im->image->empty());
      const orv_gui::Bounds& b = im->bounds;
      // At scale 1.5, for example, a picture 30 pixels wide needs bounds 20 wide.
      EXPECT_NEAR(b.size.width * c.scale, float(im->image->width), 0.01f) << "no horizontal stretch";
      EXPECT_NEAR(b.size.height * c.scale, float(im->image->height), 0.01f) << "no vertical stretch";
      EXPECT_TRUE(whole(b.origin.x * c.scale) && whole(b.origin.y * c.scale))
          << "corner at " << b.origin.x << ", " << b.origin.y << " lies between device pixels";
      // The inked pixels carry the text colour; only their coverage varies.
      size_t inked = 0;
      const auto& px = im->image->pixels;
      // Four bytes make a pixel, with the alpha last.
      for (size_t i = 0; i + 3 < px.size(); i += 4) {
        // Pixels less than half covered are left out of the colour comparison.
        if (px[i + 3] < 128) continue;
        ++inked;
        EXPECT_NEAR(px[i], fg.r * 255, 2);
        EXPECT_NEAR(px[i + 1], fg.g * 255, 2);
        EXPECT_NEAR(px[i + 2], fg.b * 255, 2);
        // One wrong pixel is enough to report. HasFailure looks at the whole test, so after any
        // earlier failure this loop ends at its first inked pixel.
        if (::testing::Test::HasFailure()) break;
      }
      // A blank picture would skip every colour check and pass without this.
      EXPECT_GT(inked, 0u);
    }
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
