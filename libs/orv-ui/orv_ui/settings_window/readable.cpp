/*
 * Tries mixes of two colours in rising twentieths and returns the first whose contrast with every
 * background reaches the minimum.
 */
#include <orv_ui/settings_window/readable.hpp>

namespace orv_ui::settings_window {

std::optional<Hsla> first_readable_step(const Hsla& start, const Hsla& target, int first, int last,
                                        std::span<const Hsla> backgrounds, float min_ratio) {
  for (int k = first; k <= last; ++k) {
    const Hsla candidate = orv_tavu_component::theme::mix_hsla(start, target, static_cast<float>(k) / 20.0f);
    // Without backgrounds this stays true, so step `first` is returned.
    bool readable = true;
    for (const Hsla& bg : backgrounds) readable = readable && orv_tavu_component::theme::contrast_ratio(candidate, bg) >= min_ratio;
    if (readable) return candidate;
  }
  return std::nullopt;
}

}  // namespace orv_ui::settings_window
