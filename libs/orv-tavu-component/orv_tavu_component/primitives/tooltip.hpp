// `Tooltip`: the text bubble under the pointer of an element that has a tooltip. It drops 18 px
// below its anchor, wraps at 16 rem, and rises 4 px into place while it fades in over 120 ms
// (1 ms with reduced motion), once per appearance.
#pragma once

#include <orv_tavu_component/i18n/catalog.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orv_tavu_component::primitives::tooltip {

using i18n::SharedText;

// The two shadows of floating views (tooltip, drag ghost), lighter in the light mode.
std::vector<orv_gui::BoxShadow> elevation_shadows(const theme::Theme& theme);

// Builds what a tooltip shows, each time it draws, in the bubble's text style.
using TooltipContent = std::function<orv_gui::AnyElement()>;

// The bubble of `text` at entrance progress `progress` (0 hidden and 4 px low, 1 in place).
orv_gui::AnyElement tooltip_bubble(const theme::Theme& theme, std::string text, float progress);
orv_gui::AnyElement tooltip_bubble(const theme::Theme& theme, const TooltipContent& content, float progress);

// The view: asks its callback for the text each time it draws.
struct Tooltip {
  std::function<std::string()> text;
  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<Tooltip>& cx);
};

// Builds the view's element outside an entity: the 18 px drop and the animated bubble.
orv_gui::AnyElement tooltip_element(const theme::Theme& theme, std::string text);
orv_gui::AnyElement tooltip_element(const theme::Theme& theme, TooltipContent content);

// How long the pointer rests on an element before its tooltip shows.
inline constexpr orv_gui::Duration tooltip_delay = std::chrono::milliseconds(500);

// `element` (which carries `id`) with `text` as its tooltip: once the pointer has rested on it for
// `tooltip_delay`, the tooltip is drawn above everything else, anchored `anchor_y` px below the
// element's top, until the pointer leaves.
orv_gui::AnyElement with_tooltip(orv_gui::Div element, orv_gui::ElementId id, SharedText text, float anchor_y);
// The same with content of the caller's making (none: no tooltip).
orv_gui::AnyElement with_tooltip(orv_gui::Div element, orv_gui::ElementId id, TooltipContent content, float anchor_y);

}  // namespace orv_tavu_component::primitives::tooltip
