// The scene and the raster painter: pixel probes of quads, borders, corners, shadows, clipping,
// opacity, paint order, paths and text; PNG files; the scene dump.
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/scene/scene.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

namespace orv_gui {
namespace {

// Qt's offscreen platform: CI has no display.
[[maybe_unused]] const bool offscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}();

const Hsla kRed{0, 1, 0.5f, 1};
const Hsla kBlue{2.0f / 3, 1, 0.5f, 1};
const Hsla kGreen{1.0f / 3, 1, 0.5f, 1};
constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kRedPx{255, 0, 0, 255};
constexpr Rgba8 kBluePx{0, 0, 255, 255};
constexpr Rgba8 kGreenPx{0, 255, 0, 255};

RgbaImage render(Scene& s, float w = 100, float h = 100, float scale = 1) {
  s.finish();
  auto img = render_scene(s, {.size = {w, h}, .scale = scale});
  EXPECT_TRUE(img.has_value()) << (img ? "" : img.error().message());
  return img ? std::move(*img) : RgbaImage();
}

int grey(Rgba8 p) { return (p.r + p.g + p.b) / 3; }

TEST(ScenePaint, QuadBackgroundAndPerSideBorders) {
  Scene s;
  s.insert(Quad{.bounds = {{10, 10}, {40, 40}},
                .background = kRed,
                .border_widths = {.top = 4, .right = 2, .bottom = 6, .left = 0},
                .border_color = kBlue});
  RgbaImage img = render(s);
  struct Probe {
    uint32_t x, y;
    Rgba8 want;
    const char* what;
  } probes[] = {
      {30, 30, kRedPx, "inside"},       {30, 11, kBluePx, "top border"},   {30, 13, kBluePx, "top border, 4 px"},
      {30, 14, kRedPx, "below the top"}, {48, 30, kBluePx, "right border"}, {47, 30, kRedPx, "left of the right"},
      {30, 44, kBluePx, "bottom border"}, {30, 43, kRedPx, "above the bottom"}, {10, 30, kRedPx, "no left border"},
      {9, 30, kWhite, "outside left"},  {30, 50, kWhite, "outside below"},
  };
  for (const auto& p : probes) EXPECT_EQ(img.at(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
}

TEST(ScenePaint, RoundedCornersLeaveTheCornerOpenAndKeepTheBorderRing) {
  Scene s;
  s.insert(Quad{.bounds = {{0, 0}, {60, 60}},
                .background = kRed,
                .border_widths = Edges<float>::all(3),
                .border_color = kBlue,
                .radii = {.top_left = 20, .top_right = 0, .bottom_right = 20, .bottom_left = 0}});
  RgbaImage img = render(s);
  EXPECT_EQ(img.at(1, 1), kWhite) << "rounded top-left corner";
  EXPECT_EQ(img.at(58, 58), kWhite) << "rounded bottom-right corner";
  EXPECT_EQ(img.at(59, 0), kBluePx) << "square top-right corner";
  EXPECT_EQ(img.at(0, 59), kBluePx) << "square bottom-left corner";
  EXPECT_EQ(img.at(30, 30), kRedPx);
  // On the diagonal of the round corner: the arc's border, then the fill inside it.
  float d = 20 - 20 / std::numbers::sqrt2_v<float>;
  EXPECT_EQ(img.at(uint32_t(d + 1.2f), uint32_t(d + 1.2f)), kBluePx);
  EXPECT_EQ(img.at(uint32_t(d + 5), uint32_t(d + 5)), kRedPx);
}

TEST(ScenePaint, RadiiLargerThanTheBoxMakeAPill) {
  Scene s;
  s.insert(Quad{.bounds = {{0, 20}, {100, 20}}, .background = kRed, .radii = Corners<float>::all(9999)});
  RgbaImage img = render(s);
  EXPECT_EQ(img.at(50, 30), kRedPx);
  EXPECT_EQ(img.at(10, 30), kRedPx) << "the round end holds its middle";
  EXPECT_EQ(img.at(1, 21), kWhite) << "the corner is cut";
}

TEST(ScenePaint, ShadowFallsOffOutsideTheBoxAndNeverUnderIt) {
  Scene s;
  Bounds box{{60, 60}, {80, 80}};
  s.insert(Shadow{.bounds = box, .blur = 24, .color = {0, 0, 0, 0.8f}});
  s.insert(Quad{.bounds = box, .background = std::nullopt});  // a see-through box
  RgbaImage img = render(s, 200, 200);
  // Right of the box along its middle row: darker near the edge, lighter further out.
  int prev = -1;
  for (uint32_t x = 141; x < 190; x += 4) {
    int g = grey(img.at(x, 100));
    if (prev >= 0) {
      EXPECT_GE(g, prev) << "the shadow lightens outwards at x " << x;
    }
    prev = g;
  }
  EXPECT_LT(grey(img.at(141, 100)), 200) << "dark next to the edge";
  EXPECT_GT(grey(img.at(141, 100)), 60) << "half covered at the edge, not solid";
  EXPECT_GE(grey(img.at(195, 100)), 250) << "gone three deviations out";
  EXPECT_EQ(img.at(100, 100), kWhite) << "no shadow under the box";
  // Symmetric around the box.
  EXPECT_NEAR(grey(img.at(150, 100)), grey(img.at(49, 100)), 3);
  EXPECT_NEAR(grey(img.at(100, 150)), grey(img.at(100, 49)), 3);
}

// A square-cornered box's blurred coverage is a product of two error functions: every point
// round a box, near its corners or along sides far longer than the blur, at several deviations
// and scales, lands within a few levels of it.
TEST(ScenePaint, ShadowFollowsTheGaussianOfItsBoxAtAnySize) {
  struct Case {
    Bounds box;
    float blur, scale;
    float w, h;
  } cases[] = {
      {{{40, 40}, {20, 20}}, 6, 1, 100, 100},     // smaller than its own blur
      {{{60, 60}, {80, 80}}, 24, 1, 200, 200},    // the reduced mask
      {{{50, 40}, {600, 300}}, 24, 1, 700, 400},  // a window-sized box, sides cut and stretched
      {{{30, 30}, {400, 200}}, 10, 2, 460, 260},  // twice the pixels
  };
  for (const auto& c : cases) {
    Scene s;
    s.insert(Shadow{.bounds = c.box, .blur = c.blur, .color = {0, 0, 0, 0.8f}});
    RgbaImage img = render(s, c.w, c.h, c.scale);
    ASSERT_EQ(img.width, uint32_t(c.w * c.scale));
    float sigma = c.blur / 2;
    auto cover = [&](float x, float y) {
      auto axis = [&](float v, float a0, float a1) {
        return 0.5f * (std::erf((a1 - v) / (sigma * std::numbers::sqrt2_v<float>)) -
                       std::erf((a0 - v) / (sigma * std::numbers::sqrt2_v<float>)));
      };
      return axis(x, c.box.origin.x, c.box.right()) * axis(y, c.box.origin.y, c.box.bottom());
    };
    int worst = 0;
    std::string where;
    for (uint32_t py = 0; py < img.height; py += 3)
      for (uint32_t px = 0; px < img.width; px += 3) {
        float x = (px + 0.5f) / c.scale, y = (py + 0.5f) / c.scale;
        if (c.box.contains({x, y})) continue;
        int want = int(std::lround(255 * (1 - 0.8f * cover(x, y))));
        int off = std::abs(grey(img.at(px, py)) - want);
        if (off > worst) worst = off, where = std::to_string(px) + "," + std::to_string(py);
      }
    EXPECT_LE(worst, 6) << "blur " << c.blur << " box " << c.box.size.width << "x" << c.box.size.height << " scale "
                        << c.scale << ", worst at " << where;
  }
}

TEST(ScenePaint, ShadowOffsetAndSpreadMoveAndGrowIt) {
  Scene s;
  Bounds box{{40, 40}, {20, 20}};
  s.insert(Shadow{.bounds = box, .offset = {10, 0}, .blur = 0, .spread = 4, .color = {0, 0, 0, 1}});
  RgbaImage img = render(s);
  EXPECT_EQ(grey(img.at(72, 50)), 0) << "offset 10 plus spread 4 reaches x 74";
  EXPECT_EQ(grey(img.at(75, 50)), 255);
  EXPECT_EQ(grey(img.at(45, 50)), 255) << "inside the casting box";
  EXPECT_EQ(grey(img.at(50, 38)), 0) << "spread above the box";
}

TEST(ScenePaint, ClipsOpacityAndLayers) {
  Scene s;
  s.push_clip({{0, 0}, {50, 100}});
  s.insert(Quad{.bounds = {{0, 0}, {100, 20}}, .background = kRed});
  s.push_clip({{25, 0}, {100, 100}});
  s.insert(Quad{.bounds = {{0, 20}, {100, 20}}, .background = kBlue});
  s.pop_clip();
  s.pop_clip();
  s.push_opacity(0.5f);
  s.push_opacity(0.5f);
  s.insert(Quad{.bounds = {{0, 40}, {100, 20}}, .background = Hsla::black()});
  s.pop_opacity();
  s.pop_opacity();
  // A deferred layer paints over normal content that comes later in the tree; higher priorities
  // paint later.
  s.push_layer(2);
  s.insert(Quad{.bounds = {{0, 60}, {30, 20}}, .background = kGreen});
  s.pop_layer();
  s.push_layer(1);
  s.insert(Quad{.bounds = {{0, 60}, {60, 20}}, .background = kBlue});
  s.pop_layer();
  s.insert(Quad{.bounds = {{0, 60}, {100, 20}}, .background = kRed});
  RgbaImage img = render(s);
  EXPECT_EQ(img.at(40, 10), kRedPx);
  EXPECT_EQ(img.at(60, 10), kWhite) << "clipped at 50";
  EXPECT_EQ(img.at(20, 30), kWhite) << "inner mask starts at 25";
  EXPECT_EQ(img.at(30, 30), kBluePx);
  EXPECT_EQ(img.at(60, 30), kWhite) << "the masks intersect";
  EXPECT_NEAR(grey(img.at(50, 50)), 191, 2) << "opacities multiply: a quarter of black";
  EXPECT_EQ(img.at(10, 70), kGreenPx) << "priority 2 over priority 1";
  EXPECT_EQ(img.at(40, 70), kBluePx) << "layer over later normal content";
  EXPECT_EQ(img.at(80, 70), kRedPx);
}

TEST(ScenePaint, PathsAndArcs) {
  Scene s;
  auto tri = PathBuilder().move_to({10, 10}).line_to({50, 10}).line_to({10, 50}).close().fill(kRed);
  ASSERT_TRUE(tri.has_value());
  s.insert(*tri);
  // A ring of radius 20 round (70, 70), 4 px wide.
  auto ring = PathBuilder().arc({70, 70}, 20, 0, 2 * std::numbers::pi_v<float>).stroke(4, kBlue);
  ASSERT_TRUE(ring.has_value());
  s.insert(*ring);
  RgbaImage img = render(s);
  EXPECT_EQ(img.at(15, 15), kRedPx);
  EXPECT_EQ(img.at(45, 45), kWhite) << "beyond the hypotenuse";
  EXPECT_EQ(img.at(90, 70), kBluePx) << "on the ring at angle 0";
  EXPECT_EQ(img.at(70, 50), kBluePx) << "on the ring at the top";
  EXPECT_EQ(img.at(70, 70), kWhite) << "a ring, not a disc";
  EXPECT_NEAR(ring->bounds().origin.x, 48, 0.5);
}

TEST(ScenePaint, PathBuildingFailures) {
  struct Case {
    const char* what;
    orv::Result<Path> got;
    const char* message;
  } cases[] = {
      {"empty", PathBuilder().fill(kRed), "path: no segments"},
      {"only a move", PathBuilder().move_to({1, 1}).stroke(1, kRed), "path: no segments"},
      {"line first", PathBuilder().line_to({1, 1}).fill(kRed), "path: a line before any move"},
      {"nan", PathBuilder().move_to({0, 0}).line_to({NAN, 1}).fill(kRed), "path: a point is not finite"},
      {"zero width", PathBuilder().move_to({0, 0}).line_to({1, 1}).stroke(0, kRed), "path: the stroke width 0 is not positive"},
  };
  for (auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.what;
    EXPECT_EQ(c.got.error().message(), c.message) << c.what;
  }
}

TEST(ScenePaint, TextLineDrawsInkInItsColourWithinItsBox) {
  auto line = std::make_shared<ShapedLine>();
  line->text = "Hello";
  line->size = 24;
  line->width = 60;
  line->ascent = 19;
  line->descent = 5;
  for (uint32_t i = 0; i <= 5; ++i) line->stops.push_back({i, 12.0f * i});
  Scene s;
  s.insert(TextLinePrim{.line = line,
                        .font = {"DejaVu Sans", 400, false},
                        .start = 0,
                        .end = 5,
                        .origin = {10, 10},
                        .line_height = 30,
                        .baseline = 22,
                        .spans = {{0, 2, kRed, std::nullopt}, {2, 5, kBlue, kGreen}},
                        .underline = Underline{kRed, 2, false}});
  RgbaImage img = render(s);
  int red_ink = 0, blue_ink = 0, outside = 0;
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 100; ++x) {
      Rgba8 p = img.at(x, y);
      bool in_box = x >= 10 && x < 70 && y >= 10 && y < 40;
      if (!in_box && p != kWhite) ++outside;
      if (p.r > 200 && p.g < 60 && p.b < 60 && y < 32) ++red_ink;
      if (p.b > 200 && p.r < 60 && p.g < 60) ++blue_ink;
    }
  EXPECT_GT(red_ink, 20) << "\"He\" in red";
  EXPECT_GT(blue_ink, 20) << "\"llo\" in blue";
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(img.at(60, 12), kGreenPx) << "the span's background behind \"llo\"";
  EXPECT_EQ(img.at(20, 34), kRedPx) << "the underline under the baseline";
}

TEST(ScenePaint, ScaleFactorAndRegionAndPngRoundTrip) {
  Scene s;
  s.insert(Quad{.bounds = {{10, 10}, {10, 10}}, .background = kRed});
  s.finish();
  auto img = render_scene(s, {.size = {40, 30}, .scale = 2});
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 80u);
  EXPECT_EQ(img->height, 60u);
  EXPECT_EQ(img->at(21, 21), kRedPx);
  EXPECT_EQ(img->at(19, 21), kWhite);
  auto part = render_scene(s, {.size = {40, 30}, .scale = 1, .clear = std::nullopt, .region = Bounds{{10, 10}, {10, 10}}});
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->width, 10u);
  EXPECT_EQ(part->at(0, 0), kRedPx);

  auto dir = std::filesystem::temp_directory_path() / fmt::format("orv-scene-{}", getpid());
  std::filesystem::create_directories(dir);
  std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(write_png(*img, path).has_value());
  auto back = read_png(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pixels, img->pixels);
  EXPECT_FALSE(write_png(*img, (dir / "missing" / "x.png").string()).has_value());
  EXPECT_FALSE(read_png((dir / "none.png").string()).has_value());
  EXPECT_FALSE(render_scene(s, {.size = {0, 10}}).has_value());
  std::filesystem::remove_all(dir);
}

TEST(ScenePaint, DumpListsPrimitivesInPaintOrder) {
  Scene s;
  s.push_layer(5);
  s.set_owner("menu");
  s.insert(Quad{.bounds = {{1, 2}, {3, 4}}, .background = kRed, .radii = Corners<float>::all(2)});
  s.pop_layer();
  s.set_owner("root");
  s.push_clip({{0, 0}, {10, 10}});
  s.push_opacity(0.5f);
  s.insert(Shadow{.bounds = {{0, 0}, {5, 5}}, .blur = 8, .color = Hsla::black()});
  s.pop_opacity();
  s.pop_clip();
  s.finish();
  auto j = nlohmann::json::parse(s.dump_json());
  ASSERT_EQ(j["primitives"].size(), 2u);
  EXPECT_EQ(j["primitives"][0]["kind"], "shadow");
  EXPECT_EQ(j["primitives"][0]["owner"], "root");
  EXPECT_EQ(j["primitives"][0]["opacity"], 0.5);
  EXPECT_EQ(j["primitives"][0]["clip"], nlohmann::json::parse("[0,0,10,10]"));
  EXPECT_EQ(j["primitives"][1]["kind"], "quad");
  EXPECT_EQ(j["primitives"][1]["background"], "#ff0000ff");
  EXPECT_EQ(j["primitives"][1]["layer"], 5);
  EXPECT_EQ(j["primitives"][1]["bounds"], nlohmann::json::parse("[1,2,3,4]"));
}

TEST(ScenePaint, HslaToRgbaConversions) {
  struct Case {
    Hsla in;
    Rgba8 out;
  } cases[] = {
      {kRed, kRedPx}, {kGreen, kGreenPx}, {kBlue, kBluePx}, {Hsla::white(), kWhite},
      {{0, 0, 0.5f, 0.5f}, {128, 128, 128, 128}}, {{1.0f / 6, 1, 0.5f, 1}, {255, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_rgba8(c.in), c.out);
    EXPECT_EQ(to_rgba8(from_rgba8(c.out)), c.out);
  }
}

}  // namespace
}  // namespace orv_gui
