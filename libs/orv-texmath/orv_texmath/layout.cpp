#include <orv_texmath/layout.hpp>

#include <orv_texmath/memory.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace orv_texmath {
namespace {

struct LayoutError {
  std::string message;
  std::optional<std::size_t> pos;  // none where the fault is the formula's as a whole
};

using K = hb_ot_math_constant_t;

struct Ctx {
  MathStyle style = MathStyle::Text;
  bool cramped = false;
  double size = 1;  // \large and its kin
  Variant variant = Variant::Normal;
  std::uint32_t colour = 0x000000FF;
  double rule = 0.04;
  bool text = false;
  // The text font of \text and its kin: family (0 roman, 1 sans, 2 typewriter), series, shape.
  int family = 0;
  bool bold = false, italic = false;
  double middle = 0;  // height and depth wanted of \middle delimiters, 0 while unknown
  std::vector<std::string>* warnings = nullptr;  // what was drawn in place of what no font has
  double middle_axis = 0;

  double style_factor() const {
    const MathFont& f = MathFont::get();
    if (style == MathStyle::Script) return f.constant(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN) / 100.0;
    if (style == MathStyle::ScriptScript)
      return f.constant(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN) / 100.0;
    return 1.0;
  }
  double scale() const { return size * style_factor(); }
  int level() const { return style == MathStyle::Script ? 1 : style == MathStyle::ScriptScript ? 2 : 0; }
  bool display() const { return style == MathStyle::Display; }
  bool small() const { return style == MathStyle::Script || style == MathStyle::ScriptScript; }
  double k(K c) const { return MathFont::get().constant(c) * scale(); }
  double axis() const { return k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT); }

  Ctx sup() const {
    Ctx c = *this;
    c.style = style == MathStyle::ScriptScript || style == MathStyle::Script ? MathStyle::ScriptScript
                                                                               : MathStyle::Script;
    return c;
  }
  Ctx sub() const {
    Ctx c = sup();
    c.cramped = true;
    return c;
  }
  Ctx num() const {
    Ctx c = *this;
    c.style = style == MathStyle::Display ? MathStyle::Text
              : style == MathStyle::Text  ? MathStyle::Script
                                          : MathStyle::ScriptScript;
    return c;
  }
  Ctx den() const {
    Ctx c = num();
    c.cramped = true;
    return c;
  }
  Ctx crampedc() const {
    Ctx c = *this;
    c.cramped = true;
    return c;
  }
};

// The length of a commutative diagram's vertical arrows.
constexpr double kCdArrowLength = 1.8;
// The least room between an equation and its tag at the right.
constexpr double kTagGap = 1.0;
// Dashed rules: TeX's dash and gap of 4pt each, at 10pt to the em.
constexpr double kDash = 0.4, kDashGap = 0.4;
// The room between two rules drawn side by side, TeX's \doublerulesep of 2pt.
constexpr double kDoubleRuleSep = 0.2;

// TeX's \lineskip, the least room between rows whose cells are taller than the rows' struts.
constexpr double kLineSkip = 0.1;
// Glyphs and rules of one formula: far more than the largest picture shows, and few enough that
// making them stays quick and small.
constexpr std::size_t kPieceBudget = 100000;

void spend_pieces(std::size_t n) {
  if (n > kPieceBudget)
    throw LayoutError{fmt::format("the formula is too large to draw: more than {} glyphs and rules", kPieceBudget),
                      std::nullopt};
}

struct Item {
  Box box;
  AtomClass cls = AtomClass::Ord;
  bool atom = true;  // spaces and kerns are not atoms: spacing looks through them
};

[[noreturn]] void fail(std::string msg, std::size_t pos) { throw LayoutError{std::move(msg), pos}; }

Box glyph_box(const Face& face, std::uint32_t g, double scale, std::uint32_t colour) {
  const GlyphMetrics m = face.metrics(g);
  Box b;
  b.w = m.advance * scale;
  b.h = m.height * scale;
  b.d = m.depth * scale;
  Piece p;
  p.kind = Piece::Glyph;
  p.face = &face;
  p.glyph = g;
  p.scale = scale;
  p.colour = colour;
  b.pieces.push_back(p);
  b.single = true;
  return b;
}

Box rect(double x, double y, double w, double h, std::uint32_t colour) {
  Box b;
  Piece p;
  p.kind = Piece::Rect;
  p.x = x;
  p.y = y;
  p.w = w;
  p.h = h;
  p.colour = colour;
  b.pieces.push_back(p);
  return b;
}

void add_line(Box& b, double x1, double y1, double x2, double y2, double width, std::uint32_t colour) {
  Piece p;
  p.kind = Piece::Line;
  p.x = x1;
  p.y = y1;
  p.w = x2 - x1;
  p.h = y2 - y1;
  p.scale = width;
  p.colour = colour;
  b.pieces.push_back(p);
}

Box hpack(std::vector<Box> boxes) {
  Box out;
  for (auto& b : boxes) {
    out.place(b, out.w, 0);
    out.w += b.w;
    out.h = std::max(out.h, b.h);
    out.d = std::max(out.d, b.d);
  }
  return out;
}

// Moves a box up (negative dy) or down, keeping its extent in step.
Box shifted(Box b, double dy) {
  for (auto& p : b.pieces) p.y += dy;
  b.h -= dy;
  b.d += dy;
  b.single = false;
  return b;
}

Box stretched(char32_t cp, double size, bool vertical, const Ctx& ctx, std::size_t pos);
std::vector<GlyphPart> moustache_parts(char32_t cp);
Box delimiter(char32_t cp, double size, const Ctx& ctx, std::size_t pos);

// The ink of a glyph box's one glyph, in the box's ems.
struct Ink {
  double left, right, top, bottom;  // top and bottom downwards from the baseline
};
Ink ink_of(const Box& b) {
  const Piece& p = b.pieces.front();
  const GlyphMetrics m = p.face->metrics(p.glyph);
  return {p.x + m.left * p.scale, p.x + m.right * p.scale, p.y - m.height * p.scale, p.y + m.depth * p.scale};
}

std::optional<Box> math_char(char32_t cp, const Ctx& ctx) {
  if (auto g = MathFont::get().glyph(cp)) return glyph_box(MathFont::get(), *g, ctx.scale(), ctx.colour);
  return std::nullopt;
}

// A relation over two bars (⫅ ⫆), struck through (⫋ ⫌): the math font's relation over one bar
// with a second bar under it, as far below as the bars of "=" are apart.
std::optional<Box> over_two_bars(char32_t relation, bool struck, const Ctx& ctx) {
  auto base = math_char(relation, ctx);
  auto equals = math_char('=', ctx);
  if (!base || !equals) return std::nullopt;
  const double t = ctx.k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS);
  const Ink r = ink_of(*base), e = ink_of(*equals);
  const double step = (e.bottom - e.top) - t;  // from one bar's top to the next one's
  Box out = *base;
  out.place(rect(r.left, r.bottom - t + step, r.right - r.left, t, ctx.colour), 0, 0);
  if (struck) {
    const double mid = (r.left + r.right) / 2, slant = 0.1 * ctx.scale();
    add_line(out, mid - slant, r.bottom + step + 0.5 * t + 0.06 * ctx.scale(), mid + slant,
             r.bottom - t - 0.12 * ctx.scale(), t, ctx.colour);
  }
  out.d = std::max(out.d, r.bottom + step);
  out.single = false;
  return shifted(std::move(out), -step / 2);  // back on the axis, as the one-bar relation is
}

// Characters no installed font has, built from the math font's glyphs and rules.
std::optional<Box> composite(char32_t cp, const Ctx& ctx, std::size_t pos) {
  const double t = ctx.k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS);
  switch (cp) {
    case 0x2AC5: return over_two_bars(0x2286, false, ctx);  // ⫅ subset over two bars
    case 0x2AC6: return over_two_bars(0x2287, false, ctx);  // ⫆
    case 0x2ACB: return over_two_bars(0x2286, true, ctx);   // ⫋ subset over a struck "="
    case 0x2ACC: return over_two_bars(0x2287, true, ctx);   // ⫌
    case 0x2A5E: {  // ⩞ logical and under two bars
      auto base = math_char(0x2227, ctx);
      auto equals = math_char('=', ctx);
      if (!base || !equals) return std::nullopt;
      const Ink r = ink_of(*base), e = ink_of(*equals);
      const double step = (e.bottom - e.top) - t;
      Box out = *base;
      const double first = r.top - 1.5 * t;
      out.place(rect(r.left, first - t, r.right - r.left, t, ctx.colour), 0, 0);
      out.place(rect(r.left, first - t - step, r.right - r.left, t, ctx.colour), 0, 0);
      out.h = std::max(out.h, -(first - t - step));
      out.single = false;
      return out;
    }
    case 0x29B5: {  // ⦵ a circle with a bar through it, past its sides
      auto base = math_char(0x2296, ctx);
      if (!base) return std::nullopt;
      const double past = 0.12 * ctx.scale();
      const Ink r = ink_of(*base);
      Box out;
      out.place(*base, past, 0);
      out.place(rect(r.left, -ctx.axis() - t / 2, r.right - r.left + 2 * past, t, ctx.colour), 0, 0);
      out.w = base->w + 2 * past;
      out.h = base->h;
      out.d = base->d;
      return out;
    }
    case 0x2A74: case 0x2A75: case 0x2A76: {  // ⩴ ::=  ⩵ ==  ⩶ ===
      const std::u32string parts = cp == 0x2A74 ? U"::=" : cp == 0x2A75 ? U"==" : U"===";
      Box out;
      for (char32_t c : parts) {
        auto g = math_char(c, ctx);
        if (!g) return std::nullopt;
        Box part = *g;
        if (c == ':') {
          // Colons beside "=" sit centred on the axis.
          const Ink r = ink_of(part);
          part = shifted(std::move(part), -((r.top + r.bottom) / 2 + ctx.axis()));
        }
        const Ink r = ink_of(part);
        const double gap = out.pieces.empty() ? 0 : 0.06 * ctx.scale();
        out.place(part, out.w + gap - r.left + (out.pieces.empty() ? r.left : 0), 0);
        out.w += gap + (r.right - r.left) + (out.pieces.size() == 1 ? r.left : 0);
        out.h = std::max(out.h, part.h);
        out.d = std::max(out.d, part.d);
      }
      out.w += 0.06 * ctx.scale();
      return out;
    }
    case 0x23B0: case 0x23B1: {  // the moustaches, built as the delimiters they are
      if (moustache_parts(cp).empty()) return std::nullopt;
      Ctx c = ctx;
      c.size = ctx.scale();
      return delimiter(cp, 0, c, pos);
    }
    default: return std::nullopt;
  }
}

// What stands for a character no font has: a box the size of a letter, and a warning.
Box missing_glyph(char32_t cp, const Ctx& ctx) {
  const std::string warning = fmt::format("no font has the character U+{:04X}; a box is drawn in its place",
                                          std::uint32_t(cp));
  if (ctx.warnings && std::find(ctx.warnings->begin(), ctx.warnings->end(), warning) == ctx.warnings->end()) {
    orv::log_warn("orv_texmath::layout", "{}", warning);
    ctx.warnings->push_back(warning);
  }
  const double s = ctx.scale(), w = 0.5 * s, h = 0.7 * s, t = ctx.k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS);
  const double side = 0.05 * s;
  Box b;
  b.w = w + 2 * side;
  b.h = h;
  for (Box r : {rect(side, -h, w, t, ctx.colour), rect(side, -t, w, t, ctx.colour), rect(side, -h, t, h, ctx.colour),
                rect(side + w - t, -h, t, h, ctx.colour)})
    b.place(r, 0, 0);
  return b;
}

// A character of math: the letter's alphabet, the script size form, italic correction.
Box char_box(char32_t cp, const Ctx& ctx, std::size_t pos, bool text) {
  const MathFont& mf = MathFont::get();
  if (ctx.variant == Variant::Formal && !text && cp < 0x80 && std::isalpha(static_cast<int>(cp))) {
    const Face& formal = formal_script_face();
    // Its capitals drawn as tall as the math font's.
    static const double match = [&] {
      auto ours = mf.glyph('X'), theirs = formal.glyph('X');
      const double h = theirs ? formal.metrics(*theirs).height : 0;
      return ours && h > 0 ? mf.metrics(*ours).height / h : 1.0;
    }();
    if (auto g = formal.glyph(cp)) return glyph_box(formal, *g, ctx.scale() * match, ctx.colour);
  }
  const char32_t mapped = text ? map_variant(cp, ctx.variant == Variant::Normal ? Variant::Upright : ctx.variant)
                               : map_variant(cp, ctx.variant);
  if (auto g = mf.glyph(mapped)) {
    const std::uint32_t glyph = text ? *g : mf.script_glyph(*g, ctx.level());
    Box b = glyph_box(mf, glyph, ctx.scale(), ctx.colour);
    if (!text) {
      b.italic = mf.italic_correction(glyph) * ctx.scale();
      if (auto a = mf.top_accent(glyph)) b.accent = *a * ctx.scale();
    }
    return b;
  }
  if (mapped != cp) {
    if (auto g = mf.glyph(cp)) return glyph_box(mf, *g, ctx.scale(), ctx.colour);
  }
  // Built from the math font's own glyphs first, which match the formula's look; then an
  // installed font; at worst a box.
  if (auto built = composite(cp, ctx, pos)) return std::move(*built);
  if (const Face* face = fallback_face(cp)) {
    if (auto g = face->glyph(cp)) {
      // Text fonts have their own em; scale them to the math font's.
      return glyph_box(*face, *g, ctx.scale(), ctx.colour);
    }
  }
  return missing_glyph(cp, ctx);
}

std::uint32_t math_glyph(char32_t cp, std::size_t pos) {
  auto g = MathFont::get().glyph(cp);
  if (!g) fail(fmt::format("the math font has no U+{:04X}", std::uint32_t(cp)), pos);
  return *g;
}

// The moustaches the math font lacks, as assemblies of its brace parts (bottom first): ⎰ is the
// top hook of "{" over the bottom hook of "}", ⎱ the other way round.
std::vector<GlyphPart> moustache_parts(char32_t cp) {
  if (cp != 0x23B0 && cp != 0x23B1) return {};
  const MathFont& mf = MathFont::get();
  auto brace = [&](char32_t c) {
    auto g = mf.glyph(c);
    return g ? mf.assembly(*g, true) : std::vector<GlyphPart>{};
  };
  const auto left = brace('{'), right = brace('}');
  if (left.size() < 3 || right.size() < 3) return {};
  const auto& lower = cp == 0x23B0 ? right : left;
  const auto& upper = cp == 0x23B0 ? left : right;
  auto extender = std::find_if(upper.begin(), upper.end(), [](const GlyphPart& p) { return p.extender; });
  if (extender == upper.end()) return {};
  return {lower.front(), *extender, upper.back()};
}

// A glyph grown to cover `size` along its direction: a bigger variant, or an assembly of parts.
Box stretched(char32_t cp, double size, bool vertical, const Ctx& ctx, std::size_t pos) {
  const MathFont& mf = MathFont::get();
  const double s = ctx.size;  // stretched forms come in the text size whatever the style
  std::vector<GlyphPart> parts;
  if (auto base = mf.glyph(cp)) {
    auto extent = [&](std::uint32_t g) {
      const GlyphMetrics m = mf.metrics(g);
      return vertical ? (m.height + m.depth) * s : m.advance * s;
    };
    std::uint32_t best = *base;
    if (extent(*base) >= size) return glyph_box(mf, *base, s, ctx.colour);
    for (const auto& [g, adv] : mf.variants(*base, vertical)) {
      best = g;
      if (adv * s >= size) return glyph_box(mf, g, s, ctx.colour);
    }
    parts = mf.assembly(*base, vertical);
    if (parts.empty()) return glyph_box(mf, best, s, ctx.colour);
  } else {
    parts = vertical ? moustache_parts(cp) : std::vector<GlyphPart>{};
    if (parts.empty()) {
      // Drawn at its own size from wherever char_box finds it.
      Ctx c = ctx;
      c.style = MathStyle::Text;
      Box b = char_box(cp, c, pos, true);
      b.single = false;
      return b;
    }
  }
  const double min_overlap = mf.min_connector_overlap(vertical) * s;
  // Repeat the extenders until the parts, overlapping as little as allowed, reach the size.
  std::vector<GlyphPart> seq;
  for (int repeats = 1; repeats < 200; ++repeats) {
    seq.clear();
    for (const auto& p : parts) {
      const int n = p.extender ? repeats : 1;
      for (int i = 0; i < n; ++i) seq.push_back(p);
    }
    double longest = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
      longest += seq[i].full_advance * s;
      if (i > 0) longest -= min_overlap;
    }
    if (longest >= size) break;
  }
  double total = 0;
  double max_overlap = 1e9;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    total += seq[i].full_advance * s;
    if (i > 0) max_overlap = std::min(max_overlap, std::min(seq[i - 1].end_connector, seq[i].start_connector) * s);
  }
  const std::size_t joints = seq.size() > 1 ? seq.size() - 1 : 1;
  double overlap = (total - size) / double(joints);
  overlap = std::clamp(overlap, min_overlap, std::max(min_overlap, max_overlap));
  Box out;
  if (!vertical) out.h = out.d = -1e9;  // parts drawn above the baseline have a negative depth
  double at = 0;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    Box g = glyph_box(mf, seq[i].glyph, s, ctx.colour);
    if (vertical) {
      // Parts stack upwards from the bottom of the assembly.
      out.place(g, 0, -at);
      out.w = std::max(out.w, g.w);
    } else {
      out.place(g, at, 0);
      out.h = std::max(out.h, g.h);
      out.d = std::max(out.d, g.d);
    }
    at += seq[i].full_advance * s - (i + 1 < seq.size() ? overlap : 0);
  }
  if (vertical) {
    // The bottom part sits on the baseline; its ink may dip below it.
    const GlyphMetrics first = mf.metrics(seq.front().glyph);
    out.d = first.depth * s;
    out.h = at - out.d;
    if (out.h < 0) out.h = 0;
  } else {
    out.w = at;
  }
  return out;
}

// A delimiter at least `size` tall, centred on the axis.
Box delimiter(char32_t cp, double size, const Ctx& ctx, std::size_t pos) {
  if (cp == 0) {
    Box b;
    b.w = 0.12 * ctx.size;  // the null delimiter's space
    return b;
  }
  Box b = stretched(cp, size, true, ctx, pos);
  const double total = b.h + b.d;
  const double want_h = total / 2 + ctx.axis();
  Box c = shifted(std::move(b), b.h - want_h);
  c.single = false;
  return c;
}

double spacing(AtomClass left, AtomClass right, const Ctx& ctx) {
  // TeX's table of spaces between atoms: 0 none, 1 thin, 2 medium, 3 thick; negative: only in
  // display and text styles.
  static constexpr int table[8][8] = {
      //        Ord Op  Bin Rel Open Close Punct Inner
      /*Ord*/   {0, 1, -2, -3, 0, 0, 0, -1},
      /*Op*/    {1, 1, 0, -3, 0, 0, 0, -1},
      /*Bin*/   {-2, -2, 0, 0, -2, 0, 0, -2},
      /*Rel*/   {-3, -3, 0, 0, -3, 0, 0, -3},
      /*Open*/  {0, 0, 0, 0, 0, 0, 0, 0},
      /*Close*/ {0, 1, -2, -3, 0, 0, 0, -1},
      /*Punct*/ {-1, -1, 0, -1, -1, -1, -1, -1},
      /*Inner*/ {-1, 1, -2, -3, -1, 0, -1, -1},
  };
  const int v = table[int(left)][int(right)];
  if (v == 0) return 0;
  if (v < 0 && ctx.small()) return 0;
  const int kind = std::abs(v);
  const double mu = ctx.scale() / 18.0;
  return (kind == 1 ? 3 : kind == 2 ? 4 : 5) * mu;
}

class Layouter {
 public:
  Box list(const NodeList& nodes, const Ctx& ctx) {
    if (ctx.text) return text_list(nodes, ctx);
    std::vector<Item> items;
    items.reserve(nodes.size());
    std::size_t pieces = 0;
    for (const Node& n : nodes) {
      items.push_back(node(n, ctx));
      spend_pieces(pieces += items.back().box.pieces.size());
    }
    // A binary operator with nothing to bind on its left or right is an ordinary atom.
    int prev = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].atom) continue;
      AtomClass& c = items[i].cls;
      if (c == AtomClass::Bin) {
        if (prev < 0) c = AtomClass::Ord;
        else {
          const AtomClass p = items[std::size_t(prev)].cls;
          if (p == AtomClass::Bin || p == AtomClass::Op || p == AtomClass::Rel ||
              p == AtomClass::Open || p == AtomClass::Punct)
            c = AtomClass::Ord;
        }
      }
      if ((c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct) && prev >= 0 &&
          items[std::size_t(prev)].cls == AtomClass::Bin)
        items[std::size_t(prev)].cls = AtomClass::Ord;
      prev = int(i);
    }
    if (prev >= 0 && items[std::size_t(prev)].cls == AtomClass::Bin) items[std::size_t(prev)].cls = AtomClass::Ord;
    Box out;
    prev = -1;
    std::size_t atoms = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      Item& it = items[i];
      if (it.atom) {
        if (prev >= 0) out.w += spacing(items[std::size_t(prev)].cls, it.cls, ctx);
        prev = int(i);
        ++atoms;
      }
      out.place(it.box, out.w, 0);
      out.w += it.box.w;
      out.h = std::max(out.h, it.box.h);
      out.d = std::max(out.d, it.box.d);
    }
    if (items.size() == 1 && atoms == 1) {
      out.italic = items[0].box.italic;
      out.accent = items[0].box.accent;
      out.single = items[0].box.single;
    }
    return out;
  }

 private:
  Item node(const Node& n, const Ctx& ctx) {
    Item it = nucleus(n, ctx);
    if (n.sup || n.sub) it.box = scripts(n, std::move(it.box), ctx, it.cls == AtomClass::Op);
    else if (it.box.single && n.kind == NodeKind::Symbol) it.box.w += it.box.italic;
    return it;
  }

  // The node without its scripts, and the class it spaces as.
  Item nucleus(const Node& n, const Ctx& ctx) {
    Item it;
    it.cls = n.cls;
    // A group set in a changed context spaces as its only atom would, or as an ordinary one.
    auto group_in = [&](const Ctx& c) {
      it.box = list(n.args[0], c);
      it.atom = !n.args[0].empty();
      it.cls = single_class(n.args[0]);
    };
    switch (n.kind) {
      case NodeKind::Symbol: it.box = char_box(n.cp, ctx, n.pos, false); break;
      case NodeKind::Char: it.box = char_box(n.cp, ctx, n.pos, true); break;
      case NodeKind::Group:
        it.box = group(n, ctx);
        it.cls = AtomClass::Ord;
        break;
      case NodeKind::Frac: it.box = frac(n, ctx); it.cls = AtomClass::Inner; break;
      case NodeKind::Sqrt: it.box = sqrt(n, ctx); it.cls = AtomClass::Ord; break;
      case NodeKind::Accent: it.box = accent(n, ctx); it.cls = AtomClass::Ord; break;
      case NodeKind::Line: it.box = line(n, ctx); it.cls = AtomClass::Ord; break;
      case NodeKind::LeftRight: it.box = left_right(n, ctx); it.cls = AtomClass::Inner; break;
      case NodeKind::Middle: {
        const double size = ctx.middle > 0 ? ctx.middle : 0;
        it.box = delimiter(n.cp, size, ctx, n.pos);
        it.cls = AtomClass::Ord;
        break;
      }
      case NodeKind::BigDelim:
        it.box = delimiter(n.cp, n.size * ctx.size, ctx, n.pos);
        break;
      case NodeKind::Array: it.box = array(n, ctx); it.cls = AtomClass::Ord; break;
      case NodeKind::Space:
        // Math units follow the style's size; ems and absolute units do not shrink in scripts.
        it.box.w = n.size * (n.mu ? ctx.scale() : ctx.size);
        it.atom = false;
        break;
      case NodeKind::Style:
      case NodeKind::Sizing:
      case NodeKind::Font:
      case NodeKind::Colour: group_in(changed_context(n, ctx)); break;
      case NodeKind::Text:
        it.box = list(n.args[0], text_context(n, ctx));
        it.box.single = false;
        it.cls = AtomClass::Ord;
        break;
      case NodeKind::Op: it.box = op_nucleus(n, ctx); it.cls = AtomClass::Op; break;
      case NodeKind::Phantom: it.box = phantom(n, ctx); break;
      case NodeKind::Boxed: it.box = boxed(n, ctx); it.cls = AtomClass::Ord; break;
      case NodeKind::Rule: it.box = rule(n, ctx); break;
      case NodeKind::Smash:
        it.box = smash(n, ctx);
        it.cls = single_class(n.args[0]);
        break;
      case NodeKind::Lap: it.box = lap(n, ctx); break;
      case NodeKind::Cancel: it.box = cancel(n, ctx); break;
      case NodeKind::Class: {
        it.box = list(n.args[0], ctx);
        it.box.single = false;
        break;
      }
      case NodeKind::Stack: it.box = stack(n, ctx); it.cls = n.cp ? AtomClass::Rel : single_class(n.args[0]); break;
      case NodeKind::Raise:
        it.box = raised(n, ctx);
        it.cls = AtomClass::Ord;
        break;
      case NodeKind::Choice: {
        const std::size_t i = std::size_t(ctx.style);
        it.box = list(n.args[std::min<std::size_t>(i, 3)], ctx);
        break;
      }
      case NodeKind::Tagged: it.box = tagged(n, ctx); break;
    }
    return it;
  }

  // The context a style, size, font or colour command sets for its group.
  static Ctx changed_context(const Node& n, const Ctx& ctx) {
    Ctx c = ctx;
    switch (n.kind) {
      case NodeKind::Style:
        c.style = n.style;
        c.cramped = false;
        break;
      case NodeKind::Sizing: c.size = n.size; break;
      case NodeKind::Font:
        c.variant = n.variant;
        if (ctx.text) {
          // \bf, \it and their kin inside text change the text font.
          if (n.variant == Variant::Upright) c.family = 0, c.bold = false, c.italic = false;
          if (n.variant == Variant::Bold) c.bold = true;
          if (n.variant == Variant::Italic) c.italic = true;
          if (n.variant == Variant::SansSerif) c.family = 1;
          if (n.variant == Variant::Monospace) c.family = 2;
        }
        break;
      case NodeKind::Colour: c.colour = n.colour; break;
      default: break;
    }
    return c;
  }

  static Ctx text_context(const Node& n, const Ctx& ctx) {
    Ctx c = ctx;
    c.text = true;
    c.variant = Variant::Upright;
    const TextFontChange& f = n.text_font;
    if (f.family != TextFontChange::Keep) c.family = int(f.family);
    if (f.bold >= 0) c.bold = f.bold == 1;
    if (f.italic >= 0) c.italic = f.italic == 2 ? !c.italic : f.italic == 1;
    return c;
  }

  Box group(const Node& n, const Ctx& ctx) {
    Box b;
    if (n.flags == 1) {
      Ctx c = ctx;
      c.text = false;
      c.variant = Variant::Normal;
      b = list(n.args[0], c);
    } else {
      b = list(n.args[0], ctx);
    }
    b.single = false;
    return b;
  }

  Box phantom(const Node& n, const Ctx& ctx) {
    Box b = list(n.args[0], ctx);
    b.pieces.clear();
    if (n.flags == 1) b.h = b.d = 0;
    if (n.flags == 2) b.w = 0;
    b.single = false;
    return b;
  }

  static Box rule(const Node& n, const Ctx& ctx) {
    Box b;
    const double raise = -n.depth;
    // A rule of no width or height takes its room but draws nothing, as in TeX.
    if (n.size > 0 && n.height > 0) b = rect(0, -(raise + n.height), n.size, n.height, ctx.colour);
    b.w = n.size;
    b.h = std::max(0.0, raise + n.height);
    b.d = std::max(0.0, -raise);
    return b;
  }

  Box smash(const Node& n, const Ctx& ctx) {
    Box b = list(n.args[0], ctx);
    if (n.flags & 1) b.h = 0;
    if (n.flags & 2) b.d = 0;
    b.single = false;
    return b;
  }

  Box lap(const Node& n, const Ctx& ctx) {
    Box inner = list(n.args[0], ctx);
    Box b;
    const double dx = n.flags == 0 ? -inner.w : n.flags == 1 ? 0 : -inner.w / 2;
    b.place(inner, dx, 0);
    b.h = inner.h;
    b.d = inner.d;
    return b;
  }

  Box raised(const Node& n, const Ctx& ctx) {
    Box b = list(n.args[0], ctx);
    // \vcenter raises its box's middle to the axis; \raisebox by its length.
    const double dy = n.flags == 1 ? ctx.axis() - (b.h - b.d) / 2 : n.size;
    return shifted(std::move(b), -dy);
  }

  Box tagged(const Node& n, const Ctx& ctx) {
    Box body = list(n.args[0], ctx);
    Ctx tc = ctx;
    tc.style = MathStyle::Text;
    Box tag = list(n.args[1], tc);
    return hpack({std::move(body), Box{.w = kTagGap * ctx.size}, std::move(tag)});
  }

  // Text: runs of characters shaped in the text face, so that they kern and join as the face
  // says; what the face lacks comes from the math font or an installed font.
  Box text_list(const NodeList& nodes, const Ctx& ctx) {
    Box out;
    std::size_t pieces = 0;
    auto add = [&](const Box& b) {
      out.place(b, out.w, 0);
      out.w += b.w;
      out.h = std::max(out.h, b.h);
      out.d = std::max(out.d, b.d);
      spend_pieces(pieces += b.pieces.size());
    };
    const Face& face = text_face(ctx.family, ctx.bold, ctx.italic);
    std::u32string run;
    for (std::size_t i = 0; i < nodes.size();) {
      const Node& n = nodes[i];
      if (n.kind != NodeKind::Char || n.sup || n.sub || !face.glyph(n.cp)) {
        add(node(n, ctx).box);
        ++i;
        continue;
      }
      run.clear();
      for (; i < nodes.size() && nodes[i].kind == NodeKind::Char && !nodes[i].sup && !nodes[i].sub &&
             face.glyph(nodes[i].cp);
           ++i)
        run.push_back(nodes[i].cp);
      add(shaped_run(face, run, ctx));
    }
    return out;
  }

  static Box shaped_run(const Face& face, std::u32string_view run, const Ctx& ctx) {
    const double s = ctx.scale();
    Box b;
    for (const ShapedGlyph& g : face.shape(run, ctx.family != 2)) {
      const GlyphMetrics m = face.metrics(g.glyph);
      Piece p;
      p.kind = Piece::Glyph;
      p.face = &face;
      p.glyph = g.glyph;
      p.scale = s;
      p.x = b.w + g.x_offset * s;
      p.y = -g.y_offset * s;
      p.colour = ctx.colour;
      b.pieces.push_back(p);
      b.h = std::max(b.h, m.height * s + g.y_offset * s);
      b.d = std::max(b.d, m.depth * s - g.y_offset * s);
      b.w += g.advance * s;
    }
    return b;
  }

  static AtomClass single_class(const NodeList& l) {
    if (l.size() == 1) return l[0].kind == NodeKind::Frac ? AtomClass::Inner : l[0].cls;
    return AtomClass::Ord;
  }

  Box op_nucleus(const Node& n, const Ctx& ctx) {
    const MathFont& mf = MathFont::get();
    if (n.cp) {
      std::uint32_t g = math_glyph(n.cp, n.pos);
      Box b;
      if (ctx.display() && n.stretchy) {
        const double min_h = mf.constant(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT) * ctx.size;
        std::uint32_t pick = g;
        for (const auto& [v, adv] : mf.variants(g, true)) {
          pick = v;
          if (adv * ctx.size >= min_h) break;
        }
        b = glyph_box(mf, pick, ctx.size, ctx.colour);
        b.italic = mf.italic_correction(pick) * ctx.size;
      } else {
        const std::uint32_t s = mf.script_glyph(g, ctx.level());
        b = glyph_box(mf, s, ctx.scale(), ctx.colour);
        b.italic = mf.italic_correction(s) * ctx.scale();
      }
      // Big operators sit centred on the axis.
      const double italic = b.italic;
      const double want_h = (b.h + b.d) / 2 + ctx.axis();
      Box c = shifted(std::move(b), b.h - want_h);
      c.italic = italic;
      c.single = true;
      return c;
    }
    if (!n.args.empty()) {
      Box b = list(n.args[0], ctx);
      b.single = false;
      b.italic = 0;
      return b;
    }
    // A named operator: upright letters, a thin space where the name has one.
    Ctx c = ctx;
    c.variant = Variant::Upright;
    std::vector<Box> parts;
    for (char ch : n.text) {
      if (ch == ' ') {
        Box sp;
        sp.w = 3.0 / 18 * ctx.scale();
        parts.push_back(sp);
        continue;
      }
      parts.push_back(char_box(char32_t(ch), c, n.pos, true));
    }
    Box b = hpack(std::move(parts));
    return b;
  }

  bool limits_of(const Node& n, const Ctx& ctx) const {
    if (n.kind == NodeKind::Accent && (n.cp == 0x23DE || n.cp == 0x23DF || n.cp == 0x23B4 || n.cp == 0x23B5))
      return true;
    if (n.kind != NodeKind::Op) return false;
    if (n.limits == 1) return true;
    if (n.limits == 0) return false;
    return n.wide && ctx.display();
  }

  // Rule 18 of TeX with the font's script constants; limits above and below for operators.
  Box scripts(const Node& n, Box nucleus, const Ctx& ctx, bool is_op) {
    Box sup, sub;
    const bool has_sup = n.sup.has_value(), has_sub = n.sub.has_value();
    if (has_sup) sup = list(*n.sup, ctx.sup());
    if (has_sub) sub = list(*n.sub, ctx.sub());
    if (limits_of(n, ctx)) return limits(std::move(nucleus), has_sup ? &sup : nullptr, has_sub ? &sub : nullptr, ctx);
    // An operator is a box to TeX, so its scripts drop with it as from any box.
    const bool single = nucleus.single && !is_op;
    double u = 0, v = 0;
    if (!single) {
      u = nucleus.h - ctx.sup().k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX);
      v = nucleus.d + ctx.sub().k(HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN);
    }
    const double space_after = ctx.k(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT);
    Box out;
    out.place(nucleus, 0, 0);
    out.w = nucleus.w;
    out.h = nucleus.h;
    out.d = nucleus.d;
    const double italic = nucleus.italic;
    double sup_x = nucleus.w + (single ? italic : 0);
    double sub_x = nucleus.w;
    if (is_op && nucleus.single) {
      sup_x = nucleus.w;
      sub_x = nucleus.w - italic;
    }
    if (has_sup) {
      const double shift = ctx.cramped ? ctx.k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED)
                                       : ctx.k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP);
      u = std::max({u, shift, sup.d + ctx.k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN)});
    }
    if (has_sub) {
      v = std::max({v, ctx.k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN),
                    sub.h - ctx.k(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX)});
    }
    if (has_sup && has_sub) {
      const double gap = (u - sup.d) - (sub.h - v);
      const double min_gap = ctx.k(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN);
      if (gap < min_gap) {
        v += min_gap - gap;
        const double limit = ctx.k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT);
        const double psi = limit - (u - sup.d);
        if (psi > 0) {
          u += psi;
          v -= psi;
        }
      }
    }
    double right = nucleus.w;
    if (has_sup) {
      out.place(sup, sup_x, -u);
      out.h = std::max(out.h, u + sup.h);
      out.d = std::max(out.d, sup.d - u);
      right = std::max(right, sup_x + sup.w);
    }
    if (has_sub) {
      out.place(sub, sub_x, v);
      out.d = std::max(out.d, v + sub.d);
      out.h = std::max(out.h, sub.h - v);
      right = std::max(right, sub_x + sub.w);
    }
    out.w = right + space_after;
    out.single = false;
    return out;
  }

  Box limits(Box base, const Box* sup, const Box* sub, const Ctx& ctx) {
    const double italic = base.italic;
    double w = base.w;
    if (sup) w = std::max(w, sup->w);
    if (sub) w = std::max(w, sub->w);
    Box out;
    out.w = w;
    out.place(base, (w - base.w) / 2, 0);
    out.h = base.h;
    out.d = base.d;
    if (sup) {
      const double gap = std::max(ctx.k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN),
                                  ctx.k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN) - sup->d);
      const double y = -(base.h + gap + sup->d);
      out.place(*sup, (w - sup->w) / 2 + italic / 2, y);
      out.h = base.h + gap + sup->d + sup->h;
    }
    if (sub) {
      const double gap = std::max(ctx.k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN),
                                  ctx.k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN) - sub->h);
      const double y = base.d + gap + sub->h;
      out.place(*sub, (w - sub->w) / 2 - italic / 2, y);
      out.d = base.d + gap + sub->h + sub->d;
    }
    return out;
  }

  // Rule 15: numerator and denominator around the fraction bar on the axis.
  Box frac(const Node& n, const Ctx& ctx) {
    const bool cfrac = n.flags == 1;
    Ctx nc = cfrac ? ctx : ctx.num();
    Ctx dc = cfrac ? ctx.crampedc() : ctx.den();
    if (cfrac) nc.style = dc.style = MathStyle::Display;
    Box num = list(n.args[0], nc);
    Box den = list(n.args[1], dc);
    if (cfrac) {
      num.h = std::max(num.h, 0.85 * ctx.size);
      den.d = std::max(den.d, 0.35 * ctx.size);
    }
    const double theta = n.thickness < 0 ? ctx.rule * ctx.size : n.thickness * ctx.size;
    const bool display = ctx.display();
    const double axis = ctx.axis();
    double u, v;
    if (theta > 0) {
      u = display ? ctx.k(HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP)
                  : ctx.k(HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP);
      v = display ? ctx.k(HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN)
                  : ctx.k(HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN);
      const double num_gap = display ? ctx.k(HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN)
                                     : ctx.k(HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN);
      const double den_gap = display ? ctx.k(HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN)
                                     : ctx.k(HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN);
      u = std::max(u, num.d + axis + theta / 2 + num_gap);
      v = std::max(v, den.h - axis + theta / 2 + den_gap);
    } else {
      u = display ? ctx.k(HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP)
                  : ctx.k(HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP);
      v = display ? ctx.k(HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN)
                  : ctx.k(HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN);
      const double min_gap = display ? ctx.k(HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN)
                                     : ctx.k(HB_OT_MATH_CONSTANT_STACK_GAP_MIN);
      const double gap = (u - num.d) - (den.h - v);
      if (gap < min_gap) {
        u += (min_gap - gap) / 2;
        v += (min_gap - gap) / 2;
      }
    }
    const double pad = 0.12 * ctx.scale();  // the null delimiter space on each side
    const double w = std::max(num.w, den.w);
    Box out;
    out.w = w + 2 * pad;
    double nx = (w - num.w) / 2, dx = (w - den.w) / 2;
    if (cfrac && n.text == "l") nx = 0;
    if (cfrac && n.text == "r") nx = w - num.w;
    out.place(num, pad + nx, -u);
    out.place(den, pad + dx, v);
    if (theta > 0) out.place(rect(pad, -(axis + theta / 2), w, theta, ctx.colour), 0, 0);
    out.h = std::max(u + num.h, axis + theta / 2);
    out.d = std::max(v + den.d, theta / 2 - axis);
    if (n.left || n.right) {
      const double size = (display ? 2.39 : 1.01) * ctx.scale();
      Box l = delimiter(n.left, size, ctx, n.pos);
      Box r = delimiter(n.right, size, ctx, n.pos);
      out.w -= 2 * pad;
      Box inner;
      inner.place(out, -pad, 0);
      inner.w = out.w;
      inner.h = out.h;
      inner.d = out.d;
      return hpack({std::move(l), std::move(inner), std::move(r)});
    }
    return out;
  }

  Box sqrt(const Node& n, const Ctx& ctx) {
    const MathFont& mf = MathFont::get();
    Box body = list(n.args[0], ctx.crampedc());
    const double theta = ctx.k(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS);
    double gap = ctx.display() ? ctx.k(HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP)
                               : ctx.k(HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP);
    const double extra = ctx.k(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER);
    const double need = body.h + body.d + gap + theta;
    Ctx gc = ctx;
    gc.size = ctx.scale();
    Box sign = stretched(0x221A, need, true, gc, n.pos);
    const double sign_total = sign.h + sign.d;
    // Any excess of the chosen sign over what is needed goes into the gap, split evenly.
    if (sign_total - theta > body.h + body.d + gap) gap += (sign_total - theta - (body.h + body.d + gap)) / 2;
    const double top = body.h + gap + theta;  // the rule's top above the baseline
    // Put the sign's top at the rule's top.
    Box placed_sign = shifted(std::move(sign), -(top - sign.h));
    Box out;
    double x = 0;
    Box degree;
    const bool has_degree = n.args.size() > 1;
    if (has_degree) {
      Ctx dc = ctx;
      dc.style = MathStyle::ScriptScript;
      dc.cramped = false;
      degree = list(n.args[1], dc);
      const double before = ctx.k(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE);
      const double after = ctx.k(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE);
      const double raise_pct = mf.constant(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0;
      const double sign_bottom = placed_sign.d;
      const double raise = raise_pct * (placed_sign.h + placed_sign.d) - sign_bottom;
      out.place(degree, before, -(raise + degree.d));
      out.h = std::max(out.h, raise + degree.d + degree.h);
      x = std::max(0.0, before + degree.w + after);
    }
    out.place(placed_sign, x, 0);
    x += placed_sign.w;
    out.place(rect(x, -top, body.w, theta, ctx.colour), 0, 0);
    out.place(body, x, 0);
    out.w = x + body.w;
    out.h = std::max(out.h, top + extra);
    out.d = std::max({out.d, body.d, placed_sign.d});
    return out;
  }

  static bool combining(char32_t cp) { return (cp >= 0x300 && cp < 0x370) || cp == 0x20D7 || cp == 0x20E9; }

  // A square bracket over or under a width, of rules: the bar and an end tick at each side.
  static Box square_bracket(double w, double t, double tick, bool under, std::uint32_t colour) {
    Box b;
    b.w = w;
    if (under) {
      b.d = tick;
      b.place(rect(0, tick - t, w, t, colour), 0, 0);
      b.place(rect(0, 0, t, tick, colour), 0, 0);
      b.place(rect(w - t, 0, t, tick, colour), 0, 0);
    } else {
      b.h = tick;
      b.place(rect(0, -tick, w, t, colour), 0, 0);
      b.place(rect(0, -tick, t, tick, colour), 0, 0);
      b.place(rect(w - t, -tick, t, tick, colour), 0, 0);
    }
    return b;
  }

  Box accent(const Node& n, const Ctx& ctx) {
    const MathFont& mf = MathFont::get();
    // Marks above cramp their base, as TeX's accents do; those below (\underbrace, \utilde) leave
    // it in the style it stands in.
    Box base = list(n.args[0], n.under ? ctx : ctx.crampedc());
    const std::uint32_t colour = ctx.colour;
    const bool segment = n.cp == 0x20E9;  // \overlinesegment, \underlinesegment
    const bool bracket = n.text == "overbracket" || n.text == "underbracket";
    if (n.under || !combining(n.cp) || segment) {
      // Arrows, braces and marks below: a stretched glyph stacked over or under the base.
      Box mark;
      if (bracket) {
        const double t = n.thickness >= 0 ? n.thickness * ctx.size : ctx.rule * ctx.size;
        const double tick = n.height > 0 ? n.height * ctx.size : 0.3 * ctx.scale();
        mark = square_bracket(base.w, t, std::max(tick, t), n.under, colour);
      } else if (segment) {
        mark = stretched(n.under ? 0x23B5 : 0x23B4, base.w, false, ctx, n.pos);
      } else {
        mark = combining(n.cp) && !n.wide ? glyph_box(mf, math_glyph(n.cp, n.pos), ctx.scale(), colour)
                                          : stretched(n.cp, base.w, false, ctx, n.pos);
      }
      const double gap = n.cp == 0x23DE || n.cp == 0x23DF ? 0.1 * ctx.scale() : 0.08 * ctx.scale();
      const double w = std::max(base.w, mark.w);
      Box out;
      out.w = w;
      out.place(base, (w - base.w) / 2, 0);
      double mark_x = (w - mark.w) / 2;
      if (combining(n.cp) && !segment) {
        // A combining mark draws left of its origin; centre its ink.
        mark_x = w / 2;
      }
      if (n.under) {
        const double y = base.d + gap + mark.h;
        out.place(mark, mark_x, y);
        out.h = base.h;
        out.d = y + mark.d;
      } else {
        const double y = -(base.h + gap + mark.d);
        out.place(mark, mark_x, y);
        out.h = base.h + gap + mark.d + mark.h;
        out.d = base.d;
      }
      return out;
    }
    std::uint32_t g = math_glyph(n.cp, n.pos);
    if (n.wide) {
      for (const auto& [v, adv] : mf.variants(g, false)) {
        g = v;
        if (adv * ctx.scale() >= base.w * 0.95) break;
      }
    } else if (ctx.level() > 0) {
      g = mf.script_glyph(g, ctx.level());
    }
    Box mark = glyph_box(mf, g, ctx.scale(), colour);
    const double base_attach = base.single && base.accent ? *base.accent : base.w / 2;
    const auto own = mf.top_accent(g);
    const double mark_attach = own ? *own * ctx.scale() : mark.w / 2;
    const double lift = std::max(0.0, base.h - ctx.k(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT));
    Box out;
    out.place(base, 0, 0);
    out.place(mark, base_attach - mark_attach, -lift);
    out.w = base.w;
    out.h = std::max(base.h, lift + mark.h);
    out.d = base.d;
    out.italic = base.italic;
    out.single = base.single;
    return out;
  }

  Box line(const Node& n, const Ctx& ctx) {
    Box base = list(n.args[0], n.under ? ctx : ctx.crampedc());
    const double theta = ctx.rule * ctx.size;
    Box out;
    out.place(base, 0, 0);
    out.w = base.w;
    if (n.under) {
      const double gap = ctx.k(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP);
      const double extra = ctx.k(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER);
      out.place(rect(0, base.d + gap, base.w, theta, ctx.colour), 0, 0);
      out.h = base.h;
      out.d = base.d + gap + theta + extra;
    } else {
      const double gap = ctx.k(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP);
      const double extra = ctx.k(HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER);
      out.place(rect(0, -(base.h + gap + theta), base.w, theta, ctx.colour), 0, 0);
      out.h = base.h + gap + theta + extra;
      out.d = base.d;
    }
    return out;
  }

  Box left_right(const Node& n, const Ctx& ctx) {
    Box inner = list(n.args[0], ctx);
    const double axis = ctx.axis();
    const double delta = std::max(inner.h - axis, inner.d + axis);
    const double size = std::max(2 * delta * 0.901, 2 * delta - 0.5 * ctx.size);
    if (has_middle(n.args[0])) {
      Ctx c = ctx;
      c.middle = size;
      inner = list(n.args[0], c);
    }
    Box l = delimiter(n.left, size, ctx, n.pos);
    Box r = delimiter(n.right, size, ctx, n.pos);
    // Spacing around the inner list: it is an Inner atom, the delimiters open and close it.
    return hpack({std::move(l), std::move(inner), std::move(r)});
  }

  // A \middle anywhere inside the pair, but not inside an inner pair, which grows its own.
  static bool has_middle(const NodeList& l) {
    for (const auto& n : l) {
      if (n.kind == NodeKind::Middle) return true;
      if (n.kind == NodeKind::LeftRight) continue;
      for (const auto& a : n.args)
        if (has_middle(a)) return true;
    }
    return false;
  }

  Box array(const Node& n, const Ctx& ctx) {
    Ctx cc = ctx;
    cc.style = n.style_set              ? n.style
               : n.text == "substack" ? (ctx.small() ? MathStyle::ScriptScript : MathStyle::Script)
               : n.text == "lines"    ? ctx.style  // the formula's own lines keep its style
                                      : MathStyle::Text;
    cc.cramped = false;
    const double s = cc.scale();
    std::size_t cols = 0;
    for (const auto& r : n.rows) cols = std::max(cols, r.size());
    std::vector<std::vector<Box>> cells(n.rows.size());
    std::vector<double> widths(cols, 0), heights(n.rows.size(), 0), depths(n.rows.size(), 0);
    // The tallest cell of each row above and below its baseline, struts left out.
    std::vector<double> cell_h(n.rows.size(), 0), cell_d(n.rows.size(), 0);
    const double stretch = n.flags == 2 ? 1.2 : 1.0;
    const bool sub = n.text == "substack";
    std::size_t pieces = 0;
    for (std::size_t i = 0; i < n.rows.size(); ++i) {
      for (std::size_t j = 0; j < n.rows[i].size(); ++j) {
        Box b = list(n.rows[i][j], cc);
        spend_pieces(pieces += b.pieces.size());
        widths[j] = std::max(widths[j], b.w);
        cell_h[i] = std::max(cell_h[i], b.h);
        cell_d[i] = std::max(cell_d[i], b.d);
        cells[i].push_back(std::move(b));
      }
      heights[i] = std::max(cell_h[i], sub ? 0 : 0.85 * s * stretch);
      depths[i] = std::max(cell_d[i], sub ? 0 : 0.35 * s * stretch);
    }
    const double lineskip = sub ? 0 : kLineSkip * s;
    const double col_sep = n.col_sep * ctx.scale();
    const bool outer_pad = n.flags == 0 && !sub;
    std::vector<double> xs(cols, 0);
    double x = outer_pad ? col_sep / 2 : 0;
    const double rule = ctx.rule * ctx.size;
    const double double_sep = kDoubleRuleSep * ctx.size;
    struct RuleAt {
      double at;
      bool dashed;
    };
    std::vector<RuleAt> vrule_x;
    auto rules_at = [&](std::size_t j, double start, double step) {
      if (j >= n.vrules.size()) return;
      for (std::size_t k = 0; k < n.vrules[j].size(); ++k)
        vrule_x.push_back({start + step * double(k) * (rule + double_sep), n.vrules[j][k] == ':'});
    };
    for (std::size_t j = 0; j < cols; ++j) {
      rules_at(j, x - (outer_pad || j > 0 ? col_sep / 2 : 0), 1);
      xs[j] = x;
      x += widths[j];
      if (j + 1 < cols) x += n.align_pairs ? (j % 2 == 0 ? 0 : col_sep) : col_sep;
    }
    x += outer_pad ? col_sep / 2 : 0;
    rules_at(cols, x, -1);
    // Tags stand in a column of their own at the right, flush with its right edge.
    std::vector<Box> tags(n.rows.size());
    double tag_w = 0;
    Ctx tc = ctx;
    tc.style = MathStyle::Text;
    for (std::size_t i = 0; i < n.tags.size() && i < n.rows.size(); ++i) {
      if (n.tags[i].empty()) continue;
      tags[i] = list(n.tags[i], tc);
      tag_w = std::max(tag_w, tags[i].w);
    }
    const double content_w = x;
    Box out;
    out.w = tag_w > 0 ? content_w + kTagGap * ctx.size + tag_w : content_w;
    double y = 0;  // top of the current row, downwards from the array's top
    std::vector<RuleAt> rule_y;
    auto hrules_at = [&](std::size_t i, double start, double step) {
      if (i >= n.hrules.size()) return;
      for (std::size_t k = 0; k < n.hrules[i].size(); ++k)
        rule_y.push_back({start + step * double(k) * (rule + double_sep), n.hrules[i][k] == ':'});
    };
    for (std::size_t i = 0; i < n.rows.size(); ++i) {
      hrules_at(i, y, 1);
      const double base = y + heights[i];
      for (std::size_t j = 0; j < cells[i].size(); ++j) {
        const Box& b = cells[i][j];
        char a = n.align.empty() ? 'c' : n.align[std::min(j, n.align.size() - 1)];
        if (n.flags == 1) a = n.align[0];
        const double cx = a == 'l' ? xs[j] : a == 'r' ? xs[j] + widths[j] - b.w : xs[j] + (widths[j] - b.w) / 2;
        out.place(b, cx, base);
      }
      if (!tags[i].pieces.empty() || tags[i].w > 0) out.place(tags[i], out.w - tags[i].w, base);
      y = base + depths[i];
      if (i + 1 < n.rows.size()) {
        const double extra = n.row_extra * s;
        const double asked = i < n.row_gaps.size() ? n.row_gaps[i] * ctx.size : 0;
        y += extra + asked;
        // Rows whose cells outgrow the struts keep the row gap between those cells, and at least
        // the line skip, so tall cells never meet the next row's.
        const double next_base = base + cell_d[i] + std::max(lineskip, extra) + asked + cell_h[i + 1];
        y = std::max(y, next_base - heights[i + 1]);
      }
    }
    hrules_at(n.rows.size(), y, -1);
    // A dashed rule starts and ends with a dash, its gaps evened out over the length.
    const double dash = kDash * ctx.size, gap = kDashGap * ctx.size;
    auto dashes = [&](double length, auto&& draw) {
      const double count = std::max(1.0, std::round((length + gap) / (dash + gap)));
      spend_pieces(pieces += std::size_t(std::min(count, double(kPieceBudget) + 1)));
      const int n = int(count);
      const double d = std::min(dash, length);
      const double step = n > 1 ? (length - d) / (n - 1) : 0;
      for (int k = 0; k < n; ++k) draw(k * step, d);
    };
    for (const RuleAt& r : rule_y) {
      if (!r.dashed) out.place(rect(0, r.at - rule / 2, content_w, rule, ctx.colour), 0, 0);
      else dashes(content_w, [&](double at, double d) { out.place(rect(at, r.at - rule / 2, d, rule, ctx.colour), 0, 0); });
    }
    for (const RuleAt& r : vrule_x) {
      if (!r.dashed) out.place(rect(r.at - rule / 2, 0, rule, y, ctx.colour), 0, 0);
      else dashes(y, [&](double at, double d) { out.place(rect(r.at - rule / 2, at, rule, d, ctx.colour), 0, 0); });
    }
    // Centre the whole on the axis.
    const double total = y;
    const double top = total / 2 + ctx.axis();
    Box res;
    res.place(out, 0, -top);
    res.w = out.w;
    res.h = top;
    res.d = total - top;
    if (n.rows.size() == 1 && sub) {
      res = Box();
      res.place(cells[0][0], 0, 0);
      res.w = cells[0][0].w;
      res.h = cells[0][0].h;
      res.d = cells[0][0].d;
    }
    return res;
  }

  Box boxed(const Node& n, const Ctx& ctx) {
    Box inner = list(n.args[0], ctx);
    const double rule = ctx.rule * ctx.size;
    if (n.flags == 2 || n.flags == 3) {
      // Actuarial angle: a roof over the content and a wall on its right; the phase: a floor
      // with a slant at its left.
      const double pad = 0.1 * ctx.scale();
      Box out;
      if (n.flags == 2) {
        out.place(inner, pad, 0);
        out.w = inner.w + 2 * pad + rule;
        out.h = inner.h + pad + rule;
        out.d = inner.d;
        out.place(rect(0, -out.h, out.w, rule, ctx.colour), 0, 0);
        out.place(rect(out.w - rule, -out.h, rule, out.h + out.d, ctx.colour), 0, 0);
      } else {
        const double slant = (inner.h + inner.d) * 0.5;
        out.place(inner, slant + pad, 0);
        out.w = inner.w + slant + 2 * pad;
        out.h = inner.h;
        out.d = inner.d + pad + rule;
        out.place(rect(0, out.d - rule, out.w, rule, ctx.colour), 0, 0);
        add_line(out, 0, out.d - rule / 2, slant, -out.h, rule, ctx.colour);
      }
      return out;
    }
    const double pad = 0.3 * ctx.scale();
    Box out;
    out.w = inner.w + 2 * pad;
    out.h = inner.h + pad;
    out.d = inner.d + pad;
    if (n.background) out.place(rect(0, -out.h, out.w, out.h + out.d, n.background), 0, 0);
    out.place(inner, pad, 0);
    if (n.flags == 1) {
      const std::uint32_t fc = n.frame_colour ? n.frame_colour : ctx.colour;
      out.place(rect(0, -out.h, out.w, rule, fc), 0, 0);
      out.place(rect(0, out.d - rule, out.w, rule, fc), 0, 0);
      out.place(rect(0, -out.h, rule, out.h + out.d, fc), 0, 0);
      out.place(rect(out.w - rule, -out.h, rule, out.h + out.d, fc), 0, 0);
    }
    return out;
  }

  Box cancel(const Node& n, const Ctx& ctx) {
    Box inner = list(n.args[0], ctx);
    Box out;
    out.place(inner, 0, 0);
    out.w = inner.w;
    out.h = inner.h;
    out.d = inner.d;
    const double rule = ctx.rule * ctx.size;
    const double pad = 0.1 * ctx.scale();
    if (n.flags == 4) {
      // \not: a slash over the following relation, centred on it.
      const MathFont& mf = MathFont::get();
      Box slash = glyph_box(mf, math_glyph('/', n.pos), ctx.scale(), ctx.colour);
      const double want_h = (slash.h + slash.d) / 2 + ctx.axis();
      Box s = shifted(std::move(slash), slash.h - want_h);
      out.place(s, (inner.w - s.w) / 2, 0);
      out.h = std::max(out.h, s.h);
      out.d = std::max(out.d, s.d);
      return out;
    }
    const double top = -(inner.h + pad), bottom = inner.d + pad;
    if (n.flags == 0 || n.flags == 2) add_line(out, 0, bottom, inner.w, top, rule, ctx.colour);
    if (n.flags == 1 || n.flags == 2) add_line(out, 0, top, inner.w, bottom, rule, ctx.colour);
    if (n.flags == 3) out.place(rect(0, -ctx.axis() - rule / 2, inner.w, rule, ctx.colour), 0, 0);
    out.h = std::max(out.h, inner.h + pad);
    out.d = std::max(out.d, inner.d + pad);
    return out;
  }

  // A box moved up or down so that its middle sits on the axis.
  static Box on_axis(Box b, const Ctx& ctx) {
    const double dy = (b.h - b.d) / 2 - ctx.axis();
    return shifted(std::move(b), dy);
  }

  // A vertical arrow of a commutative diagram with its labels left and right, the arrow in the
  // middle of the box so that it lines up with the objects above and below it.
  Box vertical_arrow(const Node& n, const Ctx& ctx) {
    Box left = list(n.args[1], ctx.sup());
    Box right = list(n.args[2], ctx.sup());
    const double length = std::max({kCdArrowLength * ctx.scale(), left.h + left.d, right.h + right.d});
    Box arrow = delimiter(n.cp, length, ctx, n.pos);
    const double side = std::max(left.w, right.w);
    const double gap = side > 0 ? 0.2 * ctx.scale() : 0;
    Box out;
    if (!n.args[1].empty()) out.place(on_axis(left, ctx), side - left.w, 0);
    out.place(arrow, side + gap, 0);
    if (!n.args[2].empty()) out.place(on_axis(right, ctx), side + 2 * gap + arrow.w, 0);
    out.w = 2 * side + 2 * gap + arrow.w;
    out.h = std::max(arrow.h, ctx.axis() + std::max(left.h + left.d, right.h + right.d) / 2);
    out.d = std::max(arrow.d, std::max(left.h + left.d, right.h + right.d) / 2 - ctx.axis());
    return out;
  }

  // \overset, \underset and the extensible arrows with text over and under them.
  Box stack(const Node& n, const Ctx& ctx) {
    if (n.flags == 1) return vertical_arrow(n, ctx);
    Box over = list(n.args[1], ctx.sup());
    Box under = list(n.args[2], ctx.sub());
    const bool has_over = !n.args[1].empty(), has_under = !n.args[2].empty();
    Box base;
    if (n.cp) {
      const double pad = 0.5 * ctx.scale();
      const double min_w = (n.size > 0 ? n.size : 1.0) * ctx.scale();
      const double w = std::max(std::max({over.w, under.w}) + 2 * pad, min_w);
      base = stretched(n.cp, w, false, ctx, n.pos);
      if (n.cp == '=') {
        // An equals sign grown to length: two rules.
        const MathFont& mf = MathFont::get();
        Box eq = glyph_box(mf, math_glyph('=', n.pos), ctx.scale(), ctx.colour);
        const double width = w;
        base = Box();
        base.w = width;
        base.h = eq.h;
        base.d = eq.d;
        const double t = ctx.rule * ctx.size * 1.1;
        const double axis = ctx.axis();
        const double gap = (eq.h - eq.d) / 2 + t;
        (void)gap;
        base.place(rect(0, -(axis + 0.1 * ctx.scale()) - t / 2, width, t, ctx.colour), 0, 0);
        base.place(rect(0, -(axis - 0.1 * ctx.scale()) - t / 2, width, t, ctx.colour), 0, 0);
      }
      // Shift the arrow so its middle sits on the axis.
      const double want_h = (base.h + base.d) / 2 + ctx.axis();
      base = shifted(std::move(base), base.h - want_h);
      base.single = false;
      base.italic = 0;
      Box out;
      const double width = base.w;
      out.w = width;
      out.place(base, 0, 0);
      out.h = base.h;
      out.d = base.d;
      const double gap = ctx.k(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN);
      if (has_over) {
        const double y = -(base.h + gap + over.d);
        out.place(over, (width - over.w) / 2, y);
        out.h = base.h + gap + over.d + over.h;
      }
      if (has_under) {
        const double gb = ctx.k(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN);
        const double y = base.d + gb + under.h;
        out.place(under, (width - under.w) / 2, y);
        out.d = base.d + gb + under.h + under.d;
      }
      return out;
    }
    base = list(n.args[0], ctx);
    base.italic = 0;
    return limits(std::move(base), has_over ? &over : nullptr, has_under ? &under : nullptr, ctx);
  }
};

}  // namespace

Outcome<Box> lay_out(const NodeList& formula, const LayoutOptions& options) {
  try {
    Ctx ctx;
    ctx.style = options.display ? MathStyle::Display : MathStyle::Text;
    ctx.colour = options.colour;
    ctx.rule = options.rule;
    ctx.warnings = options.warnings;
    Layouter l;
    return l.list(formula, ctx);
  } catch (const LayoutError& e) {
    return tl::unexpected(Failure{e.message, e.pos});
  } catch (const std::bad_alloc&) {
    return tl::unexpected(out_of_memory());
  } catch (const std::length_error&) {
    return tl::unexpected(out_of_memory());
  }
}

}  // namespace orv_texmath
