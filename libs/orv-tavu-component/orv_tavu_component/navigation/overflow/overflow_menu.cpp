/*
 * Builds the button that opens the tab list and hands it to a picker, which runs the drop-down. On
 * each compose the button is drawn again from the theme and the current focus, while its focus
 * handle is kept as element state between frames. A choice travels from the picker's change
 * callback to the log and then to the owner's callback. Nothing here stores the new selection, so
 * the owner has to pass it back in through `selected`.
 */
#include <orv_tavu_component/navigation/overflow/overflow_menu.hpp>

#include <orv_tavu_component/forms/select.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::navigation::overflow {

orv_gui::AnyElement TabOverflowMenu::compose(orv_gui::ElementContext& cx) {
  // Both a null options pointer and an empty list stop here, before any state is made, so the
  // owner must leave the menu out when there are no tabs.
  if (!options_ || options_->empty()) orv::stop(fmt::format("tab overflow menu {} has no tabs", id_.debug()));
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  // The handle is kept under the menu's id, so the next frame finds the same one; a fresh handle
  // on each compose would lose the focus.
  const orv_gui::FocusHandle focus = cx.with_id(id_, [&] {
    return cx.element_state<orv_gui::FocusHandle>("focus", orv_gui::StateLifetime::Frame, [] { return orv_gui::FocusHandle(); });
  });
  const bool focused = cx.window().input().is_focused(focus);
  // Density is capped at 2: 0 gives 1.25 rem, 1 gives 1.5 rem, and 2 or more gives 1.75 rem.
  const float side = 1.25f + 0.25f * static_cast<float>(std::min<std::uint8_t>(t.density, 2));
  orv_gui::Div trigger = orv_gui::div()
                             .id(id_.child("button"))
                             .track_focus(focus)
                             .with_style([&](orv_gui::StyleRefinement& s) {
                               s.width = orv_gui::rem(side);
                               s.height = orv_gui::rem(side);
                               s.flex_grow = 0;
                               s.flex_shrink = 0;
                               s.align_items = orv_gui::AlignItems::Center;
                               s.justify_content = orv_gui::JustifyContent::Center;
                               s.corner_radii = theme::corners(6.0f * t.radius_scale);
                               s.border_widths = theme::borders(1);
                               // The border is one wide in both states and only its colour
                               // changes, so gaining focus does not shift the chevron.
                               s.border_color = focused ? theme::to_gui(p.focus) : orv_gui::Hsla{0, 0, 0, 0};
                               s.cursor = orv_gui::CursorStyle::PointingHand;
                             })
                             .hover([&](orv_gui::StyleRefinement& s) { s.background = theme::to_gui(p.hover); })
                             .child(primitives::icon::Icon(icons::IconName::ChevronDown)
                                        .size(primitives::icon::IconSize::Small)
                                        .color(p.fg_muted));
  return forms::select::Picker(id_, options_, std::move(trigger))
      .selected(selected_)
      .focused(focused)
      .on_change([id = id_.debug(), on_select = on_select_](const forms::options::Option& o, orv_gui::Window& w,
                                                            orv_gui::App& a) {
        // The picker closes its list and skips disabled options before it gets here.
        orv::log_info(overflow_log_target, "tab overflow menu {}: {}", id, o.value);
        // The pointer is null when `on_select` was never called, and the function inside may
        // itself be empty, so both are tested.
        if (on_select && *on_select) (*on_select)(o.value, w, a);
      });
}

}  // namespace orv_tavu_component::navigation::overflow
