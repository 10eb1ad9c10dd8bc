/*
 * Turns a window point into a text byte by moving it into the layout's own coordinates first.
 */
#include <orv_tavu_component/documents/render/text_placement.hpp>

namespace orv_tavu_component::documents::render {

std::optional<uint64_t> TextPlacement::index_at(orv_gui::Point p) const {
  if (!layout) return std::nullopt;
  return layout->index_for_point(orv_gui::Point{p.x - origin.x, p.y - origin.y});
}

}  // namespace orv_tavu_component::documents::render
