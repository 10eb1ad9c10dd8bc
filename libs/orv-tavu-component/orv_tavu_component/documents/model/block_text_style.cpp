/*
 * Builds the style of an edited block by filling in paragraph values first and letting the kind
 * override single fields, except that a block without a display returns early in the muted code
 * font whatever its kind.
 */
#include <orv_tavu_component/documents/model/block_text_style.hpp>

#include <orv_tavu_component/theme/style_states.hpp>

#include <array>

namespace orv_tavu_component::documents::model {

float base_size_rem(const theme::Theme& t, float scale) { return 13.0f / 16.0f * t.text_scale * scale; }

orv_gui::StyleRefinement block_text_style(document::BlockKind kind, uint8_t level, bool has_display,
                                          const theme::Theme& t, float scale) {
  using document::BlockKind;
  const theme::Palette& p = t.colors.palette;
  const float base = base_size_rem(t, scale);
  orv_gui::StyleRefinement s;
  s.text.font_size = orv_gui::rem(base);
  s.text.line_height = orv_gui::LineHeight::times(1.6f);
  s.text.color = theme::to_gui(p.fg);
  if (!has_display) {
    s.text.font_family = t.code_font;
    s.text.line_height = orv_gui::LineHeight::times(1.618f);
    s.text.color = theme::to_gui(p.fg_muted);
    return s;
  }
  if (kind == BlockKind::Heading) {
    static constexpr std::array<float, 6> kFactors = {2.25f, 1.75f, 1.5f, 1.25f, 1.0f, 1.0f};
    // Levels outside 1 to 6 fall back to the first factor, which keeps the index inside the array.
    // At both scales 1 a level 2 heading gets 0.8125 * 1.75, about 1.42 rem.
    const size_t k = level >= 1 && level <= 6 ? level - 1u : 0u;
    s.padding.top = orv_gui::rem(0.5f);
    s.text.font_size = orv_gui::rem(base * kFactors[k]);
    s.text.line_height = orv_gui::LineHeight::times(1.3f);
    s.text.font_weight = 700;
    if (level == 6) s.text.color = theme::to_gui(p.fg_muted);
  } else if (kind == BlockKind::Code || kind == BlockKind::Math || kind == BlockKind::FrontMatter) {
    const orv_gui::Length pad = orv_gui::rem(0.75f);
    s.padding = {pad, pad, pad, pad};
    const orv_gui::Length r = orv_gui::rem(6.0f / 16.0f * t.radius_scale);
    s.corner_radii = {r, r, r, r};
    s.background = theme::to_gui(p.sunken);
    // Math keeps the base size and font; code and front matter drop from 13/16 to 12/16 rem before
    // scaling.
    if (kind != BlockKind::Math) {
      s.text.font_family = t.code_font;
      s.text.font_size = orv_gui::rem(12.0f / 16.0f * t.text_scale * scale);
    }
    if (kind == BlockKind::FrontMatter) s.text.color = theme::to_gui(p.fg_muted);
  }
  return s;
}

}  // namespace orv_tavu_component::documents::model
