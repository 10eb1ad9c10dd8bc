/*
 * Names drawn table cells for log lines, hands out child ids and gives the px of a size step. Ids
 * are numbered from a counter in the caller's `RenderContext`, so an element gets the same id in
 * the next render only if the same calls come before it.
 */
#include <orv_tavu_component/documents/render/render_context.hpp>

#include <orv_tavu_component/typography/latex.hpp>

#include <fmt/format.h>

namespace orv_tavu_component::documents::render {

std::string debug_text(const CellAt& at) {
  return fmt::format("CellAt {{ table: {}, row: {}, column: {} }}", at.table, at.row, at.column);
}

// All kinds share one counter: with `next_id` at 4, kind "code" gives "code-4" and the next id
// ends in 5, whatever its kind.
orv_gui::ElementId make_child_id(RenderContext& rc, std::string_view kind) {
  return rc.base_id.child(fmt::format("{}-{}", kind, rc.next_id++));
}

// The formula element's size steps are the document's too.
float text_size_px(uint8_t step) { return typography::math::latex_size_px(step); }

}  // namespace orv_tavu_component::documents::render

fmt::format_context::iterator fmt::formatter<orv_tavu_component::documents::render::CellAt>::format(
    const orv_tavu_component::documents::render::CellAt& at, fmt::format_context& ctx) const {
  return fmt::formatter<std::string>::format(orv_tavu_component::documents::render::debug_text(at), ctx);
}
