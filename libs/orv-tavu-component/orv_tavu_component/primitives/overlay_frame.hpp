// The frame of an overlay that takes the focus while it is open (the command palette's): a
// takeover, the focus moved on to the overlay's field once the takeover holds it, a backdrop whose
// dismiss hands the focus back before the owner closes, and a trapped focus scope around the
// content. Drawn on every frame the overlay is open.
#pragma once

#include <orv_tavu_component/primitives/backdrop.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/input/focus.hpp>

namespace orv_tavu_component::primitives {

orv_gui::AnyElement overlay_frame(orv_gui::ElementId id, orv_gui::FocusHandle field, orv_gui::AnyElement content,
                                  DismissFn on_close);

}  // namespace orv_tavu_component::primitives
