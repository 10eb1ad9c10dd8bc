/*
 * Indexes the glyph runs of a shaped line by byte, and maps between bytes, runs and caret
 * positions. index_runs stores the spans and flags that the run lookups read; on a line not yet
 * indexed they fall back to wider answers or a full scan. The caret lookups read only the stops
 * and rely on their rising by byte.
 */
#include <orv_gui/text/text.hpp>

#include <orv_gui/text/text_utf16.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

void index_runs(ShapedLine& line) {
  auto by_byte = [](const Glyph& a, const Glyph& b) { return a.byte < b.byte; };
  line.runs_indexed = true;
  line.runs_ordered = true;
  line.max_face = 0;
  uint32_t before = 0;
  for (GlyphRun& run : line.runs) {
    line.max_face = std::max(line.max_face, run.face);
    // A run without glyphs keeps this span, so it does not break the rising order that
    // runs_meeting searches.
    run.first_byte = run.last_byte = before;
    run.ordered = std::is_sorted(run.glyphs.begin(), run.glyphs.end(), by_byte) ||
                  std::is_sorted(run.glyphs.rbegin(), run.glyphs.rend(), by_byte);
    if (run.glyphs.empty()) continue;
    if (run.ordered) {
      // Sorted either way, the extremes sit at the two ends: bytes 9, 6, 3 give 3 and 9.
      run.first_byte = std::min(run.glyphs.front().byte, run.glyphs.back().byte);
      run.last_byte = std::max(run.glyphs.front().byte, run.glyphs.back().byte);
    } else {
      auto [lo, hi] = std::minmax_element(run.glyphs.begin(), run.glyphs.end(), by_byte);
      run.first_byte = lo->byte;
      run.last_byte = hi->byte;
    }
    if (run.first_byte < before) line.runs_ordered = false;
    before = run.last_byte;
  }
}

std::span<const GlyphRun> runs_meeting(const ShapedLine& line, uint32_t start, uint32_t end) {
  const std::span<const GlyphRun> all = line.runs;
  // Also the way out for a line not yet indexed, whose flag is still false.
  if (!line.runs_ordered) return all;
  // For spans 0-4, 5-9 and 10-14 and the range [6, 10), the first search skips 0-4 and the second
  // stops at 10-14, leaving the middle run.
  auto a = std::partition_point(all.begin(), all.end(), [&](const GlyphRun& r) { return r.last_byte < start; });
  auto b = std::partition_point(a, all.end(), [&](const GlyphRun& r) { return r.first_byte < end; });
  return {a, b};
}

bool run_meets(const ShapedLine& line, const GlyphRun& run, uint32_t start, uint32_t end) {
  if (run.glyphs.empty()) return false;
  // Without an index any run with glyphs may meet the range.
  return !line.runs_indexed || (run.first_byte < end && run.last_byte >= start);
}

uint32_t max_face_of(const ShapedLine& line) {
  if (line.runs_indexed) return line.max_face;
  uint32_t face = 0;
  for (const GlyphRun& run : line.runs) face = std::max(face, run.face);
  return face;
}

size_t ShapedLine::stop_at_or_after(uint32_t byte) const {
  auto it = std::lower_bound(stops.begin(), stops.end(), byte,
                             [](const CaretStop& s, uint32_t b) { return s.byte < b; });
  return static_cast<size_t>(it - stops.begin());
}

float ShapedLine::x_of(uint32_t byte) const {
  ORV_ASSERT(byte <= text.size(), "text position past the end of the text");
  ORV_ASSERT(is_char_boundary(text, byte), "text position not on a character boundary");
  size_t i = stop_at_or_after(byte);
  if (i >= stops.size()) return stops.empty() ? 0 : stops.back().x;
  return stops[i].x;
}

uint32_t ShapedLine::index_at(float x, uint32_t from, uint32_t to) const {
  size_t lo = stop_at_or_after(from);
  if (lo >= stops.size()) return stops.empty() ? 0 : stops.back().byte;
  size_t best = lo;
  float best_d = std::fabs(stops[lo].x - x);
  if (!has_rtl) {
    // Left to right the stops ascend in x too: search, then pick the nearer neighbour.
    // The stops past `to` are cut by search too: a long paragraph has a stop per character.
    auto past = std::upper_bound(stops.begin() + static_cast<std::ptrdiff_t>(lo), stops.end(), to,
                                 [](uint32_t b, const CaretStop& s) { return b < s.byte; });
    // At least one stop stays in the search, even when `to` lies before the stop found for `from`.
    size_t hi = std::max(lo + 1, static_cast<size_t>(past - stops.begin()));
    auto it = std::lower_bound(stops.begin() + lo, stops.begin() + hi, x,
                               [](const CaretStop& s, float v) { return s.x < v; });
    size_t k = static_cast<size_t>(it - stops.begin());
    // With stops at x 0, 10 and 20, an x of 14 gives k = 2; of 10 and 20 the nearer is 10. A tie
    // goes to the earlier stop.
    for (size_t c : {k == lo ? lo : k - 1, std::min(k, hi - 1)}) {
      float d = std::fabs(stops[c].x - x);
      if (d < best_d) best = c, best_d = d;
    }
    return stops[best].byte;
  }
  // With right-to-left text x need not rise with the byte, so each stop up to `to` is compared.
  for (size_t i = lo; i < stops.size() && stops[i].byte <= to; ++i) {
    float d = std::fabs(stops[i].x - x);
    if (d < best_d) best = i, best_d = d;
  }
  return stops[best].byte;
}

}  // namespace orv_gui
