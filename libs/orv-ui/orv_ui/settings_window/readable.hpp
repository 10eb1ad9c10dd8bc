// The first mix of two colours, in twentieth steps, that stays readable on every given
// background: the settings code's search behind colours that must keep their contrast, which the
// desktop theme's palette uses as well.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <optional>
#include <span>

namespace orv_ui::settings_window {

using Hsla = orv_tavu_component::theme::Hsla;

// Steps k from `first` to `last` (0 to 20) in rising order; the candidate of k is `start` mixed
// towards `target` by k / 20. None when no step reaches `min_ratio` on all backgrounds.
std::optional<Hsla> first_readable_step(const Hsla& start, const Hsla& target, int first, int last,
                                        std::span<const Hsla> backgrounds, float min_ratio);

}  // namespace orv_ui::settings_window
