// Places in a text: a line (line feeds before the position) and a column (characters since the
// line's start), both from 0; only line feeds break lines, a carriage return is a character.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv_tavu_component::documents::document {

struct Place {
  uint64_t line = 0;
  uint64_t column = 0;
  bool operator==(const Place&) const = default;
};

Place place_of_byte(std::string_view text, size_t byte);
// The byte of a place: the line limited to the last one, the column to the line's end.
size_t byte_of_place(std::string_view text, Place place);
// The start byte of a line, limited to the last line.
size_t line_start_byte(std::string_view text, uint64_t line);

}  // namespace orv_tavu_component::documents::document
