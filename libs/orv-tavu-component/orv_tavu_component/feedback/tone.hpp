// The tone of a notice or banner: its icon, colour, subtle background and accessibility role.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <orv_gui/a11y/a11y.hpp>

#include <cstdint>

namespace orv_tavu_component::feedback {

enum class Tone : std::uint8_t { Info = 0, Success = 1, Warning = 2, Danger = 3 };

inline icons::IconName tone_icon(Tone t) {
  switch (t) {
    case Tone::Success: return icons::IconName::CircleCheck;
    case Tone::Warning: return icons::IconName::TriangleAlert;
    case Tone::Danger: return icons::IconName::CircleAlert;
    case Tone::Info: break;
  }
  return icons::IconName::Info;
}
inline theme::Hsla tone_color(const theme::Palette& p, Tone t) {
  switch (t) {
    case Tone::Success: return p.success;
    case Tone::Warning: return p.warning;
    case Tone::Danger: return p.danger;
    case Tone::Info: break;
  }
  return p.info;
}
inline theme::Hsla tone_subtle(const theme::Palette& p, Tone t) {
  switch (t) {
    case Tone::Success: return p.success_subtle;
    case Tone::Warning: return p.warning_subtle;
    case Tone::Danger: return p.danger_subtle;
    case Tone::Info: break;
  }
  return p.info_subtle;
}
// Warnings and dangers are announced at once; the rest politely.
inline orv_gui::A11yRole tone_role(Tone t) {
  return t == Tone::Warning || t == Tone::Danger ? orv_gui::A11yRole::Alert : orv_gui::A11yRole::Status;
}

}  // namespace orv_tavu_component::feedback
