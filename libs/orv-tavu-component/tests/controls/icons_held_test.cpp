// Icons, image stand-ins, held assets and retired images: a missing icon logs once and draws the
// fallback, named icons skip the check, a held asset goes with its last holder, and the loading
// stand-in pulses unless motion is reduced; retired and released images leave the window's atlas.
#include "controls_window.hpp"

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/primitives/held.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/image.hpp>
#include <orv_tavu_component/primitives/retired.hpp>

#include <orv_gui/elements/image_element.hpp>
#include <orv_gui/scene/image_cache.hpp>

#include <chrono>

namespace orv_tavu_component::primitives {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;
using icons::IconName;

TEST(IconNames, EveryNameHasItsPictureInTheEmbeddedFiles) {
  // A fixed number, so adding or removing an icon means changing it here too.
  EXPECT_EQ(icons::icon_count, 307);
  EXPECT_EQ(icons::icon_name(IconName::AArrowDown), "a-arrow-down");
  EXPECT_EQ(icons::icon_name(IconName::ZoomOut), "zoom-out");
  EXPECT_EQ(icons::icon_path(IconName::ChevronRight), "icons/chevron-right.svg");
  // Walks the enum by number from 0, which reaches each name only while the values run without
  // gaps up to icon_count - 1. Each name must have a file and must lead back to the same value.
  for (std::uint16_t i = 0; i < icons::icon_count; ++i) {
    const auto icon = static_cast<IconName>(i);
    EXPECT_TRUE(Assets::file(icons::icon_path(icon)).has_value()) << icons::icon_name(icon);
    EXPECT_EQ(icons::icon_from_name(icons::icon_name(icon)), icon);
  }
  EXPECT_EQ(icons::icon_from_name("no-such-icon"), std::nullopt);
}

struct IconTest : testing::ControlsWindow {
  // Lets the background loads finish and draws what they brought.
  void loaded() {
    // At most 50 rounds, so a load that never ends cannot hang the test.
    for (int i = 0; i < 50 && cx.background_in_flight() > 0; ++i) cx.drain_until_idle();
    draw_now();
  }
};

// The hundred icons share one missing path, and the row is shown twice. A log line per icon or per
// frame would therefore give a count above one.
TEST_F(IconTest, AMissingIconLogsOnceAndDrawsTheFallbackInDangerEveryTime) {
  auto many = [] {
    orv_gui::Div row = orv_gui::div();
    for (int i = 0; i < 100; ++i) row = orv_gui::Div(std::move(row).child(icon::Icon(std::string("icons/not-there.svg"))));
    return AnyElement(std::move(row));
  };
  show(many);
  loaded();
  show(many);
  EXPECT_EQ(count_logged("orv: icon icons/not-there.svg is not in the app's asset source"), 1u);
  const auto images = painted<orv_gui::ImagePrim>();
  // The log is limited to one line but the drawing is not: each of the hundred icons still paints
  // its own fallback.
  ASSERT_EQ(images.size(), 100u);
  const orv_gui::Hsla danger = theme::to_gui(theme::Theme::global(cx.app()).colors.palette.danger);
  for (const orv_gui::ImagePrim* i : images) EXPECT_EQ(i->tint, danger);
}

TEST_F(IconTest, NamedIconsAreNeverCheckedAndTakeTheirSizeStepTimesTheTextScale) {
  theme::Theme::global_mut(cx.app()).text_scale = 1.5f;
  show([] { return AnyElement(orv_gui::div().id("box").child(icon::Icon(IconName::Search).size(icon::IconSize::Large))); });
  loaded();
  EXPECT_EQ(count_logged("orv: icon"), 0u);
  // The Large step is 20 px, and 20 x 1.5 = 30. The page aligns its children to the start, so the
  // box shrinks to the icon and its width is the icon's.
  EXPECT_FLOAT_EQ(record("box").bounds.size.width, 30);
  ASSERT_EQ(painted<orv_gui::ImagePrim>().size(), 1u);
  EXPECT_EQ(painted<orv_gui::ImagePrim>()[0]->tint, theme::to_gui(theme::Theme::global(cx.app()).colors.palette.fg));
}

TEST_F(IconTest, ATurnedIconIsTheSamePictureRotated) {
  show([] { return AnyElement(icon::Icon(IconName::ChevronRight)); });
  loaded();
  ASSERT_EQ(painted<orv_gui::ImagePrim>().size(), 1u);
  // A copy of the pixels, so the comparison does not depend on the painted frame.
  const orv_gui::RgbaImage straight = *painted<orv_gui::ImagePrim>()[0]->image;
  // For a picture 20 px high, the pixel at (0, 0) must land at (19, 0). Only alpha is compared,
  // with a tolerance of 2 because the angle is a rounded float.
  const orv_gui::RgbaImage quarter = icon::rotate_image(straight, 3.14159265f / 2);
  // A quarter turn clockwise takes the pixel at (x, y) to (h - 1 - y, x).
  for (std::uint32_t y = 0; y < straight.height; ++y)
    for (std::uint32_t x = 0; x < straight.width; ++x)
      ASSERT_NEAR(quarter.at(straight.height - 1 - y, x).a, straight.at(x, y).a, 2) << x << "," << y;
}

TEST_F(IconTest, TheLoadingStandInPulsesUnlessMotionIsReduced) {
  // The argument is the part of a cycle that has passed. The opacity swings by 0.225 around 0.775:
  // up to 1.0 after a quarter, down to 0.55 after three quarters.
  EXPECT_NEAR(image::pulse_opacity(0), 0.775f, 1e-4);
  EXPECT_NEAR(image::pulse_opacity(0.25f), 1.0f, 1e-4);
  EXPECT_NEAR(image::pulse_opacity(0.75f), 0.55f, 1e-4);
  auto picture = [] {
    return AnyElement(image::Image::from_path("pic", "/nonexistent/dir/picture.png").radius(4).with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(40);
      s.height = orv_gui::px(30);
    }));
  };
  // The first frame draws before the load's answer can come back to the foreground.
  auto first_frame = [&] {
    content = picture;
    window->refresh();
    window->draw();
    return record("image-loading");
  };
  EXPECT_NEAR(first_frame().opacity, image::pulse_opacity(0), 1e-4);
  EXPECT_EQ(record("image-loading").corner_radii.top_left, 4);
  loaded();
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  content = [] { return AnyElement(orv_gui::div()); };
  draw_now();
  EXPECT_FLOAT_EQ(first_frame().opacity, 1.0f) << "no pulse with reduced motion";
  loaded();
  EXPECT_NE(frame().find("image-missing"), nullptr) << "a file that does not load shows the stand-in with image-off";
}

// Holders are counted per key, and what is loaded belongs to the key rather than to the holder
// that handed it over: first sets the asset, yet it outlives first's release because second is
// left.
TEST_F(IconTest, AHeldAssetStaysWhileOneHolderIsLeftAndGoesWithTheLast) {
  orv_gui::App& app = cx.app();
  const orv_gui::ImageKey key{"icons/x.svg", 1};
  auto first = held::Held::hold(app, "x");
  auto second = held::Held::hold(app, "x");
  {
    // The inner scope ends the test's own pointer to the cache hold. Otherwise that pointer would
    // keep the image live and the last check could not reach 0.
    auto hold = std::make_shared<orv_gui::AssetHold<orv_gui::AssetImageLoader>>(
        orv_gui::asset_cache(app).hold<orv_gui::AssetImageLoader>(app, key));
    first.set_loaded(hold, true);
  }
  EXPECT_EQ(held::Held::count(app, "x"), 2u);
  first.release();
  first.release();
  EXPECT_EQ(held::Held::count(app, "x"), 1u) << "a second release of one holder counts once";
  // Runs any work the release put off, so the image being live afterwards shows that it is really
  // kept and not just waiting to be dropped.
  cx.drain_until_idle();
  EXPECT_EQ(orv_gui::asset_cache(app).live<orv_gui::AssetImageLoader>(), 1u);
  second.release();
  EXPECT_EQ(held::Held::count(app, "x"), 0u);
  // The last release only schedules the drop; the count is 0 at once, but the cache lets go when
  // the queue is drained.
  EXPECT_EQ(orv_gui::asset_cache(app).live<orv_gui::AssetImageLoader>(), 1u) << "the image goes after this update";
  cx.drain_until_idle();
  EXPECT_EQ(orv_gui::asset_cache(app).live<orv_gui::AssetImageLoader>(), 0u);
}

TEST(HeldDeathTest, ALoadedAssetNeedsALiveHolder) {
  // In this style the child process starts the test binary again instead of just forking, so
  // threads already running in the parent do not disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The context is created inside the statement, so it exists only in the child that dies. Handing
  // over an asset after release() must abort with this message.
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext cx;
        auto h = held::Held::hold(cx.app(), "k");
        h.release();
        h.set_loaded(std::make_shared<int>(1), false);
      },
      "a loaded asset is held");
}

TEST_F(IconTest, RetiredImagesAreAllTakenAndAFailedDropIsLoggedAndSkipped) {
  // The three widths serve as labels, so the callback can tell the images apart and record the
  // order.
  retired::RetiredImages images = {std::make_shared<orv_gui::RgbaImage>(1, 1), std::make_shared<orv_gui::RgbaImage>(2, 2),
                                   std::make_shared<orv_gui::RgbaImage>(3, 3)};
  std::vector<std::uint32_t> dropped;
  // Stands in for the window's drop. It records the image before it may fail, so the 2 appears in
  // the list as well.
  retired::drop_retired_images(images, [&](const std::shared_ptr<const orv_gui::RgbaImage>& i) -> orv::Result<void> {
    dropped.push_back(i->width);
    if (i->width == 2) return orv::fail(orv::ErrorKind::Other, "still in use");
    return {};
  });
  // The list is emptied even though one drop failed: the failed image is logged and not kept for
  // another try.
  EXPECT_TRUE(images.empty());
  EXPECT_EQ(dropped, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(count_logged("images: a retired image stayed: still in use"), 1u);
}

TEST_F(IconTest, RetiredAndReleasedImagesLeaveTheWindowsAtlas) {
  orv_gui::App& app = cx.app();
  auto replaced = std::make_shared<orv_gui::RgbaImage>(4, 4);
  auto held_image = std::make_shared<orv_gui::RgbaImage>(5, 5);
  show([&] {
    return AnyElement(orv_gui::div().child(orv_gui::Img::from_image(replaced)).child(orv_gui::Img::from_image(held_image)));
  });
  // Rendering brings both pictures into the atlas. The two checks that follow must stop the test
  // if it did not, since the later checks for absence would then prove nothing.
  ASSERT_TRUE(window->render_image());
  const orv_gui::ImageAtlas& atlas = window->image_atlas();
  ASSERT_TRUE(atlas.holds(replaced.get()));
  ASSERT_TRUE(atlas.holds(held_image.get()));

  retired::RetiredImages images = {replaced};
  retired::drop_retired_images(images, *window);
  EXPECT_TRUE(images.empty());
  // The local pointer still keeps the image alive, so it left the atlas through the drop and not
  // because it was destroyed. The other picture must be untouched.
  EXPECT_FALSE(atlas.holds(replaced.get()));
  EXPECT_TRUE(atlas.holds(held_image.get()));
  EXPECT_EQ(count_logged("images: a retired image stayed"), 0u);

  auto holder = held::Held::hold(app, "picture:test");
  // Here the loaded asset is the picture itself, the same object the atlas holds, so the release
  // can find it there.
  holder.set_loaded(held_image, true);
  holder.release();
  EXPECT_TRUE(atlas.holds(held_image.get())) << "not inside the update that let it go";
  cx.drain_until_idle();
  EXPECT_FALSE(atlas.holds(held_image.get())) << "the last holder's release drops it from the windows";
}

}  // namespace
}  // namespace orv_tavu_component::primitives
