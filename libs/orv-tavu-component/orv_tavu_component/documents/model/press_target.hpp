// Where a press on a drawn block opens it: the press's place (a character of a text, a picture,
// a character of code, a table cell, a diagram) carried back to a byte of the block's source.
#pragma once

#include <orv_tavu_component/documents/document/tables.hpp>
#include <orv_tavu_component/documents/render/render_context.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orv_tavu_component::documents::model {

namespace target {
struct First {};
struct Last {};
struct Byte {
  size_t offset = 0;
};
struct Cell {
  document::CellPoint point;
};
}  // namespace target
using OpenTarget = std::variant<target::First, target::Last, target::Byte, target::Cell>;

// The source byte (counted from the block's start) that an index of a rich text's text stands
// for, through its source pieces; none when the index lies where no source produced the text.
std::optional<size_t> source_of_text_index(const tree::RichText& text, std::string_view block_source, size_t index);

// The address of the picture a press landed on, looked up by its offset among the pressed block's
// drawn blocks (`display`, none for a block drawn as its source); none for a press elsewhere.
std::optional<std::string> pressed_picture(const render::Press& press, const tree::Blocks* display);

// The opening a press asks for, in a block whose source is `source` at [start, end) of the text.
OpenTarget press_target(const render::Press& press, std::string_view text, size_t start, size_t end);

}  // namespace orv_tavu_component::documents::model
