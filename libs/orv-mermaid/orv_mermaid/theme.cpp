/*
 * Fills in the light and the dark colour set and checks the two colours that a caller may replace.
 * A theme is built by light_theme or dark_theme first and adjusted by the setters afterwards, each
 * of which changes one field and leaves the others as the palette set them. Both setters share
 * is_hex_colour, so they accept the same forms.
 */
#include <orv_mermaid/theme.hpp>

#include <cctype>

namespace orv_mermaid {

// Accepts "#rgb" and "#rrggbb", digits in either case. The length is tested first, so reading c[0]
// is valid even for an empty argument.
bool is_hex_colour(std::string_view c) {
  if (c.size() != 4 && c.size() != 7) return false;
  if (c[0] != '#') return false;
  for (char d : c.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(d))) return false;
  return true;
}

// On an error the old background stays. On success neither `dark` nor any other colour is adapted
// to the new one.
orv::Result<void> Theme::set_background(std::string_view colour) {
  if (!is_hex_colour(colour)) return orv::fail(orv::ErrorKind::InvalidInput, "background colour \"{}\" is not #rrggbb", colour);
  background = std::string(colour);
  return {};
}

orv::Result<void> Theme::set_text_colour(std::string_view colour) {
  if (!is_hex_colour(colour)) return orv::fail(orv::ErrorKind::InvalidInput, "text colour \"{}\" is not #rrggbb", colour);
  text = std::string(colour);
  return {};
}

Theme light_theme() {
  Theme t;
  t.background = "#ffffff";
  t.text = "#1f2328";
  t.node_fill = "#eef2fb";
  t.node_border = "#6b7fb8";
  t.line = "#4a5568";
  t.cluster_fill = "#fbfaf0";
  t.cluster_border = "#b9b27a";
  t.note_fill = "#fff6c2";
  t.note_border = "#c9b458";
  // Actors repeat the node colours as separate strings here and in dark_theme, so a change to one
  // does not reach the other.
  t.actor_fill = "#eef2fb";
  t.actor_border = "#6b7fb8";
  t.activation_fill = "#e8e8ee";
  t.activation_border = "#6f7480";
  t.block_border = "#8a93a8";
  t.block_label_fill = "#eef2fb";
  t.section_fill = "#f3f5fb";
  t.section_alt_fill = "#fbfbf3";
  t.grid = "#d7dbe3";
  t.task_fill = "#8da2d9";
  t.task_border = "#55699f";
  t.done_fill = "#c8ccd4";
  t.done_border = "#8a909c";
  t.active_fill = "#bcd0f5";
  t.crit_fill = "#f0a8a0";
  t.crit_border = "#c0524a";
  t.header_fill = "#dde4f6";
  // Both palettes hold twelve pie colours; keep the counts equal so that a slice index means the
  // same in each.
  t.pie = {"#8da2d9", "#f2c46d", "#9fd4a8", "#e99a9a", "#b7a3de", "#7fc8cf",
           "#f1a66f", "#c2cf7f", "#d79ac4", "#a6b4c8", "#e3d07a", "#8fbf9a"};
  return t;
}

Theme dark_theme() {
  Theme t;
  // The light palette leaves this flag at its default, so it has to be set here.
  t.dark = true;
  t.background = "#1e1f22";
  t.text = "#e4e6eb";
  t.node_fill = "#2c3650";
  t.node_border = "#8aa2e0";
  t.line = "#b8c0cc";
  t.cluster_fill = "#27292d";
  t.cluster_border = "#8a8560";
  t.note_fill = "#48432c";
  t.note_border = "#a89c5a";
  t.actor_fill = "#2c3650";
  t.actor_border = "#8aa2e0";
  t.activation_fill = "#3a3d45";
  t.activation_border = "#9aa0ab";
  t.block_border = "#8a93a8";
  t.block_label_fill = "#2c3650";
  t.section_fill = "#25282f";
  t.section_alt_fill = "#2b2a24";
  t.grid = "#41454d";
  t.task_fill = "#4f66a8";
  t.task_border = "#8aa2e0";
  t.done_fill = "#4a4e57";
  t.done_border = "#7d838f";
  t.active_fill = "#34508a";
  t.crit_fill = "#9a4640";
  t.crit_border = "#e07a70";
  t.header_fill = "#37446a";
  t.pie = {"#4f66a8", "#a8832f", "#4c8a5a", "#a45555", "#7661a8", "#3d8a92",
           "#b06a35", "#7e8a3f", "#985886", "#5f6e84", "#9c8a3a", "#4f7f5c"};
  return t;
}

}  // namespace orv_mermaid
