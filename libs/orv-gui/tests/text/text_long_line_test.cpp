// Long lines shape as one Qt line shapes them: every caret stop, glyph and wrapped line of the text
// system equals what a single QTextLayout line gives for the same text, fonts and size. Longer
// texts are cut into pieces where their own bytes say, so an edit reshapes only its piece.
#include "../support/text_fonts_fixture.hpp"

#include <orv_gui/text/text_utf16.hpp>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <random>
#include <tuple>

namespace orv_gui {
namespace {

using testing::pinned_text_system;

std::string long_repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

QFont oracle_font(const FontSpec& spec, float size) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  QFont f(QString::fromStdString(spec.family));
  f.setWeight(static_cast<QFont::Weight>(spec.weight));
  f.setItalic(spec.italic);
  f.setPointSizeF(static_cast<double>(size) * 72.0 / (dpi > 0 ? dpi : 96.0));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

struct OracleGlyph {
  uint32_t id;
  float x, y;
  bool operator==(const OracleGlyph&) const = default;
};

// One QTextLayout line over the whole text (no tabs or line feeds), a caret x asked at every
// valid position: the slow way that is right by definition.
struct Oracle {
  ShapedLine line;
  std::vector<OracleGlyph> glyphs;
  // The glyphs of a space in the faces used: a space that ends a stretch of the text system's
  // own lines has none, and draws nothing either way.
  std::vector<uint32_t> blanks;
};

Oracle oracle_shape(std::string_view text, std::span<const TextRun> runs, float size) {
  Utf16Map map;
  EXPECT_TRUE(map.build(text));
  const QString str(reinterpret_cast<const QChar*>(map.utf16().data()), static_cast<qsizetype>(map.utf16().size()));
  QTextLayout layout(str, oracle_font(runs.front().font, size));
  QList<QTextLayout::FormatRange> ranges;
  uint32_t at = 0;
  for (const TextRun& r : runs) {
    QTextLayout::FormatRange fr;
    fr.start = static_cast<int>(map.to_utf16(at));
    fr.length = static_cast<int>(map.to_utf16(at + r.len) - map.to_utf16(at));
    fr.format.setFont(oracle_font(r.font, size));
    ranges.push_back(fr);
    at += r.len;
  }
  if (runs.size() > 1) layout.setFormats(ranges);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e9);
  layout.endLayout();
  Oracle o;
  o.line.text = std::string(text);
  o.line.size = size;
  o.line.width = static_cast<float>(line.naturalTextWidth());
  const int len = static_cast<int>(str.size());
  for (int i = 0; i <= len; ++i) {
    if (i != 0 && i != len && !layout.isValidCursorPosition(i)) continue;
    const uint32_t byte = map.to_byte(static_cast<uint32_t>(i));
    if (!o.line.stops.empty() && o.line.stops.back().byte == byte) continue;
    o.line.stops.push_back({byte, static_cast<float>(line.cursorToX(i))});
  }
  for (const QGlyphRun& gr : line.glyphRuns()) {
    for (quint32 id : gr.rawFont().glyphIndexesForString(QStringLiteral(" "))) o.blanks.push_back(id);
    const QList<quint32> ids = gr.glyphIndexes();
    const QList<QPointF> pos = gr.positions();
    for (qsizetype g = 0; g < ids.size(); ++g)
      o.glyphs.push_back({ids[g], static_cast<float>(pos[g].x()), static_cast<float>(pos[g].y() - line.ascent())});
  }
  return o;
}

std::vector<std::tuple<uint32_t, uint32_t, float>> wrap_lines(std::shared_ptr<const ShapedLine> s, float width) {
  std::vector<std::tuple<uint32_t, uint32_t, float>> out;
  const WrappedText wrapped = wrap_shaped(std::move(s), WrapOptions{width, 20, TextAlign::Left});
  for (const TextLine& l : wrapped.lines()) out.emplace_back(l.start, l.end, l.width);
  return out;
}

TEST(TextLongLine, ShapesAsOneQtLine) {
  const FontSpec regular{"DejaVu Sans", 400, false}, bold{"DejaVu Sans", 700, false};
  struct Case {
    std::string name;
    std::string text;
    // Bytes from which the runs switch between regular and bold; empty: one run.
    std::vector<uint32_t> switches;
  };
  const std::string prose = long_repeat("AVATAR To Wa office final, \"quoted\" -- words. ", 40);
  const std::string emphasis = long_repeat("plain then strong then plain ", 30);
  std::vector<uint32_t> strong;
  for (size_t at = emphasis.find("strong"); at != std::string::npos; at = emphasis.find("strong", at + 1))
    strong.insert(strong.end(), {static_cast<uint32_t>(at), static_cast<uint32_t>(at + 6)});
  const Case cases[] = {
      {"kerned prose with ligatures", prose, {}},
      {"Chinese among Latin", long_repeat("排版 the 中文字 text, ", 60), {}},
      {"emoji and combining marks", long_repeat("cafe\xcc\x81 😀 na\xc3\xafve 👍🏽 ", 70), {}},
      {"one word longer than any line", long_repeat("x", 900), {}},
      {"one word of marks, emoji and Chinese", long_repeat("cafe\xcc\x81\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xe4\xb8\xad", 150), {}},
      {"a deep list's source text", long_repeat("- ", 600) + "x", {}},
      {"emphasis runs", emphasis, strong},
      {"Hebrew among Latin", long_repeat("שלום world עולם ", 50), {}},
      {"a Hebrew paragraph", long_repeat("שלום עולם, זהו משפט ארוך בעברית עם מילים רבות. ", 40), {}},
      {"an Arabic paragraph", long_repeat("مرحبا بالعالم، هذه جملة طويلة باللغة العربية مع كلمات كثيرة. ", 30), {}},
      {"Latin with Hebrew words", long_repeat("the word שלום means peace and עולם means world, 12 times. ", 40), {}},
      {"Hebrew with Latin words and numbers", long_repeat("המילה world היא עולם (מספר 42) ", 60), {}},
      {"an embedding keeps one line", "\u202b" + long_repeat("שלום world ", 40) + "\u202c", {}},
      {"a short line", "To Wa", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextRun> runs;
    uint32_t from = 0;
    bool is_bold = false;
    std::vector<uint32_t> ends = c.switches;
    ends.push_back(static_cast<uint32_t>(c.text.size()));
    for (uint32_t end : ends) {
      if (end > from) runs.push_back({end - from, is_bold ? bold : regular, std::nullopt});
      from = end;
      is_bold = !is_bold;
    }
    auto made = pinned_text_system().shape_line(c.text, runs, ShapeOptions{16, std::nullopt});
    ASSERT_TRUE(made) << made.error().text();
    auto shaped = std::make_shared<const ShapedLine>(std::move(*made));
    Oracle o = oracle_shape(c.text, runs, 16);

    EXPECT_EQ(shaped->width, o.line.width);
    ASSERT_EQ(shaped->stops.size(), o.line.stops.size());
    for (size_t i = 0; i < o.line.stops.size(); ++i) {
      ASSERT_EQ(shaped->stops[i].byte, o.line.stops[i].byte) << "stop " << i;
      ASSERT_EQ(shaped->stops[i].x, o.line.stops[i].x) << "stop " << i << " at byte " << o.line.stops[i].byte;
    }
    std::vector<OracleGlyph> glyphs;
    for (const GlyphRun& r : shaped->runs)
      for (const Glyph& g : r.glyphs) glyphs.push_back({g.id, g.x, g.y});
    auto blank = [&](const OracleGlyph& g) { return std::find(o.blanks.begin(), o.blanks.end(), g.id) != o.blanks.end(); };
    std::erase_if(glyphs, blank);
    std::erase_if(o.glyphs, blank);
    // Where each glyph lands is what is drawn, not the order of the runs.
    auto by_place = [](const OracleGlyph& a, const OracleGlyph& b) { return std::tie(a.x, a.y, a.id) < std::tie(b.x, b.y, b.id); };
    std::sort(glyphs.begin(), glyphs.end(), by_place);
    std::sort(o.glyphs.begin(), o.glyphs.end(), by_place);
    EXPECT_GT(o.glyphs.size(), 0u);
    EXPECT_TRUE(glyphs == o.glyphs) << glyphs.size() << " glyphs against " << o.glyphs.size();

    auto reference = std::make_shared<const ShapedLine>(std::move(o.line));
    for (float width : {90.0f, 480.0f}) EXPECT_EQ(wrap_lines(shaped, width), wrap_lines(reference, width)) << width;
  }
}

std::string long_prose(size_t bytes) {
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs", "while", "editors",
                         "render", "every", "visible", "line", "of", "Markdown", "text", "中文", "排版", "😀"};
  std::mt19937 rng(5);
  std::string out;
  for (size_t i = 0; out.size() < bytes; ++i) {
    if (i) out += ' ';
    out += words[rng() % std::size(words)];
  }
  return out;
}

TEST(TextLongLine, CutsFallAfterSpacesAndComeBackAfterAnEdit) {
  const std::string text = long_prose(60 * 1024);
  const std::vector<TextRun> runs = testing::one_run(text);
  const std::vector<uint32_t> cuts = shaping_cuts(text, runs);
  ASSERT_GT(cuts.size(), 5u);
  uint32_t before = 0;
  for (uint32_t c : cuts) {
    EXPECT_EQ(text[c - 1], ' ') << c;
    EXPECT_NE(text[c], ' ') << c;
    EXPECT_GE(c - before, 1024u) << c;
    EXPECT_LE(c - before, 8u * 1024 + 64) << c;
    before = c;
  }

  // Words typed in the middle: the cuts before them stay, those well after them come back moved.
  const uint32_t middle = cuts[cuts.size() / 2] + 100;
  const std::string typed = "new words ";
  std::string edited = text;
  edited.insert(middle, typed);
  const std::vector<uint32_t> again = shaping_cuts(edited, testing::one_run(edited));
  for (uint32_t c : cuts) {
    if (c <= middle) {
      EXPECT_NE(std::find(again.begin(), again.end(), c), again.end()) << c;
    }
  }
  EXPECT_EQ(again.back(), cuts.back() + typed.size());


  // Not cut: a short text, one that may reorder, and inside a placeholder.
  EXPECT_TRUE(shaping_cuts(long_prose(8 * 1024), testing::one_run(long_prose(8 * 1024))).empty());
  const std::string hebrew = text + " שלום";
  EXPECT_TRUE(shaping_cuts(hebrew, testing::one_run(hebrew)).empty());
  std::vector<TextRun> boxed = runs;
  boxed = {TextRun{cuts[0] - 10, runs[0].font, std::nullopt}, TextRun{20, runs[0].font, Placeholder{30, 10}},
           TextRun{static_cast<uint32_t>(text.size()) - cuts[0] - 10, runs[0].font, std::nullopt}};
  const std::vector<uint32_t> around = shaping_cuts(text, boxed);
  EXPECT_EQ(std::find(around.begin(), around.end(), cuts[0]), around.end()) << "no cut inside the placeholder";
}

TEST(TextLongLine, AnEditReshapesOnlyItsPiece) {
  TextLayouts layouts(pinned_text_system());
  const std::string text = long_prose(60 * 1024);
  const ShapeOptions at16{16, std::nullopt};
  auto whole = layouts.shape(text, testing::one_run(text), at16);
  ASSERT_TRUE(whole) << whole.error().text();
  const size_t pieces = shaping_cuts(text, testing::one_run(text)).size() + 1;
  EXPECT_EQ(layouts.shaped_count(), pieces);

  // The joined line reads as one: ascending stops ending at its width, glyphs on their bytes.
  const ShapedLine& line = **whole;
  EXPECT_EQ(line.text, text);
  ASSERT_EQ(line.stops.back().byte, text.size());
  EXPECT_FLOAT_EQ(line.stops.back().x, line.width);
  for (size_t i = 1; i < line.stops.size(); ++i) ASSERT_GT(line.stops[i].x, line.stops[i - 1].x) << i;
  for (const GlyphRun& r : line.runs)
    for (const Glyph& g : r.glyphs) {
      ASSERT_LT(g.byte, text.size());
      ASSERT_LE(line.x_of(g.byte), g.x + 0.01f) << g.byte;
    }
  // A piece alone shapes as it does inside the line.
  const std::vector<uint32_t> cuts = shaping_cuts(text, testing::one_run(text));
  const std::string piece = text.substr(cuts[1], cuts[2] - cuts[1]);
  auto alone = pinned_text_system().shape_line(piece, testing::one_run(piece), at16);
  ASSERT_TRUE(alone);
  EXPECT_FLOAT_EQ(line.x_of(cuts[2]) - line.x_of(cuts[1]), alone->width);

  // One character typed in the middle: one piece is shaped again, maybe its neighbour.
  std::string edited = text;
  edited.insert(edited.find(' ', edited.size() / 2), "x");
  layouts.end_frame();
  auto changed = layouts.shape(edited, testing::one_run(edited), at16);
  ASSERT_TRUE(changed);
  EXPECT_LE(layouts.shaped_count(), pieces + 2);
  EXPECT_EQ((*changed)->text, edited);
  // The same line again the next frame comes from the cache, and keeps its pieces for the next edit.
  layouts.end_frame();
  const size_t shaped = layouts.shaped_count();
  ASSERT_TRUE(layouts.shape(edited, testing::one_run(edited), at16));
  layouts.end_frame();
  edited.insert(edited.find(' ', edited.size() / 2), "y");
  ASSERT_TRUE(layouts.shape(edited, testing::one_run(edited), at16));
  EXPECT_LE(layouts.shaped_count(), shaped + 2);
}

// A word longer than a piece, alone or in prose: it is cut inside too, never before a mark, a
// joiner or a modifier, and typing into it reshapes a piece or two, not the word.
TEST(TextLongLine, ALongWordIsCutBetweenCharactersThatShapeApart) {
  std::mt19937 rng(3);
  std::string random_word;
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (random_word.size() < 100 * 1024) random_word += letters[rng() % 64];
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"one letter again and again", std::string(200 * 1024, 'x')},
      {"random letters", random_word},
      {"letters with combining marks", long_repeat("e\xcc\x81", 30 * 1024)},
      {"emoji with modifiers and joiners", long_repeat("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", 6 * 1024)},
      {"Chinese", long_repeat("\xe4\xb8\xad\xe6\x96\x87", 20 * 1024)},
      {"a word inside prose", long_prose(20 * 1024) + " " + random_word + " " + long_prose(20 * 1024)},
  };
  const ShapeOptions at16{16, std::nullopt};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> cuts = shaping_cuts(c.text, testing::one_run(c.text));
    ASSERT_GT(cuts.size(), 4u);
    uint32_t before = 0;
    for (uint32_t at : cuts) {
      ASSERT_NE(static_cast<uint8_t>(c.text[at]) & 0xC0, 0x80) << "inside a character at " << at;
      // What follows a cut starts a character of its own: no mark, joiner, selector or modifier.
      const std::string_view next = std::string_view(c.text).substr(at, 3);
      EXPECT_FALSE(next.starts_with("\xcc\x81") || next.starts_with("\xe2\x80\x8d") || next.starts_with("\xf0\x9f\x8f"))
          << at;
      EXPECT_NE(c.text.substr(at - 3, 3), "\xe2\x80\x8d") << "after a joiner at " << at;
      EXPECT_GE(at - before, 1024u) << at;
      EXPECT_LE(at - before, 16u * 1024 + 8) << at;
      before = at;
    }

    TextLayouts layouts(pinned_text_system());
    auto whole = layouts.shape(c.text, testing::one_run(c.text), at16);
    ASSERT_TRUE(whole) << whole.error().text();
    auto alone = pinned_text_system().shape_line(c.text, testing::one_run(c.text), at16);
    ASSERT_TRUE(alone);
    EXPECT_NEAR((*whole)->width, alone->width, alone->width * 1e-4) << "the pieces join to the word's width";
    const size_t pieces = layouts.shaped_count();

    // One letter typed in the middle: the cuts before it stay, and a piece or two is shaped again.
    std::string edited = c.text;
    size_t middle = edited.size() / 2;
    while ((static_cast<uint8_t>(edited[middle]) & 0xC0) == 0x80) ++middle;
    edited.insert(middle, "q");
    const std::vector<uint32_t> again = shaping_cuts(edited, testing::one_run(edited));
    for (uint32_t at : cuts)
      if (at + 4 < middle) {
        EXPECT_NE(std::find(again.begin(), again.end(), at), again.end()) << at;
      }
    layouts.end_frame();
    ASSERT_TRUE(layouts.shape(edited, testing::one_run(edited), at16));
    EXPECT_LE(layouts.shaped_count(), pieces + 3);
  }
}

// Edits of a long text, each wrapped from the wrap of the text before it: the lines and break
// opportunities equal those of the edited text laid out afresh, whatever the edit and the width.
TEST(TextLongLine, AnEditWrapsAsAFreshLayoutWould) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> typed;  // what the edits insert
  };
  std::string with_feeds = long_prose(24 * 1024);
  for (size_t at = 3000; at < with_feeds.size(); at += 5000) with_feeds.insert(with_feeds.find(' ', at) + 1, "\n");
  const Case cases[] = {
      {"prose", long_prose(40 * 1024), {"x", " ", "new words ", "", "排版", "supercalifragilisticexpialidocious"}},
      {"line feeds and long words", with_feeds, {"\n", "y", std::string(300, 'w'), "  ", "😀 ", ""}},
      {"a deep list's source text", long_repeat("- ", 9000) + "x", {"- ", "-", " ", "x "}},
  };
  const ShapeOptions at16{16, std::nullopt};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const WrapOptions& options : {WrapOptions{std::nullopt, 20, TextAlign::Left}, WrapOptions{90, 20, TextAlign::Left},
                                       WrapOptions{480, 20, TextAlign::Center}}) {
      SCOPED_TRACE(options.width.value_or(0));
      TextLayouts layouts(pinned_text_system());
      std::string text = c.text;
      ASSERT_TRUE(layouts.wrap(text, testing::one_run(text), at16, options));
      std::vector<LineBreak> breaks_before = line_breaks(*layouts.shape(text, testing::one_run(text), at16).value());
      std::mt19937 rng(static_cast<unsigned>(c.text.size()));
      for (int edit = 0; edit < 40; ++edit) {
        // A character boundary: the edit starts there and removes whole characters.
        auto boundary = [&](size_t at) {
          while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
          return at;
        };
        const std::string before = text;
        const size_t at = boundary(rng() % text.size());
        const size_t removed = boundary(std::min(text.size(), at + (rng() % 3 == 0 ? rng() % 40 : 0))) - at;
        const std::string& typed = c.typed[rng() % c.typed.size()];
        text.replace(at, removed, typed);
        if (text == before) continue;
        SCOPED_TRACE(::testing::Message() << "edit " << edit << " at " << at << " removing " << removed);
        layouts.end_frame();
        const size_t rewrapped = layouts.rewrapped_count();
        auto wrapped = layouts.wrap(text, testing::one_run(text), at16, options);
        ASSERT_TRUE(wrapped) << wrapped.error().text();
        EXPECT_EQ(layouts.rewrapped_count(), rewrapped + 1) << "wrapped from the text before the edit";
        auto shaped = std::shared_ptr<const ShapedLine>(*wrapped, &(*wrapped)->shaped());
        ASSERT_EQ(shaped->text, text);

        const std::vector<LineBreak> fresh_breaks = line_breaks(*shaped);
        const std::optional<TextChange> change = TextChange::between(before, text);
        ASSERT_TRUE(change);
        const std::vector<LineBreak> kept_breaks = line_breaks_after(*shaped, breaks_before, *change);
        ASSERT_EQ(kept_breaks.size(), fresh_breaks.size());
        for (size_t i = 0; i < fresh_breaks.size(); ++i) {
          ASSERT_EQ(kept_breaks[i].byte, fresh_breaks[i].byte) << "opportunity " << i;
          ASSERT_EQ(kept_breaks[i].hard, fresh_breaks[i].hard) << "opportunity " << i;
        }
        breaks_before = fresh_breaks;

        const WrappedText fresh = wrap_shaped(shaped, options, fresh_breaks);
        const std::vector<TextLine>& got = (*wrapped)->lines();
        ASSERT_EQ(got.size(), fresh.lines().size());
        for (size_t i = 0; i < got.size(); ++i) {
          const TextLine &a = got[i], &b = fresh.lines()[i];
          ASSERT_TRUE(a.start == b.start && a.end == b.end && a.x0 == b.x0 && a.width == b.width && a.offset == b.offset)
              << "line " << i << ": " << a.start << ".." << a.end << " against " << b.start << ".." << b.end;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orv_gui
