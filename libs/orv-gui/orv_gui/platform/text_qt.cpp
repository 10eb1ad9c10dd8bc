// The platform's text system: faces registered with Qt's font database and filed by family and
// weight here, one line shaped with QTextLayout per stretch between boxes (tabs, line feeds,
// placeholders), and the UTF-16 positions mapped back to byte offsets before anything leaves.
#include <orv_gui/platform/paint_qpainter.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <orv/stop.hpp>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <dlfcn.h>

namespace orv_gui {

namespace {

// The faces glyph runs name, shared by every text system of the process so that a face index
// means the same face to the painter whatever system shaped the line.
std::vector<QRawFont>& shaped_faces() {
  static std::vector<QRawFont> faces;
  return faces;
}

// The glyphs of an ordered run whose bytes lie in [start, end): one stretch of it.
std::span<const Glyph> glyphs_of_bytes(const GlyphRun& run, uint32_t start, uint32_t end) {
  const std::span<const Glyph> all = run.glyphs;
  if (all.empty()) return all;
  // The glyphs run in visual order: their bytes rise along the run or fall.
  const bool falling = all.front().byte > all.back().byte;
  auto at_or_past = [&](uint32_t byte) {
    return falling ? std::partition_point(all.begin(), all.end(), [&](const Glyph& g) { return g.byte >= byte; })
                   : std::partition_point(all.begin(), all.end(), [&](const Glyph& g) { return g.byte < byte; });
  };
  auto a = at_or_past(falling ? end : start), b = at_or_past(falling ? start : end);
  return {a, b};
}

// Draws the glyphs of bytes [start, end) of a shaped line with its own faces, the pen's colour.
bool paint_glyphs(QPainter& p, const TextLinePrim& t, uint32_t start, uint32_t end, QPointF baseline) {
  if (!t.line) return false;
  const ShapedLine& line = *t.line;
  const auto& faces = shaped_faces();
  if (!line.runs.empty() && max_face_of(line) >= faces.size()) return false;
  const float dx = static_cast<float>(baseline.x()) - line.x_of(start);
  QList<quint32> ids;
  QList<QPointF> positions;
  for (const GlyphRun& run : runs_meeting(line, start, end)) {
    if (!run_meets(line, run, start, end)) continue;
    ids.clear();
    positions.clear();
    std::span<const Glyph> glyphs = run.glyphs;
    if (run.ordered) glyphs = glyphs_of_bytes(run, start, end);
    for (const Glyph& g : glyphs) {
      if (g.byte < start || g.byte >= end) continue;
      ids.push_back(g.id);
      positions.push_back(QPointF(g.x + dx, baseline.y() + g.y));
    }
    if (ids.isEmpty()) continue;
    QGlyphRun gr;
    gr.setRawFont(faces[run.face]);
    gr.setGlyphIndexes(ids);
    gr.setPositions(positions);
    p.drawGlyphRun(QPointF(0, 0), gr);
  }
  return true;
}

// The font configuration read ahead. Qt reads the same one, through the same library, the first
// time it needs a font: that must not run beside this read, or both would parse it.
struct FontConfigRead {
  std::mutex mutex;
  std::future<void> done;
  std::atomic<bool> started{false};
};

FontConfigRead& font_config_read() {
  static FontConfigRead read;
  return read;
}

// The length in UTF-16 units of the lines a long left-to-right stretch is laid out in, and the
// longest stretch still laid out as one line, where the lines would cost more than they save.
constexpr int kShapingColumns = 16;
constexpr int kShapingOneLineUpTo = 256;

// Embeddings, overrides and isolates: they carry their levels over any later character.
bool is_explicit_bidi(QChar::Direction d) {
  switch (d) {
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

// Whether a stretch holds characters that the bidi rules may put out of logical order.
bool may_reorder_bidi(const QString& s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t c = s[i].unicode();
    if (c < 0x0590) continue;  // Latin, Greek, Cyrillic and the rest before Hebrew run left to right
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
    {
      c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
      ++i;
    }
    const QChar::Direction d = QChar::direction(c);
    if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN || is_explicit_bidi(d)) return true;
  }
  return false;
}

// Where a stretch that may reorder can be laid out as lines of its own, placed side by side in
// its direction: after a space and before a strong character of the paragraph's direction. The
// space then takes the paragraph's level whatever stands before it, and nothing after the cut
// looks back past that character, so each piece orders and places its characters as the whole
// line would. Explicit embeddings and isolates carry levels across any cut: such a stretch is not
// cut. The pieces are at least `least` units long.
std::vector<int> bidi_neutral_cuts(const QString& s, bool rtl, int least) {
  std::vector<int> cuts;
  int last = 0;
  for (qsizetype i = 1; i < s.size(); ++i) {
    char32_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
    const QChar::Direction d = QChar::direction(c);
    if (is_explicit_bidi(d)) return {};
    if (i - last < least || s[i - 1] != QLatin1Char(' ')) continue;
    if (rtl ? (d == QChar::DirR || d == QChar::DirAL) : d == QChar::DirL) {
      cuts.push_back(static_cast<int>(i));
      last = static_cast<int>(i);
    }
  }
  return cuts;
}

struct Face {
  uint16_t weight = 400;
  bool italic = false;
  QString qt_family;  // the name Qt's database knows the face by
  int app_id = -1;
};

struct Piece {
  enum Kind { Text, Box } kind = Text;
  uint32_t start = 0, end = 0;
  size_t run = 0;  // for boxes: the run whose font measures tabs and line feeds
  BoxKind box = BoxKind::Placeholder;
  Placeholder size;
  // for text: (start, end, font index) per run inside the stretch
  std::vector<std::tuple<uint32_t, uint32_t, size_t>> fonts;
};

class QtTextSystem final : public TextSystem {
 public:
  QtTextSystem() {
    QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    pt_per_px_ = 72.0 / (dpi > 0 ? dpi : 96.0);
  }

  orv::Result<void> register_fonts(std::span<const std::span<const std::byte>> faces) override {
    return register_faces(faces, false);
  }

  orv::Result<void> register_lasting_fonts(std::span<const std::span<const std::byte>> faces) override {
    return register_faces(faces, true);
  }

  orv::Result<void> register_faces(std::span<const std::span<const std::byte>> faces, bool lasting) {
    foreground_only();
    std::vector<std::pair<std::string, Face>> added;
    auto undo = [&] {
      for (auto& [family, face] : added) QFontDatabase::removeApplicationFont(face.app_id);
    };
    for (size_t i = 0; i < faces.size(); ++i) {
      // The weight and slant come from the file's tables: opening each face as a font to ask
      // would match it against the whole font configuration, a good part of the start.
      std::optional<FaceStyle> style = read_face_style(faces[i]);
      const char* bytes = reinterpret_cast<const char*>(faces[i].data());
      const auto size = static_cast<qsizetype>(faces[i].size());
      // Lasting bytes are read where they lie: a copy would fault in megabytes of the program's
      // file and as many fresh pages at every start.
      QByteArray data = lasting ? QByteArray::fromRawData(bytes, size) : QByteArray(bytes, size);
      if (!style) {
        // A face without those tables: what the font itself says, the slow way.
        QRawFont raw(data, 12);
        if (raw.isValid()) style = FaceStyle{static_cast<uint16_t>(raw.weight()), raw.style() != QFont::StyleNormal};
      }
      int id = style ? QFontDatabase::addApplicationFontFromData(data) : -1;
      QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
      if (families.isEmpty()) {
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
        undo();
        return orv::fail(orv::ErrorKind::InvalidData, "face {} of {} is not a font the text system can read", i + 1,
                         faces.size());
      }
      Face face{style->weight, style->italic, families.front(), id};
      // Some faces name their weight in the family ("Inter SemiBold"): file them as that weight
      // of the family, reached through their own name.
      FamilyWeight split = split_weight_suffix(face.qt_family.toStdString());
      if (split.weight != 0) face.weight = split.weight;
      added.emplace_back(split.family, face);
    }
    for (auto& [family, face] : added) {
      auto& list = registered_[family];
      std::erase_if(list, [&](const Face& f) { return f.weight == face.weight && f.italic == face.italic; });
      list.push_back(face);
      if (installed_) installed_->insert(face.qt_family.toStdString());
    }
    fonts_.clear();
    last_font_ = nullptr;
    return {};
  }

  bool has_family(std::string_view family) override {
    std::string name(family);
    return registered_.contains(name) || installed().contains(name);
  }

  std::vector<std::string> registered_families() const override {
    std::vector<std::string> out;
    for (const auto& [family, faces] : registered_) out.push_back(family);
    return out;
  }

  orv::Result<ShapedLine> shape_line(std::string_view text, std::span<const TextRun> runs,
                                     const ShapeOptions& options) override {
    foreground_only();
    ORV_ASSERT(!runs.empty(), "a shaped line needs at least one run");
    size_t covered = 0;
    for (const TextRun& r : runs) {
      covered += r.len;
      ORV_ASSERT(covered <= text.size() && is_char_boundary(text, covered), "text run not on a character boundary");
    }
    ORV_ASSERT(covered == text.size(), "text runs do not cover the text");
    Utf16Map map;
    if (!map.build(text)) return orv::fail(orv::ErrorKind::InvalidData, "the text is not valid utf-8");

    std::vector<const QFont*> fonts;
    for (const TextRun& r : runs) fonts.push_back(ORV_TRY(font_for(r.font, options.size)));

    ShapedLine out;
    out.text = std::string(text);
    out.size = options.size;
    std::vector<Piece> pieces = split(text, runs);
    float pen = 0;
    auto add_stop = [&](uint32_t byte, float x) {
      if (!out.stops.empty() && out.stops.back().byte == byte) return;
      out.stops.push_back({byte, x});
    };
    auto take_metrics = [&](const QFont& f) {
      QFontMetricsF fm(f);
      out.ascent = std::max(out.ascent, static_cast<float>(fm.ascent()));
      out.descent = std::max(out.descent, static_cast<float>(fm.descent()));
    };
    // Text stretches bring their own line metrics; an empty line takes its font's.
    if (pieces.empty()) take_metrics(*fonts.front());
    for (const Piece& p : pieces) {
      if (p.kind == Piece::Box) {
        float w = p.size.width;
        if (p.box == BoxKind::Tab) {
          w = options.tab_width ? *options.tab_width
                                : static_cast<float>(QFontMetricsF(*fonts[p.run]).horizontalAdvance(QChar(u' ')));
        }
        if (p.box != BoxKind::Placeholder) take_metrics(*fonts[p.run]);
        add_stop(p.start, pen);
        out.boxes.push_back({p.box, p.start, p.end, pen, w, p.size.height});
        pen += w;
        add_stop(p.end, pen);
        continue;
      }
      pen += shape_stretch(map, p, fonts, pen, out);
    }
    if (out.stops.empty()) add_stop(0, 0);
    out.width = pen;
    index_runs(out);
    return out;
  }

 private:
  const std::set<std::string>& installed() {
    if (!installed_) {
      installed_.emplace();
      for (const QString& f : QFontDatabase::families()) installed_->insert(f.toStdString());
    }
    return *installed_;
  }

  void foreground_only() const {
    ORV_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread(),
               "the text system is used off the foreground thread");
  }

  orv::Result<const QFont*> font_for(const FontSpec& spec, float size) {
    // Lines mostly repeat the font of the line before.
    if (last_font_ && last_spec_ == spec && last_size_ == size) return last_font_;
    std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}", spec.family, spec.weight, spec.italic, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return remember(spec, size, &it->second);
    QFont font;
    if (auto it = registered_.find(spec.family); it != registered_.end()) {
      // The nearest weight among faces of the asked slant, else among all.
      const Face* best = nullptr;
      auto score = [&](const Face& f) { return (f.italic != spec.italic ? 10000 : 0) + std::abs(f.weight - spec.weight); };
      for (const Face& f : it->second)
        if (!best || score(f) < score(*best)) best = &f;
      font.setFamily(best->qt_family);
    } else if (installed().contains(spec.family)) {
      font.setFamily(QString::fromStdString(spec.family));
    } else {
      return orv::fail(orv::ErrorKind::NotFound, "no font family \"{}\"", spec.family);
    }
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(spec.weight, 1, 1000)));
    font.setItalic(spec.italic);
    font.setPointSizeF(static_cast<double>(size) * pt_per_px_);
    // Unhinted outlines keep advances fractional and the same at every size step.
    font.setHintingPreference(QFont::PreferNoHinting);
    // A monospaced face sets code: every character stands as typed, without the ligatures and
    // contextual alternates Latin text needs no shaping for (Qt 6.4 sets no features per font).
    // Registered faces do not all say they are fixed-pitch, so their advances tell.
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('M')) &&
        metrics.horizontalAdvance(QLatin1Char('.')) == metrics.horizontalAdvance(QLatin1Char('W')))
      font.setStyleStrategy(QFont::PreferNoShaping);
    return remember(spec, size, &fonts_.emplace(std::move(key), font).first->second);
  }

  const QFont* remember(const FontSpec& spec, float size, const QFont* font) {
    last_spec_ = spec;
    last_size_ = size;
    last_font_ = font;
    return font;
  }

  // Splits the runs into stretches of text and boxes; tabs and line feeds become boxes.
  static std::vector<Piece> split(std::string_view text, std::span<const TextRun> runs) {
    std::vector<Piece> out;
    Piece cur;
    bool open = false;
    auto flush = [&] {
      if (open && !cur.fonts.empty()) out.push_back(std::move(cur));
      cur = Piece{};
      open = false;
    };
    auto add_text = [&](uint32_t a, uint32_t b, size_t run) {
      if (a >= b) return;
      if (!open) {
        cur.kind = Piece::Text;
        cur.start = a;
        open = true;
      }
      cur.end = b;
      cur.fonts.emplace_back(a, b, run);
    };
    uint32_t at = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
      uint32_t end = at + runs[r].len;
      if (runs[r].box) {
        flush();
        Piece box;
        box.kind = Piece::Box;
        box.start = at;
        box.end = end;
        box.run = r;
        box.size = *runs[r].box;
        out.push_back(box);
      } else {
        uint32_t from = at;
        for (uint32_t i = at; i < end; ++i) {
          if (text[i] != '\t' && text[i] != '\n') continue;
          add_text(from, i, r);
          flush();
          Piece box;
          box.kind = Piece::Box;
          box.start = i;
          box.end = i + 1;
          box.run = r;
          box.box = text[i] == '\t' ? BoxKind::Tab : BoxKind::LineFeed;
          out.push_back(box);
          from = i + 1;
        }
        add_text(from, end, r);
      }
      at = end;
    }
    flush();
    return out;
  }

  static uint32_t intern(const QRawFont& raw) {
    auto& faces = shaped_faces();
    for (size_t i = faces.size(); i-- > 0;)
      if (faces[i] == raw) return static_cast<uint32_t>(i);
    faces.push_back(raw);
    return static_cast<uint32_t>(faces.size() - 1);
  }

  // A layout of the units [from, from + length) of a stretch, in the stretch's fonts.
  std::unique_ptr<QTextLayout> stretch_layout(const Utf16Map& map, const Piece& p, const std::vector<const QFont*>& fonts,
                                              const QString& str, int from, int length) const {
    const uint32_t u0 = map.to_utf16(p.start);
    auto layout = std::make_unique<QTextLayout>(str.mid(from, length), *fonts[std::get<2>(p.fonts.front())]);
    const bool mixed = std::any_of(p.fonts.begin(), p.fonts.end(),
                                   [&](const auto& f) { return fonts[std::get<2>(f)] != fonts[std::get<2>(p.fonts.front())]; });
    if (mixed) {
      QList<QTextLayout::FormatRange> ranges;
      for (auto [a, b, run] : p.fonts) {
        const int ra = std::max(static_cast<int>(map.to_utf16(a) - u0), from);
        const int rb = std::min(static_cast<int>(map.to_utf16(b) - u0), from + length);
        if (ra >= rb) continue;
        QTextLayout::FormatRange fr;
        fr.start = ra - from;
        fr.length = rb - ra;
        fr.format.setFont(*fonts[run]);
        ranges.push_back(fr);
      }
      layout->setFormats(ranges);
    }
    return layout;
  }

  // Shapes one stretch at pen position `pen`; returns its advance.
  float shape_stretch(const Utf16Map& map, const Piece& p, const std::vector<const QFont*>& fonts, float pen,
                      ShapedLine& out) {
    const uint32_t u0 = map.to_utf16(p.start), u1 = map.to_utf16(p.end);
    QString str(reinterpret_cast<const QChar*>(map.utf16().data() + u0), static_cast<qsizetype>(u1 - u0));
    const int len = static_cast<int>(u1 - u0);
    // Qt finds a caret's x by summing the advances before it on its line, so one line of a long
    // stretch costs the square of its length. Left-to-right text is laid out as short lines of
    // the same layout instead, placed end to end, which shapes and places every glyph as one
    // line would. Lines are put in visual order each on its own, so text that may reorder is cut
    // where the bidi levels allow only (bidi_neutral_cuts), each piece one line of its own.
    const bool short_stretch = len <= kShapingOneLineUpTo;
    const bool reorders = !short_stretch && may_reorder_bidi(str);
    const bool rtl = reorders && str.isRightToLeft();
    const std::vector<int> cuts = reorders ? bidi_neutral_cuts(str, rtl, kShapingOneLineUpTo / 2) : std::vector<int>{};
    const bool one_line = short_stretch || (reorders && cuts.empty());

    // A placed line: a line of one of the layouts, its units' offset in the stretch, and the x it
    // adds to the line's own.
    struct Placed {
      QTextLayout* layout;
      QTextLine line;
      int offset;
      double shift;
    };
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<Placed> placed;
    auto begin_layout = [&](QTextLayout& layout, bool wrap) {
      QTextOption option;
      option.setWrapMode(wrap ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
      if (wrap) option.setTextDirection(Qt::LeftToRight);
      else if (reorders && !cuts.empty()) option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
      option.setUseDesignMetrics(true);
      layout.setTextOption(option);
      layout.beginLayout();
    };
    if (reorders && !cuts.empty()) {
      std::vector<int> bounds{0};
      bounds.insert(bounds.end(), cuts.begin(), cuts.end());
      bounds.push_back(len);
      for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        layouts.push_back(stretch_layout(map, p, fonts, str, bounds[k], bounds[k + 1] - bounds[k]));
        begin_layout(*layouts.back(), false);
        QTextLine line = layouts.back()->createLine();
        line.setLineWidth(1e9);
        layouts.back()->endLayout();
        placed.push_back({layouts.back().get(), line, bounds[k], 0});
      }
    } else {
      layouts.push_back(stretch_layout(map, p, fonts, str, 0, len));
      QTextLayout& layout = *layouts.back();
      begin_layout(layout, !one_line);
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (one_line) {
          line.setLineWidth(1e9);
          placed.push_back({&layout, line, 0, 0});
          break;
        }
        line.setNumColumns(kShapingColumns);
        line.setPosition(QPointF(0, 0));
        placed.push_back({&layout, line, 0, 0});
      }
      layout.endLayout();
    }

    size_t first = out.stops.size();
    // The caret x of every valid position of each line, from its own start edge; the stretch's
    // lines then stand side by side, each one's edge where the one before ended (right to left:
    // began), and one line keeps Qt's own x, which a right-to-left line counts from its right end.
    std::vector<std::vector<std::pair<uint32_t, double>>> line_stops(placed.size());
    std::vector<double> extent(placed.size()), left(placed.size());
    for (size_t k = 0; k < placed.size(); ++k) {
      const Placed& pl = placed[k];
      const int layout_len = static_cast<int>(pl.layout->text().size());
      const int from = pl.line.textStart();
      const int to = k + 1 == placed.size() || pl.layout != placed[k + 1].layout ? layout_len : from + pl.line.textLength();
      const bool ordered = !one_line && !reorders;
      const double x0 = ordered ? pl.line.cursorToX(from) : 0;
      double lo = 0, hi = 0;
      for (int i = from; i <= to; ++i) {
        if (i != 0 && i != layout_len && !pl.layout->isValidCursorPosition(i)) continue;
        const double x = pl.line.cursorToX(i) - x0;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        line_stops[k].emplace_back(map.to_byte(u0 + static_cast<uint32_t>(pl.offset + i)), x);
      }
      extent[k] = ordered ? pl.line.cursorToX(to) - x0 : hi - lo;
      left[k] = lo;
      out.ascent = std::max(out.ascent, static_cast<float>(pl.line.ascent()));
      out.descent = std::max(out.descent, static_cast<float>(pl.line.descent()));
    }
    double total = 0;
    for (double e : extent) total += e;
    double along = 0;
    for (size_t k = 0; k < placed.size(); ++k) {
      if (one_line) placed[k].shift = 0;
      else if (reorders) placed[k].shift = (rtl ? total - along - extent[k] : along) - left[k];
      else placed[k].shift = along - (placed[k].line.cursorToX(placed[k].line.textStart()));
      along += extent[k];
      for (auto [byte, x] : line_stops[k]) {
        if (!out.stops.empty() && out.stops.back().byte == byte) continue;
        const double shift = reorders ? placed[k].shift : along - extent[k];
        out.stops.push_back({byte, pen + static_cast<float>(shift + x)});
      }
    }
    if (first > 0) --first;  // the stop this stretch starts at may have come from the piece before

    // Glyphs carry the cluster they fall in: the caret stops sorted by x bracket each glyph's pen.
    std::vector<CaretStop> by_x(out.stops.begin() + static_cast<std::ptrdiff_t>(first), out.stops.end());
    std::stable_sort(by_x.begin(), by_x.end(), [](const CaretStop& a, const CaretStop& b) { return a.x < b.x; });
    const size_t runs_before = out.runs.size();
    for (size_t k = 0; k < placed.size(); ++k) {
      const QTextLine& line = placed[k].line;
      const float baseline = static_cast<float>(line.ascent());
      for (const QGlyphRun& gr : line.glyphRuns(line.textStart(), line.textLength())) {
        const uint32_t face = intern(gr.rawFont());
        const bool run_rtl = gr.isRightToLeft();
        out.has_rtl = out.has_rtl || run_rtl;
        // A run that goes on from the line before joins it, as on one line; pieces that may
        // reorder keep their runs apart, each in its own order.
        if (k == 0 || reorders || out.runs.size() == runs_before || out.runs.back().face != face ||
            out.runs.back().rtl != run_rtl) {
          GlyphRun fresh;
          fresh.face = face;
          fresh.rtl = run_rtl;
          out.runs.push_back(std::move(fresh));
        }
        GlyphRun& run = out.runs.back();
        const QList<quint32> ids = gr.glyphIndexes();
        const QList<QPointF> pos = gr.positions();
        // A run joined by line after line grows by doubling: an exact reserve at each line would
        // copy the run again each time, the square of a long word's length.
        const size_t wanted = run.glyphs.size() + static_cast<size_t>(ids.size());
        if (wanted > run.glyphs.capacity()) run.glyphs.reserve(std::max(wanted, 2 * run.glyphs.capacity()));
        for (qsizetype g = 0; g < ids.size(); ++g) {
          float gx = pen + static_cast<float>(placed[k].shift + pos[g].x());
          auto it = std::upper_bound(by_x.begin(), by_x.end(), gx + 0.01f,
                                     [](float v, const CaretStop& s) { return v < s.x; });
          size_t c = std::clamp<size_t>(static_cast<size_t>(it - by_x.begin()), 1, by_x.size() - 1);
          uint32_t byte = by_x.size() < 2 ? by_x.front().byte : std::min(by_x[c - 1].byte, by_x[c].byte);
          run.glyphs.push_back({ids[g], gx, static_cast<float>(pos[g].y()) - baseline, byte});
        }
      }
    }
    if (one_line) return static_cast<float>(placed.front().line.naturalTextWidth());
    return static_cast<float>(total);
  }

  std::map<std::string, std::vector<Face>> registered_;
  // The families Qt's database knows, read at the first question: Qt fills its database for the
  // list, and each registered face empties it again, so a list read before the start's
  // registrations would have Qt fill it twice.
  std::optional<std::set<std::string>> installed_;
  std::unordered_map<std::string, QFont> fonts_;
  FontSpec last_spec_;
  float last_size_ = 0;
  const QFont* last_font_ = nullptr;
  double pt_per_px_ = 0.75;
};

}  // namespace

void preload_font_configuration(std::function<void()> then) {
  FontConfigRead& read = font_config_read();
  std::lock_guard lock(read.mutex);
  if (read.started.load()) return;
  // The library Qt uses for fonts, already loaded with it; a Qt without it reads nothing ahead.
  auto init = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "FcInit"));
  if (!init) return;
  auto after = std::make_shared<std::promise<void>>();
  try {
    read.done = after->get_future();
    std::thread([init, after, then = std::move(then)] {
      (void)init();
      after->set_value();
      if (then) then();
    }).detach();
    read.started.store(true);
  } catch (const std::system_error&) {
    // No thread to spare: Qt reads the configuration when it needs it, as it would have.
    read.done = {};
  }
}

void await_font_configuration() {
  FontConfigRead& read = font_config_read();
  if (!read.started.load()) return;
  std::lock_guard lock(read.mutex);
  if (read.done.valid()) read.done.get();
}

orv::Result<std::unique_ptr<TextSystem>> platform_text_system() {
  await_font_configuration();
  // Tests and tools may have no application object yet: the platform makes the one it would.
  qt::ensure_gui_application();
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return orv::fail(orv::ErrorKind::Unsupported, "the text system needs the gui application");
  // Lines this system shaped are painted from their glyphs, not shaped again by the painter.
  qt::set_glyph_painter(paint_glyphs);
  return std::unique_ptr<TextSystem>(std::make_unique<QtTextSystem>());
}

}  // namespace orv_gui
