/*
 * Percent-encodes names for relative links, escapes text for HTML, and builds the list items of a
 * table of contents from escaped headings.
 */
#include <orv_zivu/link_encoding.hpp>

#include <fmt/format.h>

namespace orv_zivu {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string encode_link_part(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The byte is made unsigned first, since a negative char would give a negative index into the
    // digits; 0xE9 becomes %E9.
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The joining slash is added after encoding, so a slash inside a name becomes %2F and cannot split
// the path.
std::string picture_link(std::string_view folder, std::string_view file) {
  return fmt::format("{}/{}", encode_link_part(folder), encode_link_part(file));
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source, so the ampersands of entities written here are not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string write_toc_items(const std::vector<TocEntry>& entries) {
  std::string out;
  // Level 1 gets a margin of 0em and level 3 one of 2em.
  for (const TocEntry& e : entries)
    fmt::format_to(std::back_inserter(out), "<li style=\"margin-left:{}em\"><a href=\"#h-{}\">{}</a></li>",
                   static_cast<int>(e.level) - 1, e.number, escape_html(e.text));
  return out;
}

}  // namespace orv_zivu
