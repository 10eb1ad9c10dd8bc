/*
 * Decides which side panels a window has room for: both if they fit beside the page, otherwise the
 * left one alone, or the right one when the left has no content.
 */
#include <orv_ui/shell/fit.hpp>

#include <compare>

namespace orv_ui::shell {

namespace {

bool less(float a, float b) { return std::strong_order(a, b) < 0; }
float min_of(float a, float b) { return less(b, a) ? b : a; }
float max_of(float a, float b) { return less(a, b) ? b : a; }
// A positive not-a-number value comes out as `hi`.
float clamp_to(float v, float lo, float hi) { return min_of(max_of(v, lo), hi); }

}  // namespace

float clamp_panel_width(bool left, std::optional<float> stored, float window_width) {
  float minimum = left ? left_minimum_width : right_minimum_width;
  float fallback = left ? left_default_width : right_default_width;
  return clamp_to(stored.value_or(fallback), minimum, max_of(minimum, panel_share * window_width));
}

PanelFit fit_panels(float window_width, std::optional<float> stored_left, std::optional<float> stored_right,
                    bool left_filled, bool right_filled) {
  const float l = clamp_panel_width(true, stored_left, window_width);
  const float r = clamp_panel_width(false, stored_right, window_width);
  const float room = window_width - page_room;
  PanelFit fit{l, r, false, false};
  bool left_alone = left_filled;
  if (left_filled && right_filled) {
    // The right panel gives way first, then the left, each down to its minimum. With default
    // widths, a window of 850 has room 490 and shows 210 and 280; at 780 the room is 420, and 160
    // + 280 does not fit.
    float r2 = min_of(r, max_of(room - l, right_minimum_width));
    float l2 = min_of(l, max_of(room - r2, left_minimum_width));
    if (!less(room, l2 + r2)) return PanelFit{l2, r2, true, true};
  }
  if (left_alone) {
    float w = min_of(l, room);
    if (!less(w, left_minimum_width)) {
      fit.left = w;
      fit.left_shown = true;
    }
  } else if (right_filled) {
    float w = min_of(r, room);
    if (!less(w, right_minimum_width)) {
      fit.right = w;
      fit.right_shown = true;
    }
  }
  return fit;
}

}  // namespace orv_ui::shell
