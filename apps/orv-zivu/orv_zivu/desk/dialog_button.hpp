// The footer button every desk dialog uses: it runs one step in the desk, with the window it was
// pressed in, and then closes its dialog.
#pragma once

#include <orv_zivu/desk/desk.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/overlays/dialog.hpp>

#include <functional>
#include <string>

namespace orv_zivu::desk {

using DeskStep = std::function<void(Desk&, orv_gui::Window&, Desk::Cx&)>;

orv_tavu_component::overlays::dialog::ButtonBuilder desk_button(std::string id, std::string label,
                                                                orv_tavu_component::buttons::ButtonVariant variant,
                                                                orv_gui::WeakEntity<Desk> weak, DeskStep step,
                                                                bool enabled = true);

// A dismiss callback that runs one step in the desk.
orv_tavu_component::overlays::dialog::SharedCallback desk_dismiss(orv_gui::WeakEntity<Desk> weak, DeskStep step);

}  // namespace orv_zivu::desk
