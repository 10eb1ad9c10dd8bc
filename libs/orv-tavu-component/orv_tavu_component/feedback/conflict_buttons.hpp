// One of a conflict block's three buttons that take our side, theirs, or both.
#pragma once

#include <orv_tavu_component/buttons/button.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv_tavu_component::feedback::conflict {

enum class ConflictSide : std::uint8_t { Ours = 0, Theirs = 1, Both = 2 };
std::string_view side_name(ConflictSide side);

using ChoiceFn = std::shared_ptr<std::function<void(std::uint64_t, ConflictSide, orv_gui::Window&, orv_gui::App&)>>;

// The button "take-{number}-{side}" under the block's id; without a handler a click does nothing.
buttons::Button conflict_choice_button(const orv_gui::ElementId& block, std::uint64_t number, ConflictSide side,
                                       std::string label, const ChoiceFn& on_choice);

}  // namespace orv_tavu_component::feedback::conflict
