// Which side panels fit a window and how wide each is, from the window's width, the stored widths
// and which slots have content. Widths compare in a total order, so a not-a-number width sorts
// above every number instead of slipping through the comparisons.
#pragma once

#include <optional>

namespace orv_ui::shell {

inline constexpr float left_default_width = 220, left_minimum_width = 160;
inline constexpr float right_default_width = 320, right_minimum_width = 280;
inline constexpr float panel_share = 0.45f;
inline constexpr float page_room = 360;

struct PanelFit {
  float left = 0, right = 0;  // a hidden panel keeps its clamped stored width
  bool left_shown = false, right_shown = false;
  friend bool operator==(const PanelFit&, const PanelFit&) = default;
};

// The stored width or the default, clamped to [minimum, max(minimum, 0.45 x window width)].
float clamp_panel_width(bool left, std::optional<float> stored, float window_width);

PanelFit fit_panels(float window_width, std::optional<float> stored_left, std::optional<float> stored_right,
                    bool left_filled, bool right_filled);

}  // namespace orv_ui::shell
