// `DragGhost`: the small label under the pointer while something is dragged: an optional icon in
// `fg_muted` and the label, on the overlay colour with the floating views' shadows.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/i18n/catalog.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime.hpp>

namespace orv_tavu_component::primitives::ghost {

struct DragGhost {
  i18n::SharedText label;
  icons::IconName icon = icons::IconName::None;
  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<DragGhost>& cx);
};

// The ghost's element, for a view or a test.
orv_gui::AnyElement ghost_element(const orv_gui::App& cx, const std::string& label, icons::IconName icon);

// The drag preview a drag source hands the framework: a new ghost view when the drag starts.
orv_gui::DragPreview ghost_preview(i18n::SharedText label, icons::IconName icon = icons::IconName::None);

}  // namespace orv_tavu_component::primitives::ghost
