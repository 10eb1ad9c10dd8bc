// Names made safe for relative links, and the items of a page's table of contents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu {

// One folder or file name of a relative address: A-Z a-z 0-9 - . _ ~ stay, every other byte
// becomes %XX in upper-case hex.
std::string encode_link_part(std::string_view text);

// A file in a folder beside the page or document: "{folder}/{file}", each part encoded alone.
std::string picture_link(std::string_view folder, std::string_view file);

// "&" then "<" then ">" replaced by their entities; quotes stay.
std::string escape_html(std::string_view text);

struct TocEntry {
  std::string text;          // the heading as plain text
  std::uint64_t number = 0;  // the heading element's id is "h-{number}"
  std::uint8_t level = 1;    // 1 to 6
};

// One <li> per entry, nothing between them; the page puts them inside its own <ul>.
std::string write_toc_items(const std::vector<TocEntry>& entries);

}  // namespace orv_zivu
