// The look of an open menu: one panel per level, and in it, inside a scroll area, a separator,
// heading, row of icon buttons or item row per entry, with the marked row highlighted, the icon
// slot (the check mark of a checked item), the whole label, the keys and the submenu arrow.
// Enabled rows and buttons report pointer moves, the end of hovering and left presses to the
// cascade; probes record the marked submenu row's and the panel's rectangles into `Open`.
#pragma once

#include <orv_tavu_component/menus/menu.hpp>

#include <optional>

namespace orv_tavu_component::menus {

// Row and button heights by the theme's density 0, 1, 2: 1.5, 1.75, 2.0 rem.
float menu_row_height_rem(std::uint8_t density);

// Level k's panel. With `max_height` (px) the panel grows no taller and its rows scroll inside it;
// the root level's rows follow `Open::scroll`.
orv_gui::AnyElement level_panel(orv_gui::ElementContext& cx, const orv_gui::ElementId& host, const MenuData& data,
                                std::size_t k, const orv_gui::Entity<Open>& open, const CloseFn& close,
                                std::optional<float> max_height = std::nullopt);

// A label with emphasised byte ranges (accent, weight 600); plain without ranges.
orv_gui::AnyElement highlighted_label(const std::string& label, const std::vector<ByteRange>& ranges,
                                      orv_gui::Hsla accent);

}  // namespace orv_tavu_component::menus
