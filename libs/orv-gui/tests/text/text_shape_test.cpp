// Shaping, wrapping, hit testing and truncation with the platform's text system over pinned
// fonts: DejaVu Sans (Latin, the emoji it draws) and Noto Sans CJK through fallback.
#include "../support/layout_fake_measurer.hpp"
#include "../support/text_fonts_fixture.hpp"

#include <orv_gui/text/text_measure.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <algorithm>
#include <cstring>

#include <fstream>
#include <iterator>

namespace orv_gui {
namespace {

using testing::one_run;
using testing::pinned_text_system;

ShapeOptions at(float size) { return ShapeOptions{size, std::nullopt}; }

std::shared_ptr<const ShapedLine> shape(std::string_view text, float size = 16, std::string family = "DejaVu Sans") {
  auto runs = one_run(text, std::move(family));
  auto r = pinned_text_system().shape_line(text, runs, at(size));
  EXPECT_TRUE(r) << r.error().text();
  return std::make_shared<const ShapedLine>(r ? std::move(*r) : ShapedLine{});
}

std::vector<uint32_t> line_starts(const WrappedText& w) {
  std::vector<uint32_t> out;
  for (const TextLine& l : w.lines()) out.push_back(l.start);
  return out;
}

// Advances in 1/64 px as the shaper rounds them: DejaVu Sans "m" is 1995/2048 em, a Noto CJK
// ideograph one em, the smiling face DejaVu draws 2187/2048 em.
TEST(TextShape, WidthsOfLatinChineseMixedAndEmoji) {
  struct Case {
    std::string_view text;
    float size;
    float width;
  };
  const Case cases[] = {
      {"m", 16, 15.578125f},     {"mm", 16, 31.15625f}, {"m", 32, 31.171875f}, {"中", 16, 16},
      {"中文字", 16, 48},         {"中文字", 13, 39},     {"😀", 16, 16.671875f}, {"", 16, 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(shape(c.text, c.size)->width, c.width) << c.text << " at " << c.size;

  // Mixed text: Chinese falls back to another face, and widths add up across the runs.
  auto ab = shape("ab"), mixed = shape("ab中文");
  EXPECT_FLOAT_EQ(mixed->width, ab->width + 32);
  ASSERT_EQ(mixed->runs.size(), 2u);
  EXPECT_NE(mixed->runs[0].face, mixed->runs[1].face);
  EXPECT_EQ(mixed->runs[1].glyphs.front().byte, 2u);
  EXPECT_EQ(mixed->runs[1].glyphs.back().byte, 5u);
  EXPECT_GT(mixed->ascent, ab->ascent);  // the CJK face is taller
}

TEST(TextShape, WrapPoints) {
  struct Case {
    std::string_view text;
    float width;
    std::vector<uint32_t> starts;
  };
  const float m = 15.578125f;
  const Case cases[] = {
      {"mm mm mm", 2 * m, {0, 3, 6}},          // spaces hang past the edge
      {"mm mm mm", 5.5f * m, {0, 6}},
      {"mmmmmm", 2.5f * m, {0, 2, 4}},         // a word wider than the line breaks between clusters
      {"中文字中文字", 40, {0, 6, 12}},           // two ideographs of 16 px per 40 px line
      {"中文，字", 40, {0, 3, 9}},               // no line starts with a full-width comma
      {"mm 中文字", 3 * m, {0, 3, 9}},
      {"😀😀😀", 34, {0, 8}},
      {"mm\nmm", 100, {0, 3}},                  // a line feed always breaks
      {"mm\n", 100, {0, 3}},                    // and leaves an empty last line
  };
  for (const Case& c : cases) {
    auto w = wrap_shaped(shape(c.text), WrapOptions{c.width, 0, TextAlign::Left});
    EXPECT_EQ(line_starts(w), c.starts) << c.text << " at " << c.width;
    for (const TextLine& l : w.lines()) EXPECT_LE(l.width, c.width + 0.01f) << c.text;
  }
}

// Every byte boundary of a text with combining marks, surrogate pairs and Chinese: the caret's x
// never goes back, a boundary inside a cluster takes the cluster's end, and the point of a caret
// stop leads back to it.
TEST(TextShape, HitTestsAtEveryByteBoundary) {
  const std::string text = "e\u0301a😀b\u0323\u0307中x";
  auto s = shape(text);
  auto w = wrap_shaped(s, WrapOptions{});
  std::vector<uint32_t> stops;
  for (const CaretStop& st : s->stops) stops.push_back(st.byte);
  EXPECT_EQ(stops, (std::vector<uint32_t>{0, 3, 4, 8, 13, 16, 17}));
  float last = -1;
  for (uint32_t b = 0; b <= text.size(); ++b) {
    if (!is_char_boundary(text, b)) continue;
    float x = s->x_of(b);
    EXPECT_GE(x, last) << b;
    last = x;
    size_t next = s->stop_at_or_after(b);
    EXPECT_FLOAT_EQ(x, s->stops[next].x) << b;
    Point p = w.position_of(b);
    EXPECT_EQ(w.index_for_point({p.x, p.y + 1}), s->stops[next].byte) << b;
  }
  EXPECT_FLOAT_EQ(s->x_of(static_cast<uint32_t>(text.size())), s->width);
  // Beside the text: the nearest end.
  EXPECT_EQ(w.index_for_point({-50, 5}), 0u);
  EXPECT_EQ(w.index_for_point({s->width + 50, 500}), text.size());
  EXPECT_DEATH(s->x_of(5), "not on a character boundary");
}

TEST(TextShape, Utf16MapKeepsTheRoundingRule) {
  Utf16Map map;
  ASSERT_TRUE(map.build("a😀b"));
  EXPECT_EQ(map.utf16().size(), 4u);
  const std::pair<uint32_t, uint32_t> to_byte[] = {{0, 0}, {1, 1}, {2, 5}, {3, 5}, {4, 6}, {9, 6}};
  for (auto [u, b] : to_byte) EXPECT_EQ(map.to_byte(u), b) << u;
  EXPECT_EQ(utf16_range_to_bytes("a😀b", 2, 4), (std::pair<size_t, size_t>{5, 6}));
  EXPECT_EQ(utf16_range_to_bytes("a😀b", 3, 3), (std::pair<size_t, size_t>{5, 5}));
  EXPECT_EQ(utf16_range_to_bytes("", 3, 7), (std::pair<size_t, size_t>{0, 0}));
  EXPECT_EQ(bytes_to_utf16_range("a😀b", 1, 5), (std::pair<size_t, size_t>{1, 3}));
  EXPECT_FALSE(map.build("a\xff"));
  EXPECT_FALSE(map.build("\xed\xa0\x80"));  // an encoded surrogate
}

TEST(TextShape, RangeRectsFollowTheLines) {
  auto w = wrap_shaped(shape("mm mm mm"), WrapOptions{40, 20, TextAlign::Left});
  ASSERT_EQ(w.line_count(), 3u);
  auto rects = w.range_rects(1, 7);
  ASSERT_EQ(rects.size(), 3u);
  const float m = 15.578125f;
  EXPECT_FLOAT_EQ(rects[0].origin.x, m);
  EXPECT_FLOAT_EQ(rects[1].origin.x, 0);
  EXPECT_FLOAT_EQ(rects[1].origin.y, 20);
  EXPECT_FLOAT_EQ(rects[2].size.width, m);
  EXPECT_EQ(w.line_of(3), 1u);  // where a line wrapped, the caret is on the next line
  EXPECT_EQ(w.line_of(2), 0u);
  EXPECT_TRUE(w.range_rects(4, 4).empty());
}

// Right to left the caret moves left as the bytes advance, and hit tests find the same stops.
TEST(TextShape, RightToLeftCarets) {
  const std::string text = "שלום עולם";
  auto s = shape(text);
  EXPECT_TRUE(s->has_rtl);
  for (size_t i = 1; i < s->stops.size(); ++i) EXPECT_LT(s->stops[i].x, s->stops[i - 1].x) << i;
  EXPECT_FLOAT_EQ(s->x_of(0), s->width);
  for (const CaretStop& st : s->stops) EXPECT_EQ(s->index_at(st.x), st.byte);
  for (const GlyphRun& r : s->runs) EXPECT_TRUE(r.rtl);
}

TEST(TextShape, AlignedLinesShiftInTheirBox) {
  const float m = 15.578125f;
  auto centre = wrap_shaped(shape("mm mmmm"), WrapOptions{5 * m, 20, TextAlign::Center});
  ASSERT_EQ(centre.line_count(), 2u);
  EXPECT_FLOAT_EQ(centre.lines()[0].offset, 1.5f * m);
  EXPECT_FLOAT_EQ(centre.position_of(0).x, 1.5f * m);
  EXPECT_FLOAT_EQ(centre.left_edge(), 0.5f * m);
  EXPECT_EQ(centre.index_for_point({1.5f * m + 1, 5}), 0u);
  auto right = wrap_shaped(shape("mm"), WrapOptions{5 * m, 20, TextAlign::Right});
  EXPECT_FLOAT_EQ(right.position_of(2).x, 5 * m);
}

TEST(TextShape, TruncationWithAnEllipsis) {
  TextLayouts layouts(pinned_text_system());
  const std::string text = "Hello wonderful world";
  auto runs = one_run(text);
  auto whole = layouts.shape(text, runs, at(16));
  ASSERT_TRUE(whole);
  for (float max : {20.0f, 60.0f, 100.0f, (*whole)->width - 1}) {
    auto cut = layouts.truncate(text, runs, at(16), max);
    ASSERT_TRUE(cut) << cut.error().text();
    const std::string& shown = (*cut)->text;
    EXPECT_TRUE(shown.ends_with("\u2026")) << max;
    EXPECT_LE((*cut)->width, max + 0.01f) << shown;
    EXPECT_TRUE(text.starts_with(shown.substr(0, shown.size() - 3))) << shown;
    EXPECT_NE(shown.substr(0, shown.size() - 3).back(), ' ') << "spaces before the ellipsis go";
  }
  auto fits = layouts.truncate(text, runs, at(16), (*whole)->width);
  EXPECT_EQ((*fits)->text, text);
  auto tiny = layouts.truncate(text, runs, at(16), 2);
  EXPECT_EQ((*tiny)->text, "\u2026");  // nothing fits: the ellipsis alone
}

// "see $x^2$ x": the formula's five bytes stand for one 50 px box.
TEST(TextShape, PlaceholdersWrapLikeAWord) {
  const std::string text = "see $x^2$ x";
  FontSpec f{"DejaVu Sans", 400, false};
  std::vector<TextRun> runs = {{4, f, std::nullopt}, {5, f, Placeholder{50, 30}}, {2, f, std::nullopt}};
  auto shaped = pinned_text_system().shape_line(text, runs, at(16));
  ASSERT_TRUE(shaped) << shaped.error().text();
  auto s = std::make_shared<const ShapedLine>(std::move(*shaped));
  float see = s->x_of(4);
  EXPECT_FLOAT_EQ(s->x_of(9) - see, 50);
  EXPECT_FLOAT_EQ(s->x_of(6), s->x_of(9));  // no caret inside the box
  for (const LineBreak& b : line_breaks(*s)) EXPECT_FALSE(b.byte > 4 && b.byte < 9) << b.byte;

  auto one = wrap_shaped(s, WrapOptions{500, 24, TextAlign::Left});
  EXPECT_EQ(one.line_count(), 1u);
  // Too narrow for "see" and the box, wide enough for the box and " x".
  float width = (s->x_of(9) + (s->width - s->x_of(4))) / 2;
  auto two = wrap_shaped(s, WrapOptions{width, 24, TextAlign::Left});
  ASSERT_EQ(line_starts(two), (std::vector<uint32_t>{0, 4}));
  auto boxes = two.box_rects();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FLOAT_EQ(boxes[0].origin.x, 0);
  EXPECT_GT(boxes[0].origin.y, 24 - 30);  // sits on the second line's baseline
  EXPECT_FLOAT_EQ(boxes[0].size.width, 50);
  // A box wider than the line still takes a line of its own, with the space it hangs.
  auto narrow = wrap_shaped(s, WrapOptions{30, 24, TextAlign::Left});
  EXPECT_EQ(line_starts(narrow), (std::vector<uint32_t>{0, 4, 10}));
}

TEST(TextShape, TabsTakeTheGivenWidth) {
  const std::string text = "a\tb\t";
  auto runs = one_run(text);
  auto fixed = pinned_text_system().shape_line(text, runs, ShapeOptions{16, 40.0f});
  ASSERT_TRUE(fixed);
  float a = fixed->x_of(1);
  EXPECT_FLOAT_EQ(fixed->x_of(2), a + 40);
  EXPECT_FLOAT_EQ(fixed->width, fixed->x_of(3) + 40);
  auto spaced = pinned_text_system().shape_line(text, runs, at(16));
  EXPECT_FLOAT_EQ(spaced->x_of(2) - spaced->x_of(1), shape(" ")->width);
}

TEST(TextShape, MixedRunsAndWeights) {
  const std::string text = "mmmm";
  FontSpec regular{"DejaVu Sans", 400, false}, bold{"DejaVu Sans", 700, false};
  std::vector<TextRun> runs = {{2, regular, std::nullopt}, {2, bold, std::nullopt}};
  auto s = pinned_text_system().shape_line(text, runs, at(16));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->runs.size(), 2u);
  EXPECT_GT(s->x_of(4) - s->x_of(2), s->x_of(2));  // bold "m" is wider
}

TEST(TextShape, MeasuringErrorsAreValues) {
  TextSystem& ts = pinned_text_system();
  auto unknown = ts.shape_line("x", one_run("x", "No Such Family"), at(16));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_EQ(unknown.error().text(), "no font family \"No Such Family\"");
  auto bad = ts.shape_line("a\xc3", one_run("a\xc3"), at(16));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "the text is not valid utf-8");
  TextLayouts layouts(ts);
  EXPECT_FALSE(layouts.char_advance(FontSpec{"No Such Family"}, 16, U'm'));
  EXPECT_DEATH((void)ts.shape_line("ab", one_run("a"), at(16)), "do not cover");
}

std::vector<std::byte> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::byte> out(bytes.size());
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

TEST(TextFonts, RegisterFromBytesAllOrNone) {
  TextSystem& ts = pinned_text_system();
  auto regular = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  auto bold = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
  std::vector<std::byte> junk(64, std::byte{7});
  ASSERT_FALSE(regular.empty());
  std::span<const std::byte> bad_set[] = {regular, junk};
  auto refused = ts.register_fonts(bad_set);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "face 2 of 2 is not a font the text system can read");
  EXPECT_TRUE(ts.registered_families().empty());

  std::span<const std::byte> good_set[] = {regular, bold};
  ASSERT_TRUE(ts.register_fonts(good_set));
  EXPECT_EQ(ts.registered_families(), std::vector<std::string>{"DejaVu Sans Mono"});
  // Both faces are weights of one family: the bold run is wider than the regular one.
  TextLayouts layouts(ts);
  auto w400 = layouts.char_advance(FontSpec{"DejaVu Sans Mono", 400}, 16, U'm');
  auto w700 = layouts.char_advance(FontSpec{"DejaVu Sans Mono", 700}, 16, U'm');
  ASSERT_TRUE(w400 && w700);
  EXPECT_FLOAT_EQ(*w400, 9.625f);  // 1233/2048 em
  EXPECT_FLOAT_EQ(*w700, 9.625f);  // a monospace face keeps its advance
  auto s = ts.shape_line("mm", std::vector<TextRun>{{1, {"DejaVu Sans Mono", 400}, {}}, {1, {"DejaVu Sans Mono", 700}, {}}}, at(16));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->runs.size(), 2u);
  EXPECT_NE(s->runs[0].face, s->runs[1].face);
}

TEST(TextFonts, WeightWordsInFamilyNames) {
  struct Case {
    std::string_view name, family;
    uint16_t weight;
  };
  const Case cases[] = {
      {"Inter Medium", "Inter", 500}, {"Inter SemiBold", "Inter", 600}, {"Inter Semi Bold", "Inter", 600},
      {"Inter", "Inter", 0},          {"Bold", "Bold", 0},              {"IBM Plex Sans", "IBM Plex Sans", 0},
      {"Foo ExtraBold", "Foo", 800},  {"DejaVu Sans Light", "DejaVu Sans", 300},
  };
  for (const Case& c : cases) {
    FamilyWeight fw = split_weight_suffix(c.name);
    EXPECT_EQ(fw.family, c.family) << c.name;
    EXPECT_EQ(fw.weight, c.weight) << c.name;
  }
}

TEST(TextCache, AnUnchangedLineIsShapedOnce) {
  TextLayouts layouts(pinned_text_system());
  const std::string text = "the same line, wrapped at two widths";
  auto runs = one_run(text);
  for (float width : {100.0f, 100.0f, 60.0f}) ASSERT_TRUE(layouts.wrap(text, runs, at(16), WrapOptions{width}));
  ASSERT_TRUE(layouts.shape(text, runs, at(16)));
  EXPECT_EQ(layouts.shaped_count(), 1u);
  ASSERT_TRUE(layouts.shape(text, runs, at(17)));  // another size is another line
  EXPECT_EQ(layouts.shaped_count(), 2u);
  auto other = one_run(text, "DejaVu Serif");
  ASSERT_TRUE(layouts.shape(text, other, at(16)));
  EXPECT_EQ(layouts.shaped_count(), 3u);

  // A frame that uses a line keeps it; a frame that does not drops it.
  layouts.end_frame();
  ASSERT_TRUE(layouts.wrap(text, runs, at(16), WrapOptions{100.0f}));
  layouts.end_frame();
  EXPECT_EQ(layouts.cached_lines(), 1u);
  ASSERT_TRUE(layouts.wrap(text, runs, at(16), WrapOptions{80.0f}));
  EXPECT_EQ(layouts.shaped_count(), 3u);
  layouts.end_frame();
  layouts.end_frame();
  EXPECT_EQ(layouts.cached_lines(), 0u);
}

TEST(TextCache, MeasureForTheLayout) {
  TextLayouts layouts(pinned_text_system());
  const std::string text = "mm mm mm";
  auto runs = one_run(text);
  const float m = 15.578125f;
  auto free = layouts.measure(text, runs, at(16), WrapOptions{std::nullopt, 20}, std::nullopt, std::nullopt);
  ASSERT_TRUE(free);
  EXPECT_FLOAT_EQ(free->width, 6 * m + shape(" ")->width * 2);
  EXPECT_FLOAT_EQ(free->height, 20);
  auto known = layouts.measure(text, runs, at(16), WrapOptions{std::nullopt, 20}, 2.5f * m, 500.0f);
  EXPECT_FLOAT_EQ(known->width, 2 * m);
  EXPECT_FLOAT_EQ(known->height, 60);
  auto avail = layouts.measure(text, runs, at(16), WrapOptions{std::nullopt, 20}, std::nullopt, 5.5f * m);
  EXPECT_FLOAT_EQ(avail->height, 40);
}

TEST(TextCache, TextLeavesMeasureForTheLayout) {
  TextLayouts layouts(pinned_text_system());
  const float m = 15.578125f;
  TextStyle style;
  style.font_family = "DejaVu Sans";
  style.line_height = LineHeight::of(px(20));
  TextMeasurer leaf(layouts, "mm mmm m", style);
  using AS = AvailableSpace;
  EXPECT_EQ(leaf.measure(std::nullopt, std::nullopt, AS::min_content(), AS::max_content()), (Size{3 * m, 60}));
  Size max = leaf.measure(std::nullopt, std::nullopt, AS::max_content(), AS::max_content());
  EXPECT_FLOAT_EQ(max.height, 20);
  const float space = shape(" ")->width;
  EXPECT_EQ(leaf.measure(std::nullopt, std::nullopt, AS::definite(5.5f * m + space), AS::max_content()), (Size{5 * m + space, 40}));
  EXPECT_EQ(leaf.measure(100.0f, std::nullopt, AS::definite(5.5f * m), AS::max_content()).width, 100);

  style.white_space = WhiteSpace::NoWrap;
  TextMeasurer nowrap(layouts, "mm mmm m", style);
  EXPECT_EQ(nowrap.measure(std::nullopt, std::nullopt, AS::definite(3 * m), AS::max_content()), (Size{3 * m, 20}));

  style.font_family = "No Such Family";
  TextMeasurer broken(layouts, "mm", style);
  EXPECT_EQ(broken.measure(std::nullopt, std::nullopt, AS::max_content(), AS::max_content()), (Size{0, 20}));
  ASSERT_TRUE(broken.last_error());
  EXPECT_EQ(broken.last_error()->kind(), orv::ErrorKind::NotFound);
  // A failure is no answer to keep: asked again, the leaf fails again.
  EXPECT_EQ(broken.measure(std::nullopt, 30.0f, AS::max_content(), AS::max_content()), (Size{0, 30}));
  EXPECT_TRUE(broken.last_error());
}

TEST(TextCache, TextLeavesAnswerAQuestionAgainAsAFreshLeafDoes) {
  TextLayouts layouts(pinned_text_system());
  const float m = 15.578125f;
  TextStyle style;
  style.font_family = "DejaVu Sans";
  style.line_height = LineHeight::of(px(20));
  using AS = AvailableSpace;
  struct Question {
    std::optional<float> known_width, known_height;
    AS width;
  } questions[] = {
      {std::nullopt, std::nullopt, AS::max_content()},
      {std::nullopt, 50.0f, AS::max_content()},  // a known height must not stay for the next
      {std::nullopt, std::nullopt, AS::min_content()},
      {std::nullopt, std::nullopt, AS::definite(5.5f * m)},
      {3.5f * m, std::nullopt, AS::definite(5.5f * m)},  // the known width wraps, not the room
      {3.5f * m, std::nullopt, AS::definite(3.5f * m)},
      {std::nullopt, std::nullopt, AS::definite(3.5f * m)},
      {std::nullopt, 10.0f, AS::definite(3.5f * m)},
  };
  for (TextStyle st : {style, [&] {
         TextStyle t = style;
         t.white_space = WhiteSpace::NoWrap;
         return t;
       }()}) {
    TextMeasurer leaf(layouts, "mm mmm m", st);
    // Twice over, more questions than a leaf keeps answers for.
    for (int round = 0; round < 2; ++round)
      for (const Question& q : questions) {
        TextMeasurer fresh(layouts, "mm mmm m", st);
        Size want = fresh.measure(q.known_width, q.known_height, q.width, AS::max_content());
        EXPECT_EQ(leaf.measure(q.known_width, q.known_height, q.width, AS::max_content()), want)
            << "round " << round << ", known width " << q.known_width.value_or(-1) << ", known height "
            << q.known_height.value_or(-1) << ", room " << q.width.value;
      }
  }
}

TEST(TextCache, TextLeavesMeasureAlikeOnlyForTheSameTextStyleAndRuns) {
  TextLayouts layouts(pinned_text_system()), other_layouts(pinned_text_system());
  TextStyle style;
  style.font_family = "DejaVu Sans";
  TextStyle bigger = style;
  bigger.font_size = 20;
  const TextMeasurer leaf(layouts, "mm mmm", style);
  std::vector<TextRun> two = runs_for("mm mmm", style);
  two.back().len -= 3;
  two.push_back(TextRun{3, two.back().font, std::nullopt});
  struct Case {
    const char* name;
    TextMeasurer measurer;
    bool alike;
  } cases[] = {
      {"the same text and style", TextMeasurer(layouts, "mm mmm", style), true},
      {"another text", TextMeasurer(layouts, "mm mm", style), false},
      {"another style", TextMeasurer(layouts, "mm mmm", bigger), false},
      {"other runs", TextMeasurer(layouts, "mm mmm", style, two), false},
      {"other layouts", TextMeasurer(other_layouts, "mm mmm", style), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leaf.measures_like(c.measurer), c.alike) << c.name;
    EXPECT_EQ(c.measurer.measures_like(leaf), c.alike) << c.name;
  }
  testing::FakeMeasurer fake({10}, 10);
  EXPECT_FALSE(leaf.measures_like(fake));
}

}  // namespace
}  // namespace orv_gui

// Painting draws the shaped glyphs: a line and its cut at the middle ink only their own side.
#include <orv_gui/platform/paint_qpainter.hpp>
#include <orv_gui/scene/scene.hpp>

#include <QImage>

namespace orv_gui {
namespace {

int inked_columns(const QImage& img, int from, int to) {
  int n = 0;
  for (int x = from; x < to; ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qAlpha(img.pixel(x, y)) > 0) {
        ++n;
        break;
      }
  return n;
}

QImage draw_line(const std::shared_ptr<const ShapedLine>& line, uint32_t start, uint32_t end, int width = 120) {
  Scene scene;
  TextLinePrim t;
  t.line = line;
  t.font = FontSpec{"DejaVu Sans"};
  t.start = start;
  t.end = end;
  t.origin = {0, 0};
  t.line_height = 24;
  t.baseline = 18;
  t.color = Hsla::black();
  scene.insert(std::move(t));
  scene.finish();
  QImage img(width, 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  qt::paint_scene(p, scene);
  p.end();
  return img;
}

TEST(TextPaint, ShapedGlyphsDrawWhereTheyWereShaped) {
  auto line = shape("mmmm中文", 16);
  auto draw = [&](uint32_t end) { return draw_line(line, 0, end); };
  const int half = static_cast<int>(line->x_of(4));
  QImage whole = draw(static_cast<uint32_t>(line->text.size())), latin = draw(4);
  EXPECT_GT(inked_columns(whole, half + 1, 120), 20);
  EXPECT_GT(inked_columns(latin, 0, half), 40);
  EXPECT_EQ(inked_columns(latin, half + 1, 120), 0);
}

// A stretch of a line painted by searching its runs' ordered glyphs inks what a walk over every
// glyph inks, left to right, right to left and mixed, with the glyphs' bytes rising along each
// run and with them falling.
TEST(TextPaint, AStretchFoundBySearchDrawsAsAWalkDoes) {
  for (std::string_view text : {"mmm iii www", "שלום עולם", "ab שלום cd", "mmmm中文"})
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << text << (reversed ? ", glyphs reversed" : ""));
      ShapedLine searched = *shape(text, 16);
      bool any_ordered = false;
      for (GlyphRun& run : searched.runs) {
        any_ordered = any_ordered || run.ordered;
        if (reversed) std::reverse(run.glyphs.begin(), run.glyphs.end());
      }
      EXPECT_TRUE(any_ordered);
      ShapedLine walked = searched;
      for (GlyphRun& run : walked.runs) run.ordered = false;
      auto search = std::make_shared<const ShapedLine>(std::move(searched));
      auto walk = std::make_shared<const ShapedLine>(std::move(walked));
      for (size_t a = 0; a < search->stops.size(); ++a)
        for (size_t b = a + 1; b < search->stops.size(); ++b) {
          const uint32_t start = search->stops[a].byte, end = search->stops[b].byte;
          EXPECT_TRUE(draw_line(search, start, end, 200) == draw_line(walk, start, end, 200)) << start << ".." << end;
        }
    }
}

// The runs a byte range is searched in hold every glyph of the range a walk over all runs finds,
// in lines of many runs: fonts that change, scripts that fall back, both directions, tabs and
// line feeds between stretches.
TEST(TextShape, TheRunsOfAByteRangeHoldItsGlyphs) {
  for (std::string_view text : {"mmm iii www", "ab שלום cd עולם ef", "mmmm中文mm中\tx", "one\nשתיים\nthree 中文\n"}) {
    SCOPED_TRACE(text);
    auto line = shape(text, 16);
    EXPECT_TRUE(line->runs_indexed);
    for (const GlyphRun& run : line->runs)
      for (const Glyph& g : run.glyphs) {
        EXPECT_LE(run.first_byte, g.byte);
        EXPECT_GE(run.last_byte, g.byte);
      }
    auto glyphs_in = [&](std::span<const GlyphRun> runs, uint32_t start, uint32_t end, bool searched) {
      std::vector<std::pair<uint32_t, float>> out;
      for (const GlyphRun& run : runs) {
        if (searched && !run_meets(*line, run, start, end)) continue;
        for (const Glyph& g : run.glyphs)
          if (g.byte >= start && g.byte < end) out.emplace_back(g.id, g.x);
      }
      return out;
    };
    for (size_t a = 0; a < line->stops.size(); ++a)
      for (size_t b = a + 1; b < line->stops.size(); ++b) {
        const uint32_t start = line->stops[a].byte, end = line->stops[b].byte;
        EXPECT_EQ(glyphs_in(runs_meeting(*line, start, end), start, end, true), glyphs_in(line->runs, start, end, false))
            << start << ".." << end;
      }
  }
}

}  // namespace
}  // namespace orv_gui
