/*
 * Converts between byte offsets and line and column places by scanning the text from its start,
 * limiting values that are out of range instead of refusing them.
 */
#include <orv_tavu_component/documents/document/places.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>

namespace orv_tavu_component::documents::document {

Place place_of_byte(std::string_view text, size_t byte) {
  Place p;
  size_t from = 0;
  byte = std::min(byte, text.size());
  for (size_t i = 0; i < byte; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      from = i + 1;
    }
  }
  // A byte inside a character counts that character in full: in UTF-8 "aé", bytes 2 and 3 both
  // give column 2.
  for (size_t i = from; i < byte; i += tree::chars::decode_at(text, i).second) ++p.column;
  return p;
}

size_t line_start_byte(std::string_view text, uint64_t line) {
  size_t at = 0;
  for (uint64_t l = 0; l < line; ++l) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return at;
}

size_t byte_of_place(std::string_view text, Place place) {
  size_t at = line_start_byte(text, place.line);
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  for (uint64_t c = 0; c < place.column && at < end; ++c) at += tree::chars::decode_at(text, at).second;
  return std::min(at, end);
}

}  // namespace orv_tavu_component::documents::document
