/*
 * Builds a conflict block's choice button, whose element id and click callback both carry the
 * conflict's number and the side.
 */
#include <orv_tavu_component/feedback/conflict_buttons.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::feedback::conflict {

std::string_view side_name(ConflictSide side) {
  switch (side) {
    case ConflictSide::Theirs: return "Theirs";
    case ConflictSide::Both: return "Both";
    case ConflictSide::Ours: break;
  }
  return "Ours";
}

buttons::Button conflict_choice_button(const orv_gui::ElementId& block, std::uint64_t number, ConflictSide side,
                                       std::string label, const ChoiceFn& on_choice) {
  // Number 3 with Theirs gives the child id "take-3-Theirs", so the side's name is part of the
  // element's identity.
  buttons::Button b(block.child(fmt::format("take-{}-{}", number, side_name(side))), std::move(label));
  std::move(b).variant(buttons::ButtonVariant::Ghost).position(buttons::GroupPosition::Whole).size(buttons::ButtonSize::Small);
  if (on_choice)
    std::move(b).on_click([on_choice, number, side](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) {
      // The pointer was tested before the handler was attached; the function it holds may still be
      // empty, and calling it would throw.
      if (*on_choice) (*on_choice)(number, side, w, app);
    });
  return b;
}

}  // namespace orv_tavu_component::feedback::conflict
