// The pieces of a self-drawn title bar: the window-control kinds, the one routine that carries out
// a control's request, the traffic-light control button, the title bar's double-click handler
// and its section row.
//
// A Close with no on-close handler asks the window's should-close route, as a desktop close does,
// so a window whose owner guards its close (unsaved changes) is never removed behind its back; a
// window with no such guard closes at once.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/theme/palette.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/input/input_events.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::shell::chrome {

inline constexpr std::string_view log_target = "orv_tavu_component::shell::chrome";

enum class WindowControlKind : std::uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

// "Minimize", "Maximize" or "Close", as ids and log lines write them.
std::string_view kind_name(WindowControlKind kind);

using CloseFn = std::function<void(orv_gui::Window&, orv_gui::App&)>;
using OnClose = std::shared_ptr<CloseFn>;

// Minimise, zoom (maximise or restore), or close: through `on_close` when there is one.
void route_window_control(WindowControlKind kind, const OnClose& on_close, orv_gui::Window& window, orv_gui::App& cx);

// A pointer double click on the title bar zooms the window; any other click does nothing.
void title_bar_click(const orv_gui::ClickEvent& e, orv_gui::Window& window);

// A row of the elements 0.5 rem apart, or none for an empty list.
std::optional<orv_gui::AnyElement> title_bar_section(std::vector<orv_gui::AnyElement> elements);

// A control of the layout look: bits 0 to 15 its icon (`IconName::None`: no icon), 16 to 23 its
// kind, bit 24 set when it is shown.
using ControlEntry = std::uint32_t;
constexpr ControlEntry control_entry(icons::IconName icon, WindowControlKind kind, bool shown) {
  return static_cast<ControlEntry>(icon) | static_cast<ControlEntry>(kind) << 16 | (shown ? ControlEntry{1} << 24 : 0);
}
constexpr icons::IconName entry_icon(ControlEntry e) { return static_cast<icons::IconName>(e & 0xFFFF); }
constexpr WindowControlKind entry_kind(ControlEntry e) { return static_cast<WindowControlKind>((e >> 16) & 0xFF); }
constexpr bool entry_shown(ControlEntry e) { return (e >> 24) & 1; }

// A rectangular control as tall as the title bar, 2.875 rem wide, whose icon brightens while the
// pointer is over it (and whose hover turns Close `danger`); its id is "caption-{kind}".
orv_gui::AnyElement caption_button(const OnClose& on_close, const theme::Palette& palette, float title_bar_height,
                                   ControlEntry entry);

// A round control of (1.25 + 0.25 x density) rem for each entry shown with an icon, in order.
std::vector<orv_gui::AnyElement> layout_buttons(const OnClose& on_close, const theme::Theme& theme,
                                                const theme::Palette& palette, std::span<const ControlEntry> entries);

// A small round control in its own colour (`border_strong` while the window is inactive) whose
// glyph shows only while the pointer is over `hover_group` (the strip of all three).
orv_gui::AnyElement traffic_light_button(const OnClose& on_close, const theme::Theme& theme, bool active,
                                         const theme::Palette& palette, std::optional<std::string> hover_group,
                                         std::string glyph, const theme::Hsla& color, WindowControlKind kind);

}  // namespace orv_tavu_component::shell::chrome
