#include <orv_gui/scene/damage.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

namespace orv_gui {

void Damage::add_rows(float top, float bottom) {
  if (all_) return;
  if (!(top < bottom)) {
    // Rows that are not numbers cannot be placed: all of them.
    if (std::isnan(top) || std::isnan(bottom)) all_ = true, rows_.clear();
    return;
  }
  auto at = std::lower_bound(rows_.begin(), rows_.end(), std::pair{top, bottom});
  at = rows_.insert(at, {top, bottom});
  // Merge with the neighbours it meets (touching rows join too).
  if (at != rows_.begin() && std::prev(at)->second >= at->first) {
    auto before = std::prev(at);
    before->second = std::max(before->second, at->second);
    at = std::prev(rows_.erase(at));
  }
  auto next = std::next(at);
  while (next != rows_.end() && next->first <= at->second) {
    at->second = std::max(at->second, next->second);
    next = rows_.erase(next);
  }
}

void Damage::add(const Damage& other) {
  if (all_) return;
  if (other.all_) {
    *this = other;
    return;
  }
  for (const auto& [t, b] : other.rows_) add_rows(t, b);
}

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

std::pair<float, float> clip_rows(const PaintItem& it, float top, float bottom) {
  if (it.opacity <= 0) return {0, 0};
  if (it.clip) {
    if (it.clip->size.width <= 0 || it.clip->size.height <= 0) return {0, 0};
    top = std::max(top, it.clip->top());
    bottom = std::min(bottom, it.clip->bottom());
  }
  if (std::isnan(top) || std::isnan(bottom)) return {-kInf, kInf};
  return {top, bottom};
}

// Each word folded in by one 64x64->128-bit multiply whose halves are xored: the high half brings
// every input bit down to the low output bits, at one multiply a word.
struct Hasher {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  void word(uint64_t v) {
    __extension__ using U128 = unsigned __int128;
    const U128 m = static_cast<U128>(h ^ v) * 0xbf58476d1ce4e5b9ull;
    h = static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
  }
  void f(float v) { word(std::bit_cast<uint32_t>(v)); }
  void point(Point p) { f(p.x), f(p.y); }
  void bounds(const Bounds& b) { point(b.origin), f(b.size.width), f(b.size.height); }
  void color(const Hsla& c) { f(c.h), f(c.s), f(c.l), f(c.a); }
  void color(const std::optional<Hsla>& c) {
    word(c.has_value());
    if (c) color(*c);
  }
  void corners(const Corners<float>& c) { f(c.top_left), f(c.top_right), f(c.bottom_right), f(c.bottom_left); }
  void edges(const Edges<float>& e) { f(e.top), f(e.right), f(e.bottom), f(e.left); }
  void bytes(std::string_view s) {
    word(s.size());
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t v = 0;
      for (int j = 0; j < 8; ++j) v |= uint64_t(uint8_t(s[i + j])) << (8 * j);
      word(v);
    }
    uint64_t v = 0;
    for (int j = 0; i < s.size(); ++i, ++j) v |= uint64_t(uint8_t(s[i])) << (8 * j);
    word(v);
  }
};

// Everything the text painter reads of the line's bytes [start, end): the glyphs of that range
// where they land, the text and font the fallback draws, the spans and decorations.
void hash_text(Hasher& h, const TextLinePrim& t) {
  h.word(t.line != nullptr);
  if (!t.line) return;
  const ShapedLine& line = *t.line;
  uint32_t start = t.start, end = std::min<uint32_t>(t.end, static_cast<uint32_t>(line.text.size()));
  h.word(start), h.word(end);
  if (start >= end) return;
  const float x_start = line.x_of(start);
  auto x_at = [&](uint32_t b) { return t.origin.x + (line.x_of(b) - t.x0); };
  h.f(x_at(start)), h.f(x_at(end)), h.f(t.origin.y), h.f(t.baseline), h.f(t.line_height);
  h.f(line.size), h.f(line.ascent), h.f(line.descent);
  h.bytes(std::string_view(line.text).substr(start, end - start));
  h.bytes(t.font.family);
  h.word(t.font.weight), h.word(t.font.italic);
  // The painter falls back to drawing the text when a run's face is unknown to it.
  h.word(max_face_of(line));
  for (const GlyphRun& run : runs_meeting(line, start, end)) {
    if (!run_meets(line, run, start, end)) continue;
    h.word(run.face);
    const bool rising = run.ordered && run.glyphs.front().byte <= run.glyphs.back().byte;
    auto first = run.glyphs.begin();
    if (rising)
      first = std::partition_point(run.glyphs.begin(), run.glyphs.end(), [&](const Glyph& g) { return g.byte < start; });
    for (auto g = first; g != run.glyphs.end(); ++g) {
      if (rising && g->byte >= end) break;
      if (g->byte < start || g->byte >= end) continue;
      h.word(g->id), h.f(g->x - x_start), h.f(g->y), h.word(g->byte - start);
    }
  }
  h.color(t.color);
  h.word(t.spans.size());
  for (const TextSpan& sp : t.spans) {
    uint32_t a = std::max(sp.start, start), b = std::min(sp.end, end);
    h.word(a < b);
    if (a >= b) continue;
    h.word(a - start), h.word(b - start), h.f(x_at(a)), h.f(x_at(b));
    h.color(sp.color), h.color(sp.background);
  }
  h.word(t.underline.has_value());
  if (t.underline) h.color(t.underline->color), h.f(t.underline->thickness), h.word(t.underline->wavy);
  h.word(t.strikethrough.has_value());
  if (t.strikethrough) h.color(t.strikethrough->color);
}

uint64_t hash_item(const PaintItem& it, std::vector<std::shared_ptr<const RgbaImage>>& images) {
  Hasher h;
  // What paints nothing is the same whatever it holds (and a long paragraph's lines scrolled out
  // of their mask are many, each over the whole paragraph's glyphs).
  if (it.opacity <= 0 || (it.clip && (it.clip->size.width <= 0 || it.clip->size.height <= 0))) {
    h.word(~0ull);
    return h.h;
  }
  h.word(it.prim.index());
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Quad>) {
          h.bounds(p.bounds), h.color(p.background), h.edges(p.border_widths), h.color(p.border_color);
          h.corners(p.radii);
        } else if constexpr (std::is_same_v<T, Shadow>) {
          h.bounds(p.bounds), h.corners(p.radii), h.point(p.offset), h.f(p.blur), h.f(p.spread), h.color(p.color);
        } else if constexpr (std::is_same_v<T, TextLinePrim>) {
          hash_text(h, p);
        } else if constexpr (std::is_same_v<T, Path>) {
          h.word(p.fill), h.f(p.stroke_width), h.color(p.color), h.word(p.verbs.size());
          for (const auto& v : p.verbs) h.word(uint8_t(v.kind)), h.point(v.to);
        } else {
          // Images are never changed in place (the atlas keys them the same way).
          h.word(reinterpret_cast<uintptr_t>(p.image.get()));
          if (p.image) images.push_back(p.image);
          h.bounds(p.bounds), h.corners(p.radii), h.color(p.tint);
        }
      },
      it.prim);
  h.word(it.clip.has_value());
  if (it.clip) h.bounds(*it.clip);
  h.f(it.opacity);
  return h.h;
}

// Myers' alignment of the two hash lists; fills `kept_a` and `kept_b` for the matched items.
// False when more than `max_edits` insertions and deletions would be needed.
bool align(const uint64_t* a, int n, const uint64_t* b, int m, std::vector<char>& kept_a, std::vector<char>& kept_b,
           int max_edits) {
  const int max = n + m;
  const int offset = max + 1;
  std::vector<int> v(size_t(2 * max + 3), 0);
  // trace[d] holds v[-d-1 .. d+1] as it stood before round d.
  std::vector<std::vector<int>> trace;
  int found = -1;
  for (int d = 0; d <= std::min(max, max_edits); ++d) {
    trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])) ? v[size_t(offset + k + 1)]
                                                                                          : v[size_t(offset + k - 1)] + 1;
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[size_t(offset + k)] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    if (found >= 0) break;
  }
  if (found < 0) return false;
  int x = n, y = m;
  for (int d = found; d >= 0; --d) {
    const std::vector<int>& t = trace[size_t(d)];
    auto at = [&](int k) { return t[size_t(k + d + 1)]; };
    int k = x - y;
    int prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    int prev_x = d == 0 ? 0 : at(prev_k);
    int prev_y = d == 0 ? 0 : prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      --x, --y;
      kept_a[size_t(x)] = 1;
      kept_b[size_t(y)] = 1;
    }
    x = prev_x, y = prev_y;
  }
  return true;
}

}  // namespace

std::pair<float, float> paint_rows(const PaintItem& it) {
  return std::visit(
      [&](const auto& p) -> std::pair<float, float> {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Quad>) {
          return clip_rows(it, p.bounds.top(), p.bounds.bottom());
        } else if constexpr (std::is_same_v<T, Shadow>) {
          // The painter clips a shadow to its shape grown by twice the blur and two pixels.
          float sigma = std::max(0.0f, p.blur) / 2;
          float reach = 4 * sigma + 2 + std::abs(p.spread);
          float top = p.bounds.top() + p.offset.y - reach, bottom = p.bounds.bottom() + p.offset.y + reach;
          return clip_rows(it, top, bottom);
        } else if constexpr (std::is_same_v<T, TextLinePrim>) {
          if (!p.line) return {0, 0};
          // Glyphs may rise and fall well past the line box (accents, tall marks, tight line
          // heights); decorations sit below the baseline.
          float size = std::max(p.line->size, 1.0f);
          float baseline = p.origin.y + p.baseline;
          float deco = p.underline ? 3 * std::max(1.0f, p.underline->thickness) + 2 : 0;
          float top = std::min(p.origin.y, baseline - 2 * size);
          float bottom = std::max(p.origin.y + p.line_height, baseline + 1.5f * size + deco);
          return clip_rows(it, top, bottom);
        } else if constexpr (std::is_same_v<T, Path>) {
          Bounds b = p.bounds();
          return clip_rows(it, b.top(), b.bottom());
        } else {
          return clip_rows(it, p.bounds.top(), p.bounds.bottom());
        }
      },
      it.prim);
}

std::pair<int, int> device_rows(std::pair<float, float> rows, float scale) {
  constexpr double kLimit = 1 << 24;
  double top = std::floor(double(rows.first) * scale) - 1, bottom = std::ceil(double(rows.second) * scale) + 1;
  top = std::clamp(top, -kLimit, kLimit), bottom = std::clamp(bottom, -kLimit, kLimit);
  return {static_cast<int>(top), static_cast<int>(bottom)};
}

SceneSignature sign_scene(const Scene& scene) {
  SceneSignature s;
  s.hashes.reserve(scene.size());
  s.rows.reserve(scene.size());
  for (const PaintItem& it : scene.items()) {
    s.hashes.push_back(hash_item(it, s.images));
    s.rows.push_back(paint_rows(it));
  }
  return s;
}

Damage scene_damage(const SceneSignature& before, const SceneSignature& after) {
  Damage d;
  const size_t n = before.hashes.size(), m = after.hashes.size();
  size_t head = 0;
  while (head < n && head < m && before.hashes[head] == after.hashes[head]) ++head;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && before.hashes[n - 1 - tail] == after.hashes[m - 1 - tail]) ++tail;
  const int mid_a = static_cast<int>(n - head - tail), mid_b = static_cast<int>(m - head - tail);
  if (mid_a == 0 && mid_b == 0) return d;
  std::vector<char> kept_a(size_t(mid_a), 0), kept_b(size_t(mid_b), 0);
  // A scroll or a new view changes nearly everything: no point aligning it.
  constexpr int kMaxEdits = 256;
  if (!align(before.hashes.data() + head, mid_a, after.hashes.data() + head, mid_b, kept_a, kept_b, kMaxEdits))
    return Damage::everything();
  for (int i = 0; i < mid_a; ++i)
    if (!kept_a[size_t(i)]) d.add_rows(before.rows[head + size_t(i)].first, before.rows[head + size_t(i)].second);
  for (int i = 0; i < mid_b; ++i)
    if (!kept_b[size_t(i)]) d.add_rows(after.rows[head + size_t(i)].first, after.rows[head + size_t(i)].second);
  return d;
}

}  // namespace orv_gui
