// Raw HTML read into rich text: inline tags as styles, links and breaks, HTML blocks with their
// block structure reduced to line breaks and their white space collapsed. Nothing is executed.
#pragma once

#include <orv_tavu_component/documents/tree/display.hpp>

#include <string_view>
#include <utility>

namespace orv_tavu_component::documents::tree {

void apply_inline_html(InlineBuilder& b, std::string_view text);
// value is the block's text; [source_start, source_end) its range in source.
RichText read_html_block(std::string_view value, std::string_view source, size_t source_start, size_t source_end);
// Whether the tag at text[0] == '<' closes, and its length up to and including the '>'.
std::pair<bool, size_t> find_tag_end(std::string_view text);

}  // namespace orv_tavu_component::documents::tree
