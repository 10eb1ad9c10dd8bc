// The scene and the raster painter: pixel probes of quads, borders, corners, shadows, clipping,
// opacity, paint order, paths and text; PNG files; the scene dump; repainting only what changed.
#include "../support/text_fonts_fixture.hpp"

#include <orv_gui/scene/damage.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/scene/scene.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <numbers>
#include <vector>

namespace orv_gui {
namespace {

// Qt's offscreen platform: CI has no display.
[[maybe_unused]] const bool offscreen = [] {
  // The last argument 0 keeps a platform already set in the environment, so a developer can still
  // choose another. As the initialiser of a namespace-scope variable, this runs before the tests
  // do.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}();

// Hue is a fraction of the full circle: 0 is red, 1/3 green and 2/3 blue. With full saturation and
// lightness 0.5 these give the exact pixel values below.
const Hsla kRed{0, 1, 0.5f, 1};
const Hsla kBlue{2.0f / 3, 1, 0.5f, 1};
const Hsla kGreen{1.0f / 3, 1, 0.5f, 1};
constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kRedPx{255, 0, 0, 255};
constexpr Rgba8 kBluePx{0, 0, 255, 255};
constexpr Rgba8 kGreenPx{0, 255, 0, 255};

// Finishes the scene first, which is why it takes it by mutable reference; callers insert
// everything beforehand. A failed render is recorded as a test failure and gives an empty image.
RgbaImage render(Scene& s, float w = 100, float h = 100, float scale = 1) {
  s.finish();
  auto img = render_scene(s, {.size = {w, h}, .scale = scale});
  EXPECT_TRUE(img.has_value()) << (img ? "" : img.error().message());
  return img ? std::move(*img) : RgbaImage();
}

// Integer mean of the three channels, alpha left out; enough for shadows, whose black on white
// keeps the channels alike.
int grey(Rgba8 p) { return (p.r + p.g + p.b) / 3; }

TEST(ScenePaint, QuadBackgroundAndPerSideBorders) {
  // The box covers 10 to 50 on both axes, so the borders fill rows 10 to 13 at the top, columns 48
  // and 49 at the right and rows 44 to 49 at the bottom. The probes sit on both sides of each of
  // these edges.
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
  // The arc crosses the diagonal at d = 20 - 14.14 = 5.86. Pixel 7 has its centre about 17.7 from
  // the arc's centre (20, 20), within the border ring of 17 to 20.
  EXPECT_EQ(img.at(uint32_t(d + 1.2f), uint32_t(d + 1.2f)), kBluePx);
  // Pixel 10 has its centre about 13.4 from (20, 20), inside the ring's inner radius of 17, so the
  // fill shows.
  EXPECT_EQ(img.at(uint32_t(d + 5), uint32_t(d + 5)), kRedPx);
}

TEST(ScenePaint, RadiiLargerThanTheBoxMakeAPill) {
  Scene s;
  // The box is 20 high, so a radius of 9999 has to come down to 10. The left arc is then centred
  // on (10, 30), and the centre of pixel (1, 21) lies about 12 from it, outside the round end.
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
  // The box ends at x 140 and the blur of 24 means a deviation of 12, so the walk from 141 to 189
  // covers about four deviations. Equal neighbours are allowed, as the far tail rounds to white.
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
  // Pixel 150 has its centre at 150.5, 10.5 past the edge at 140; pixel 49 has its centre at 49.5,
  // 10.5 before the edge at 60. The two are mirror images, hence 150 against 49 and not 50.
  EXPECT_NEAR(grey(img.at(100, 150)), grey(img.at(100, 49)), 3);
}

// A square-cornered box's blurred coverage is a product of two error functions: every point
// round a box, near its corners or along sides far longer than the blur, at several deviations
// and scales, lands within a few levels of it.
TEST(ScenePaint, ShadowFollowsTheGaussianOfItsBoxAtAnySize) {
  // All lengths are in scene units; `w` and `h` are the canvas, which `scale` multiplies into
  // pixels. The offset defaults to zero, so the first four cases leave it out.
  struct Case {
    Bounds box;
    float blur, scale;
    float w, h;
    Point offset{};
  } cases[] = {
      {{{40, 40}, {20, 20}}, 6, 1, 100, 100},     // smaller than its own blur
      {{{60, 60}, {80, 80}}, 24, 1, 200, 200},    // the reduced mask
      {{{50, 40}, {600, 300}}, 24, 1, 700, 400},  // a window-sized box, sides cut and stretched
      {{{30, 30}, {400, 200}}, 10, 2, 460, 260},  // twice the pixels
      // A window's deep shadow, cast downwards: most of it lies under the box, and what shows
      // round it is drawn in bands, at a fractional scale too.
      {{{60, 50}, {500, 260}}, 90, 1, 620, 420, {0, 16}},
      {{{60, 50}, {500, 260}}, 90, 1.5f, 620, 420, {0, 16}},
  };
  for (const auto& c : cases) {
    Scene s;
    s.insert(Shadow{.bounds = c.box, .offset = c.offset, .blur = c.blur, .color = {0, 0, 0, 0.8f}});
    RgbaImage img = render(s, c.w, c.h, c.scale);
    ASSERT_EQ(img.width, uint32_t(c.w * c.scale));
    // The blur radius is twice the standard deviation: a blur of 24 gives 12.
    float sigma = c.blur / 2;
    // Share of the blurred box at a point, the product of one integral per axis. Deep inside a
    // large box it is near 1, on the middle of a long side near 0.5, at a corner near 0.25. The
    // offset is taken off the point instead of being added to the box, which comes to the same.
    auto cover = [&](float x, float y) {
      auto axis = [&](float v, float a0, float a1) {
        return 0.5f * (std::erf((a1 - v) / (sigma * std::numbers::sqrt2_v<float>)) -
                       std::erf((a0 - v) / (sigma * std::numbers::sqrt2_v<float>)));
      };
      return axis(x - c.offset.x, c.box.origin.x, c.box.right()) * axis(y - c.offset.y, c.box.origin.y, c.box.bottom());
    };
    int worst = 0;
    std::string where;
    for (uint32_t py = 0; py < img.height; py += 3)
      for (uint32_t px = 0; px < img.width; px += 3) {
        // Pixel centres are turned back into scene units before the formula is applied: at scale
        // 2, pixel 3 stands for 1.75.
        float x = (px + 0.5f) / c.scale, y = (py + 0.5f) / c.scale;
        // Nothing is painted under the casting box, so the formula does not hold there. The test
        // uses the box itself, not the box moved by its offset.
        if (c.box.contains({x, y})) continue;
        // Black of opacity 0.8 over white: full coverage leaves 255 * 0.2 = 51, half coverage 153,
        // none 255.
        int want = int(std::lround(255 * (1 - 0.8f * cover(x, y))));
        int off = std::abs(grey(img.at(px, py)) - want);
        // Only the largest difference and its place are kept, so a bad case gives one message
        // instead of one for each sampled pixel.
        if (off > worst) worst = off, where = std::to_string(px) + "," + std::to_string(py);
      }
    EXPECT_LE(worst, 6) << "blur " << c.blur << " box " << c.box.size.width << "x" << c.box.size.height << " scale "
                        << c.scale << ", worst at " << where;
  }
}

TEST(ScenePaint, ShadowOffsetAndSpreadMoveAndGrowIt) {
  Scene s;
  Bounds box{{40, 40}, {20, 20}};
  // Spread 4 grows the box from 40..60 to 36..64 on each axis, and the offset then moves it to
  // 46..74 across. With a blur of 0 the edges are hard, so the probes can ask for exact black and
  // white.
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
  // This clip reaches from 25 to 125 by itself; within the outer one, 0 to 50, what remains is 25
  // to 50. Each push needs its pop, or the quads further down would be clipped too.
  s.push_clip({{25, 0}, {100, 100}});
  s.insert(Quad{.bounds = {{0, 20}, {100, 20}}, .background = kBlue});
  s.pop_clip();
  s.pop_clip();
  s.push_opacity(0.5f);
  s.push_opacity(0.5f);
  // Black at 0.5 * 0.5 = 0.25 over white gives 255 * 0.75, about 191.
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
  // The widest quad is inserted last but belongs to the normal content, so it goes to the bottom.
  // From left to right the row then shows green to x 30, blue to 60 and red to 100.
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
  // The long side runs along x + y = 60: (15, 15) lies inside it and (45, 45) beyond it.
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
  // A stroke lies half on each side of its path, so the ring spans radii 18 to 22 and its bounds
  // start at 70 - 22 = 48.
  EXPECT_NEAR(ring->bounds().origin.x, 48, 0.5);
}

TEST(ScenePaint, PathBuildingFailures) {
  // The building calls chain on without reporting anything; a bad step surfaces as the error of
  // the closing `fill` or `stroke`, so each case needs just one result to check.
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
  // The line is put together by hand, without the shaper, so its geometry is known: six stops 12
  // px apart, one for each character boundary of "Hello", from 0 to 60.
  auto line = std::make_shared<ShapedLine>();
  line->text = "Hello";
  line->size = 24;
  line->width = 60;
  line->ascent = 19;
  line->descent = 5;
  for (uint32_t i = 0; i <= 5; ++i) line->stops.push_back({i, 12.0f * i});
  Scene s;
  // The origin and line height make the box x 10..70, y 10..40, with the baseline at y 10 + 22 =
  // 32. The spans are half-open text ranges: "He" is [0, 2) and "llo" is [2, 5), which starts at x
  // 10 + 24 = 34.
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
      // The underline is red as well, so rows from the baseline at 32 downwards are left out;
      // otherwise it would count as ink of "He". The thresholds pass strongly coloured pixels and
      // skip the blended glyph edges.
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
  // At scale 2 the quad covers pixels 20 to 39, so 21 is inside it and 19 just outside.
  EXPECT_EQ(img->at(21, 21), kRedPx);
  EXPECT_EQ(img->at(19, 21), kWhite);
  // The image covers the region alone, so its pixel (0, 0) is the scene's point (10, 10), the
  // first pixel of the quad.
  auto part = render_scene(s, {.size = {40, 30}, .scale = 1, .clear = std::nullopt, .region = Bounds{{10, 10}, {10, 10}}});
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->width, 10u);
  EXPECT_EQ(part->at(0, 0), kRedPx);

  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / fmt::format("orv-scene-{}", getpid());
  std::filesystem::create_directories(dir);
  std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(write_png(*img, path).has_value());
  auto back = read_png(path);
  ASSERT_TRUE(back.has_value());
  // PNG is lossless, so the pixels must come back identical and need no tolerance.
  EXPECT_EQ(back->pixels, img->pixels);
  // Three expected failures: writing does not create the missing folder, reading needs an existing
  // file, and a canvas of zero width cannot be rendered.
  EXPECT_FALSE(write_png(*img, (dir / "missing" / "x.png").string()).has_value());
  EXPECT_FALSE(read_png((dir / "none.png").string()).has_value());
  EXPECT_FALSE(render_scene(s, {.size = {0, 10}}).has_value());
  std::filesystem::remove_all(dir);
}

TEST(ScenePaint, DumpListsPrimitivesInPaintOrder) {
  Scene s;
  s.push_layer(5);
  // The owner set here applies to the items inserted after it, until the next call changes it.
  // This quad goes in first but must be listed second, because layer 5 comes after the normal
  // content.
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
  // 0.5 is exact in binary, so float and JSON number can be compared without a tolerance. Clips
  // and bounds are written as x, y, width, height.
  EXPECT_EQ(j["primitives"][0]["opacity"], 0.5);
  EXPECT_EQ(j["primitives"][0]["clip"], nlohmann::json::parse("[0,0,10,10]"));
  EXPECT_EQ(j["primitives"][1]["kind"], "quad");
  EXPECT_EQ(j["primitives"][1]["background"], "#ff0000ff");
  EXPECT_EQ(j["primitives"][1]["layer"], 5);
  EXPECT_EQ(j["primitives"][1]["bounds"], nlohmann::json::parse("[1,2,3,4]"));
}

// Deferred layers go after the normal content by priority; within a priority and within the
// normal content, insertion order holds however the layers interleave.
TEST(ScenePaint, PaintOrderOfInterleavedLayers) {
  // An empty `layer` stands for normal content inserted outside any layer. The one-letter owners
  // let the paint order be read off as a string.
  struct Step {
    std::optional<uint32_t> layer;
    const char* owner;
  };
  const std::vector<Step> steps = {{std::nullopt, "a"}, {5, "b"}, {std::nullopt, "c"}, {1, "d"},
                                   {5, "e"},            {std::nullopt, "f"}, {1, "g"}, {0, "h"}};
  Scene s;
  for (const Step& st : steps) {
    if (st.layer) s.push_layer(*st.layer);
    s.set_owner(st.owner);
    s.insert(Quad{.bounds = {{0, 0}, {1, 1}}});
    if (st.layer) s.pop_layer();
  }
  s.finish();
  std::string order;
  for (const PaintItem& it : s.items()) order += it.owner;
  // Normal content first, as inserted: a, c, f. Then priority 0 with h, priority 1 with d and g,
  // and priority 5 with b and e.
  EXPECT_EQ(order, "acfhdgbe");

  // Without any layer the items stay as inserted.
  Scene plain;
  for (const char* o : {"x", "y", "z"}) {
    plain.set_owner(o);
    plain.insert(Quad{});
  }
  plain.finish();
  EXPECT_EQ(std::string(plain.items()[0].owner) + std::string(plain.items()[2].owner), "xz");
}

// Items name their owner without holding a copy: a copied scene keeps its names after the
// original is cleared and reused.
TEST(ScenePaint, CopiedSceneKeepsItsOwnersAfterTheOriginalIsReused) {
  Scene s;
  // The name comes from a temporary string that is gone after this statement, and it is too long
  // for a string's inline buffer, so the scene must have stored the text itself.
  s.set_owner(std::string("root/list/item-with-a-name-longer-than-a-short-string"));
  s.insert(Quad{});
  s.set_owner("");
  s.insert(Quad{});
  s.finish();
  Scene copy = s;
  // Clearing and then naming another owner reuses the original's storage; names in the copy that
  // still pointed there would change or dangle.
  s.clear();
  s.set_owner("other");
  s.insert(Quad{});
  s.finish();
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.items()[0].owner, "root/list/item-with-a-name-longer-than-a-short-string");
  EXPECT_EQ(copy.items()[1].owner, "");
  EXPECT_EQ(s.items()[0].owner, "other");
  // The dump reads the owners too, so it is checked on the copy as well as the items.
  auto j = nlohmann::json::parse(copy.dump_json());
  EXPECT_EQ(j["primitives"][0]["owner"], "root/list/item-with-a-name-longer-than-a-short-string");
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
    // The way back must give the same bytes, so rounding may not drift by a level: 0.5 becomes
    // 127.5 and rounds to 128, and 128 must return as 128.
    EXPECT_EQ(to_rgba8(from_rgba8(c.out)), c.out);
  }
}

// Damage-only painting: a kept image repainted only in the rows that changed between two scenes
// is, byte for byte, the full render of the new scene; a scene that did not change paints nothing.
const Hsla kInk{0.6f, 0.3f, 0.2f, 1};
// Translucent, so what lies below shows through. Painting it twice over kept pixels, or without
// the items under it, would change the result.
const Hsla kVeil{0.1f, 0.8f, 0.5f, 0.45f};

// These sizes come to whole pixels at each scale the damage tests use: 240x200, 300x250 at 1.25,
// 360x300 at 1.5 and 480x400 at 2.
constexpr float kDamageW = 240, kDamageH = 200;

// Shapes with the pinned test fonts. If shaping fails, the test is marked as failed and an empty
// line is returned, so callers need not check for null.
std::shared_ptr<const ShapedLine> shaped_line(std::string_view text, float size = 15) {
  auto line = testing::pinned_text_system().shape_line(text, testing::one_run(text), ShapeOptions{size, std::nullopt});
  EXPECT_TRUE(line.has_value()) << (line ? "" : line.error().text());
  return std::make_shared<const ShapedLine>(line ? std::move(*line) : ShapedLine{});
}

TextLinePrim text_at(std::shared_ptr<const ShapedLine> line, Point origin, Hsla color = kInk) {
  // Read before `line` is moved into the result below; afterwards the pointer is empty and could
  // not be dereferenced.
  uint32_t end = static_cast<uint32_t>(line->text.size());
  return TextLinePrim{.line = std::move(line), .font = {"DejaVu Sans", 400, false}, .start = 0, .end = end,
                      .origin = origin, .line_height = 18, .baseline = 14, .color = color};
}

std::shared_ptr<const RgbaImage> checker(uint8_t tone) {
  auto img = std::make_shared<RgbaImage>(7, 5);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x) {
      // Rows follow each other without padding, four bytes to a pixel: x 2, y 1 starts at (7 + 2)
      // * 4 = 36.
      uint8_t* p = &img->pixels[(size_t(y) * 7 + x) * 4];
      // Red alternates between `tone` and 30, while green and blue rise with column and row, so a
      // shifted or flipped drawing shows. The first column is half transparent, to bring blending
      // into it.
      p[0] = (x + y) % 2 ? tone : 30, p[1] = uint8_t(x * 30), p[2] = uint8_t(y * 50), p[3] = x == 0 ? 128 : 255;
    }
  return img;
}

// What every case's scenes share, around the part that changes: a panel with a shadow, rounded
// bordered boxes at fractional places, lines of text, a scaled image, a stroked path, a clip.
struct DamageBase {
  std::vector<std::shared_ptr<const ShapedLine>> lines;
  std::shared_ptr<const RgbaImage> image = checker(200);
  DamageBase() {
    for (const char* t : {"The quick brown fox", "jumps over the lazy dog", "Ängström ǘ gjpqy", "fin."})
      lines.push_back(shaped_line(t));
  }
  // Inserted before the part that changes, so it is painted beneath it. Together with `bottom` it
  // puts unchanged items on both sides of the change.
  void top(Scene& s) const {
    s.insert(Shadow{.bounds = {{20.5f, 16.25f}, {150, 60}}, .radii = Corners<float>::all(6), .offset = {0, 3},
                    .blur = 10, .color = Hsla{0, 0, 0, 0.4f}});
    s.insert(Quad{.bounds = {{20.5f, 16.25f}, {150, 60}}, .background = Hsla::white(),
                  .border_widths = Edges<float>::all(1.5f), .border_color = kBlue, .radii = Corners<float>::all(6)});
    s.insert(text_at(lines[0], {28.3f, 20.6f}));
    s.insert(ImagePrim{.bounds = {{180.2f, 12.7f}, {41.5f, 29.3f}}, .image = image});
  }
  void bottom(Scene& s) const {
    // The clip ends at a fractional y, 170.5, and cuts the quad below it on all four sides, so a
    // repaint has to reproduce a partly covered edge row.
    s.push_clip({{10, 120}, {200, 50.5f}});
    s.insert(Quad{.bounds = {{0, 110}, {240, 70}}, .background = Hsla{0.3f, 0.4f, 0.9f, 1}});
    s.insert(text_at(lines[2], {12.7f, 130.4f}));
    s.pop_clip();
    auto path = PathBuilder().move_to({15, 185}).line_to({120.5f, 192.3f}).line_to({230, 181}).stroke(2.5f, kGreen);
    s.insert(*path);
    s.insert(text_at(lines[3], {200, 178}));
  }
};

struct DamageCase {
  const char* what;
  // Called twice for each comparison, with `after` false and then true. What it inserts should
  // differ by the named change alone.
  std::function<void(Scene&, const DamageBase&, bool after)> middle;
  bool partial = true;  // the change touches only some rows
};

std::vector<DamageCase> damage_cases() {
  return {
      {"a glyph run changed",
       [](Scene& s, const DamageBase& b, bool after) {
         // Static, so the replacement is shaped once and the same object serves every scale.
         static auto other = shaped_line("jumps over the lazy cat");
         s.insert(text_at(after ? other : b.lines[1], {30.4f, 84.2f}));
       }},
      {"a rounded rect moved",
       [](Scene& s, const DamageBase&, bool after) {
         // The old place, 86.1 to 98.6, and the new one, 92.6 to 105.1, overlap. The damage must
         // take in both, or the top of the old box would remain.
         s.insert(Quad{.bounds = {{60.3f, after ? 92.6f : 86.1f}, {50, 12.5f}}, .background = kRed,
                       .border_widths = Edges<float>::all(1), .border_color = kInk, .radii = Corners<float>::all(4)});
       }},
      {"a rect moved under the panel's shadow",
       [](Scene& s, const DamageBase&, bool after) {
         // Only x changes, so the old and new rows are the same. The top at 74.3 lies over the
         // panel's lower edge at 76.25, so the panel and its shadow have to be painted again
         // beneath it.
         s.insert(Quad{.bounds = {{after ? 40.5f : 90.5f, 74.3f}, {30, 8}}, .background = kGreen});
       }},
      {"a primitive added in the middle",
       [](Scene& s, const DamageBase& b, bool after) {
         s.insert(text_at(b.lines[1], {30.4f, 84.2f}));
         // The items after this one stay the same but move one place down the list, so a
         // comparison by index would take the blue bar for changed.
         if (after) s.insert(Quad{.bounds = {{100.5f, 88.5f}, {40.25f, 9}}, .background = kVeil});
         s.insert(Quad{.bounds = {{10, 100}, {200, 3}}, .background = kBlue});
       }},
      {"a primitive removed from the middle",
       [](Scene& s, const DamageBase& b, bool after) {
         s.insert(text_at(b.lines[1], {30.4f, 84.2f}));
         if (!after) s.insert(Quad{.bounds = {{100.5f, 88.5f}, {40.25f, 9}}, .background = kVeil});
         s.insert(Quad{.bounds = {{10, 100}, {200, 3}}, .background = kBlue});
       }},
      {"a translucent primitive over others changed colour",
       [](Scene& s, const DamageBase&, bool after) {
         // It lies over the panel and its text, and both colours let them show through. The
         // damaged rows must therefore be rebuilt from the background up, as blending over the
         // kept pixels would leave the old tint.
         s.insert(Quad{.bounds = {{5.5f, 20}, {100, 40.5f}}, .background = after ? kVeil : Hsla{0.5f, 1, 0.5f, 0.3f}});
       }},
      {"a clip changed",
       [](Scene& s, const DamageBase& b, bool after) {
         // The text itself is the same in both scenes; the clip's right edge moves from 150.5 to
         // 90.5, and the glyphs between must disappear.
         s.push_clip({{30, 80}, {after ? 60.5f : 120.5f, 20}});
         s.insert(text_at(b.lines[1], {30.4f, 84.2f}));
         s.pop_clip();
       }},
      {"an opacity changed",
       [](Scene& s, const DamageBase& b, bool after) {
         // An opacity of 1 is pushed in the first scene too, so both go through the same calls and
         // differ in the value alone.
         s.push_opacity(after ? 0.5f : 1);
         s.insert(text_at(b.lines[1], {30.4f, 84.2f}));
         s.pop_opacity();
       }},
      {"a layer's priority changed the paint order",
       [](Scene& s, const DamageBase&, bool after) {
         // The two quads overlap in x 70..90, y 90..105. Their places and colours stay, so the
         // only visible difference is which one lies on top there.
         s.push_layer(after ? 2 : 1);
         s.insert(Quad{.bounds = {{50, 85}, {40, 20}}, .background = kRed});
         s.pop_layer();
         s.push_layer(after ? 1 : 2);
         s.insert(Quad{.bounds = {{70, 90}, {40, 20}}, .background = kVeil});
         s.pop_layer();
       }},
      {"an image changed",
       [](Scene& s, const DamageBase&, bool after) {
         // Same size and place, different pixels: the bounds alone do not tell these two apart.
         static auto one = checker(90), two = checker(250);
         s.insert(ImagePrim{.bounds = {{120.6f, 82.1f}, {33.3f, 21.7f}}, .image = after ? two : one,
                            .radii = Corners<float>::all(3)});
       }},
      {"a shadow's blur grew",
       [](Scene& s, const DamageBase&, bool after) {
         // The bounds stay the same while the blur reaches further out, so the damaged rows must
         // come from the blurred extent and not from the box.
         s.insert(Shadow{.bounds = {{70, 88}, {60, 10}}, .offset = {2, 2}, .blur = after ? 14.0f : 4.0f,
                         .color = Hsla{0, 0, 0, 0.5f}});
       }},
      {"a tall glyph in a tight line box changed",
       [](Scene& s, const DamageBase&, bool after) {
         static auto a = shaped_line("Ŝ Ǻ ǘ", 22), c = shaped_line("Ŝ Ǻ ǜ", 22);
         TextLinePrim t = text_at(after ? c : a, {40, 90});
         // A line box of 8 for text of size 22: the ink stands out above and below it, and rows
         // taken from the box alone would leave parts of the old accents behind.
         t.line_height = 8;
         t.baseline = 7;
         t.underline = Underline{kRed, 1.5f, true};
         s.insert(std::move(t));
       }},
      {"nothing changed",
       [](Scene& s, const DamageBase& b, bool) { s.insert(text_at(b.lines[1], {30.4f, 84.2f})); }, false},
  };
}

// Builds one side of a comparison. Finishing it here lets the caller sign and render the scene
// straight away.
Scene damage_scene(const DamageBase& b, const DamageCase& c, bool after) {
  Scene s;
  b.top(s);
  c.middle(s, b, after);
  b.bottom(s);
  s.finish();
  return s;
}

TEST(SceneDamage, RepaintingTheDamagedRowsGivesTheFullRenderByteForByte) {
  DamageBase base;
  // The fractional scales put edges that fall on whole pixels at scale 1 between pixels, where a
  // damaged row can be partly covered.
  for (float scale : {1.0f, 1.5f, 1.25f}) {
    for (const DamageCase& c : damage_cases()) {
      SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
      Scene before = damage_scene(base, c, false), after = damage_scene(base, c, true);
      RenderOptions o{.size = {kDamageW, kDamageH}, .scale = scale};
      KeptRender kept;
      // Fills the kept image with the old scene; the partial repaint below has nothing to build on
      // without it.
      ASSERT_TRUE(kept.render(before, o, Damage::everything()));
      Damage damage = scene_damage(sign_scene(before), sign_scene(after));
      auto got = kept.render(after, o, damage);
      auto full = render_scene(after, o);
      ASSERT_TRUE(got && full);
      ASSERT_EQ(got->width, full->width);
      ASSERT_EQ(got->height, full->height);
      // Compared inside `EXPECT_TRUE`, so a failure prints the message and not the whole buffers,
      // 192000 bytes each at scale 1.
      EXPECT_TRUE(got->pixels == full->pixels) << "the damage-painted image differs from the full render";
      const size_t height = full->height;
      if (std::string_view(c.what) == "nothing changed") {
        EXPECT_TRUE(damage.empty());
        EXPECT_EQ(kept.rows_painted(), 0u);
      } else {
        EXPECT_FALSE(damage.empty());
        EXPECT_GT(kept.rows_painted(), 0u);
        // The upper bound catches a repaint of everything, which would also give the right pixels:
        // at scale 1 fewer than 150 of the 200 rows may be painted.
        EXPECT_LT(kept.rows_painted(), height * 3 / 4) << "only the changed rows are painted";
      }
    }
  }
}

TEST(SceneDamage, FramesAccumulateAndAnyChangeOfTargetPaintsEverything) {
  DamageBase base;
  auto frame = [&](float y, Hsla fill) {
    Scene s;
    base.top(s);
    s.insert(Quad{.bounds = {{40.5f, y}, {80, 9.5f}}, .background = fill, .radii = Corners<float>::all(3)});
    base.bottom(s);
    s.finish();
    return s;
  };
  RenderOptions o{.size = {kDamageW, kDamageH}, .scale = 1};
  KeptRender kept;
  Scene a = frame(80, kRed), b = frame(90.5f, kRed), c = frame(100.25f, kGreen);
  ASSERT_TRUE(kept.render(a, o, Damage::everything()));
  // Two frames drawn between renders: the image is built on the first one's, over both damages.
  Damage both = scene_damage(sign_scene(a), sign_scene(b));
  // The kept image still shows `a`, with its box at rows 80 to 89.5. The second damage speaks of
  // `b` and `c` alone, so without the first one the box of `a` would stay in the picture.
  both.add(scene_damage(sign_scene(b), sign_scene(c)));
  auto got = kept.render(c, o, both);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->pixels == render_scene(c, o)->pixels);

  // Another size or scale cannot build on the kept image, whatever the damage says.
  for (RenderOptions changed : {RenderOptions{.size = {kDamageW, kDamageH + 10}, .scale = 1}, RenderOptions{.size = {kDamageW, kDamageH}, .scale = 2}}) {
    // The empty damage claims that nothing changed, yet all rows must be painted, as the kept
    // image has another size in pixels.
    auto again = kept.render(a, changed, Damage());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->pixels == render_scene(a, changed)->pixels);
    EXPECT_EQ(kept.rows_painted(), again->height);
  }
  // A kept image stands for the whole target, so a render limited to a region is refused.
  EXPECT_FALSE(kept.render(a, RenderOptions{.size = {kDamageW, kDamageH}, .region = Bounds{{0, 0}, {10, 10}}}, Damage()));
}

TEST(SceneDamage, AlignmentDamagesOnlyWhatChangedAroundUnchangedItems) {
  // Forty rows of text; the caret, painted last, moves from row 3 to row 30 while row 3 changes.
  DamageBase base;
  // Row r starts at y 4 + 18r, so row 3 is at 58 and row 30 at 544. The rows alternate between two
  // lines, so many items look alike and differ in place only. The scenes are compared but not
  // rendered, so their height does not matter.
  auto scene = [&](int caret_row, bool edited) {
    Scene s;
    for (int r = 0; r < 40; ++r) {
      bool changed = edited && r == 3;
      static auto edited_line = shaped_line("jumps over the lazy cat!");
      s.insert(text_at(changed ? edited_line : base.lines[size_t(r) % 2], {4, 4.0f + 18 * float(r)}));
    }
    s.insert(Quad{.bounds = {{50, 4.0f + 18 * float(caret_row)}, {1.5f, 18}}, .background = kInk});
    s.finish();
    return s;
  };
  Damage d = scene_damage(sign_scene(scene(3, false)), sign_scene(scene(30, true)));
  // Damage of everything would also cover the right rows, so it is ruled out before the list of
  // rows is looked at.
  ASSERT_FALSE(d.all());
  float covered = 0;
  for (const auto& [t, b] : d.rows()) covered += b - t;
  // The limit is ten rows, 180 units; one block from row 3 to row 30 would cover 28 rows, 504
  // units.
  EXPECT_LT(covered, 18 * 10) << "rows 3 and 30 and their glyph margins, not the rows between";
  // Tells whether a height lies in one of the damaged ranges, each of which includes its top and
  // excludes its bottom.
  auto meets = [&](float y) {
    for (const auto& [t, b] : d.rows())
      if (t <= y && y < b) return true;
    return false;
  };
  // Adding 9 probes the middle of a row: 67 for row 3, 553 for row 30, and 301 for the untouched
  // row 16 below.
  EXPECT_TRUE(meets(4 + 18 * 3 + 9) && meets(4 + 18 * 30 + 9));
  EXPECT_FALSE(meets(4 + 18 * 16 + 9));
}

}  // namespace
}  // namespace orv_gui
