// Press areas: the listeners that turn a left or right press on a drawn block into a `Press` and
// hand it to `on_press`. Each wraps the element it is given in a container carrying the listeners
// (a table cell takes them itself); without `on_press` the element comes back as it is.
#pragma once

#include <orv_tavu_component/documents/render/formula_spans.hpp>
#include <orv_tavu_component/documents/render/render_context.hpp>
#include <orv_tavu_component/documents/render/text_placement.hpp>

#include <orv_gui/elements/elements.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::render {

using SharedPress = std::shared_ptr<const PressCallback>;

// What a text with inline formulas leaves for its listeners: its placement in display bytes and
// the spans that map those back to the rich text.
struct MathPlacement {
  TextPlacement text;
  std::vector<FormulaSpan> spans;
};

// The URL of the first link that holds `index` (start <= index < end).
std::optional<std::string> link_at(const tree::RichText& text, uint64_t index);

// A styled text: `Text` at the byte under the pointer.
orv_gui::AnyElement press_area_text(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                    std::shared_ptr<const tree::RichText> text,
                                    std::shared_ptr<const TextPlacement> placement);
// A text with inline formulas: `Text` at the byte under the pointer, mapped back to the rich text.
orv_gui::AnyElement press_area_math_text(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                         std::shared_ptr<const tree::RichText> text,
                                         std::shared_ptr<const MathPlacement> placement);
// A code block, a front matter box or a block's bare source: `Code` at the byte under the pointer.
// `source_set` puts the text into the press's `source` (code blocks only).
orv_gui::AnyElement press_area_block_text(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                          uint64_t content_start, std::shared_ptr<const std::string> text,
                                          bool source_set, std::shared_ptr<const TextPlacement> placement);
orv_gui::AnyElement press_area_image(orv_gui::AnyElement element, SharedPress on_press, bool in_table, uint64_t offset,
                                     std::string alt, std::optional<std::string> link);
orv_gui::AnyElement press_area_diagram(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                       std::shared_ptr<const std::string> source);
// The cell takes the listeners itself.
orv_gui::Div press_area_cell(orv_gui::Div cell, SharedPress on_press, bool in_table, CellAt at);

}  // namespace orv_tavu_component::documents::render
