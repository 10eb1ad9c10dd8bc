// The renderer's light and dark themes. The page background and the text colour are the two
// entries a caller sets; every other colour, the font and the sizes belong to the renderer.
#pragma once

#include <orv/result.hpp>

#include <array>
#include <string>
#include <string_view>

namespace orv_mermaid {

struct Theme {
  bool dark = false;
  std::string font_family = "sans-serif";
  double font_size = 14;

  std::string background;  // the page
  std::string text;        // every text of the drawing

  std::string node_fill, node_border, line;
  std::string cluster_fill, cluster_border;
  std::string note_fill, note_border;
  std::string actor_fill, actor_border, activation_fill, activation_border;
  std::string block_border, block_label_fill;
  std::string section_fill, section_alt_fill, grid;
  std::string task_fill, task_border, done_fill, done_border, active_fill, crit_fill, crit_border;
  std::string header_fill;  // class and entity title rows
  std::array<std::string, 12> pie;  // slices, parted by lines of the background colour

  // Colours are "#rgb" or "#rrggbb"; anything else is refused.
  orv::Result<void> set_background(std::string_view colour);
  orv::Result<void> set_text_colour(std::string_view colour);
};

Theme light_theme();
Theme dark_theme();

bool is_hex_colour(std::string_view colour);

}  // namespace orv_mermaid
