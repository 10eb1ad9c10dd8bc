// The check box: a 16 px box drawn from a three-way state, with a check or a minus glyph. It keeps
// no state and takes no input: its owner decides what a click does and passes the focus, the
// availability and an animation generation (0: no animation; otherwise the owner's change count
// of the state, so each change fades the glyph and the fill in anew over 120 ms).
#pragma once

#include <orv_gui/elements/element.hpp>

#include <cstdint>

namespace orv_gui {
class Window;
}

namespace orv_tavu_component::forms::check {

enum class CheckState : std::uint8_t { Unchecked = 0, Checked = 1, Indeterminate = 2 };

inline constexpr float box_px = 16;

orv_gui::AnyElement check_box_render(CheckState state, bool focused, bool disabled, std::uint64_t generation,
                                     orv_gui::Window& window);

}  // namespace orv_tavu_component::forms::check
