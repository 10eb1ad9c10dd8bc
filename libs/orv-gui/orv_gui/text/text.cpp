#include <orv_gui/text/text.hpp>

#include <orv_gui/text/text_utf16.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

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
    size_t hi = stops.size();
    while (hi > lo + 1 && stops[hi - 1].byte > to) --hi;
    auto it = std::lower_bound(stops.begin() + lo, stops.begin() + hi, x,
                               [](const CaretStop& s, float v) { return s.x < v; });
    size_t k = static_cast<size_t>(it - stops.begin());
    for (size_t c : {k == lo ? lo : k - 1, std::min(k, hi - 1)}) {
      float d = std::fabs(stops[c].x - x);
      if (d < best_d) best = c, best_d = d;
    }
    return stops[best].byte;
  }
  for (size_t i = lo; i < stops.size() && stops[i].byte <= to; ++i) {
    float d = std::fabs(stops[i].x - x);
    if (d < best_d) best = i, best_d = d;
  }
  return stops[best].byte;
}

}  // namespace orv_gui
