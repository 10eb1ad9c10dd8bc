// The img element in a window: loading then drawn once loaded, sized by its image, tinted icons
// from the asset source, one load for equal images, release after a frame that no longer draws it,
// and the window's atlas of painted images with its explicit drop.
#include "../support/element_fixture.hpp"

#include <orv_gui/elements/image_element.hpp>

#include <QImage>

#include <filesystem>
#include <map>
#include <unistd.h>

namespace orv_gui {
namespace {

using testing::ElementFixture;

class Icons : public AssetSource {
 public:
  std::string dot =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="8" fill="currentColor"/></svg>)";
  orv::Result<std::optional<std::span<const uint8_t>>> load(std::string_view path) const override {
    if (path != "icons/dot.svg") return std::nullopt;
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(dot.data()), dot.size());
  }
  orv::Result<std::vector<std::string>> list(std::string_view) const override { return std::vector<std::string>{}; }
};

const ImagePrim* image_of(const Frame& f, std::string_view owner_suffix) {
  for (const auto& item : f.scene.items())
    if (auto* p = std::get_if<ImagePrim>(&item.prim); p && item.owner.ends_with(owner_suffix)) return p;
  return nullptr;
}

struct ImageElementFixture : ElementFixture {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv-gui-img-" + std::to_string(getpid()));
  std::string photo;
  void SetUp() override {
    ElementFixture::SetUp();
    cx.application().with_assets(std::make_shared<Icons>());
    std::filesystem::create_directories(dir);
    QImage q(8, 4, QImage::Format_RGBA8888);
    q.fill(QColor(0, 128, 0));
    photo = (dir / "photo.png").string();
    ASSERT_TRUE(q.save(QString::fromStdString(photo), "png"));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

const Hsla kInk{0.6f, 0.5f, 0.4f, 1};

TEST_F(ImageElementFixture, LoadsInTheBackgroundThenDraws) {
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) {
          s.flex_direction = FlexDirection::Column;
          s.align_items = AlignItems::Start;  // no stretching: the images keep their own widths
        })
        .child(svg_icon("icons/dot.svg", kInk).id("icon").with_style([](StyleRefinement& s) {
          s.width = px(16);
          s.height = px(16);
        }))
        .child(img(photo).id("photo").with_style([](StyleRefinement& s) { s.width = px(100); }))
        .child(img(photo).id("photo-again"))
        .child(img("/nonexistent/orv-gui/none.png").id("broken"));
  };
  const Frame& first = draw();
  EXPECT_EQ(image_of(first, "icon"), nullptr) << "nothing to draw while loading";
  cx.drain_until_idle();  // loads, then the finished loads redraw the window
  const Frame& f = window->last_frame();
  const ImagePrim* icon = image_of(f, "icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->bounds.size, (Size{16, 16}));
  EXPECT_EQ(icon->tint, kInk);
  EXPECT_EQ(icon->image->width, 16u);  // drawn at the window's scale, 1 here
  const ImagePrim* photo_prim = image_of(f, "/photo");
  ASSERT_NE(photo_prim, nullptr);
  EXPECT_EQ(photo_prim->bounds.size, (Size{100, 50})) << "a width alone keeps the proportions";
  const ImagePrim* again = image_of(f, "photo-again");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->bounds.size, (Size{8, 4})) << "no size: the image's own";
  EXPECT_EQ(again->image, photo_prim->image) << "one decoded image for equal paths";
  EXPECT_EQ(image_of(f, "broken"), nullptr);
  // A box narrower than the image's own width: no wider than the space, proportions kept.
  content = [&](Window&, App&) -> AnyElement {
    return div().id("root").with_style([](StyleRefinement& s) {
      s.width = px(4);
      s.flex_direction = FlexDirection::Column;
      s.align_items = AlignItems::Start;
    }).child(img(photo).id("narrow"));
  };
  const ImagePrim* narrow = image_of(draw(), "narrow");
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->bounds.size, (Size{4, 2}));
  const AssetCache& cache = asset_cache(cx.app());
  EXPECT_EQ(cache.loads<FileImageLoader>(), 2u);  // the photo once, the broken path once
  EXPECT_EQ(cache.loads<AssetImageLoader>(), 1u);
}

TEST_F(ImageElementFixture, ReleasedOnceNoElementShowsIt) {
  bool show = true;
  content = [&](Window&, App&) -> AnyElement {
    if (!show) return div().id("root");
    return div().id("root").child(img(photo)).child(img(photo));
  };
  draw();
  cx.drain_until_idle();
  const AssetCache& cache = asset_cache(cx.app());
  EXPECT_EQ(cache.live<FileImageLoader>(), 1u);
  draw();  // still shown: still held, not loaded again
  EXPECT_EQ(cache.live<FileImageLoader>(), 1u);
  show = false;
  draw();
  EXPECT_EQ(cache.live<FileImageLoader>(), 0u) << "released after the first frame without it";
  show = true;
  draw();
  cx.drain_until_idle();
  EXPECT_EQ(cache.loads<FileImageLoader>(), 2u);
}

TEST_F(ImageElementFixture, PaintingKeepsAnImageInTheAtlasUntilItIsDroppedOrGone) {
  auto picture = std::make_shared<RgbaImage>(6, 3);
  auto other = std::make_shared<RgbaImage>(2, 2);
  std::vector<std::shared_ptr<const RgbaImage>> shown = {picture, other};
  content = [&](Window&, App&) -> AnyElement {
    Div root = div().id("root");
    for (const auto& i : shown) root = Div(std::move(root).child(Img::from_image(i)));
    return root;
  };
  draw();
  ImageAtlas& atlas = window->image_atlas();
  EXPECT_EQ(atlas.size(), 0u) << "a frame not yet painted uploads nothing";
  ASSERT_TRUE(window->render_image());
  EXPECT_TRUE(atlas.holds(picture.get()));
  EXPECT_TRUE(atlas.holds(other.get()));
  ASSERT_TRUE(window->render_image());
  EXPECT_EQ(atlas.size(), 2u) << "each image is uploaded once";

  ASSERT_TRUE(window->drop_image(picture.get()));
  EXPECT_FALSE(atlas.holds(picture.get()));
  EXPECT_TRUE(atlas.holds(other.get()));
  const RgbaImage never(1, 1);
  EXPECT_TRUE(window->drop_image(&never)) << "an image never painted needs nothing";

  // An image nobody holds any more goes at the next paint without being dropped.
  shown = {picture};
  other.reset();
  draw();
  ASSERT_TRUE(window->render_image());
  EXPECT_EQ(atlas.size(), 1u);
  EXPECT_TRUE(atlas.holds(picture.get())) << "a dropped image that is still shown is uploaded again";
}

}  // namespace
}  // namespace orv_gui
