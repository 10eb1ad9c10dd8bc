// Reading one HTML tag out of raw HTML, the inline style a tag name stands for, and the decoding
// of HTML character references by the rules for text and for attribute values.
#pragma once

#include <orv_tavu_component/documents/tree/inline_style.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::documents::tree {

struct HtmlAttribute {
  std::string name;   // lower case
  std::string value;  // references decoded
};

struct HtmlTag {
  std::string name;  // lower case
  std::vector<HtmlAttribute> attributes;
  bool closing = false;
};

// The tag that text holds (white space around it allowed), or none: comments, declarations and
// processing instructions are no tags.
std::optional<HtmlTag> read_inline_html(std::string_view text);

std::optional<InlineStyle> tag_style(std::string_view name);

// Text with every character reference decoded.
std::string decode_references(std::string_view text, bool in_attribute);

// The reference at text[0] == '&': its decoded text and its length in bytes, or none.
std::optional<std::pair<std::string, size_t>> decode_reference(std::string_view text, bool in_attribute);

}  // namespace orv_tavu_component::documents::tree
