// Byte offsets at the API, UTF-16 indices inside: the map of one text between the two, and the
// conversion helpers with the layer's rounding rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_gui {

// The UTF-16 form of a valid UTF-8 text with the offsets of both forms, built in one pass.
class Utf16Map {
 public:
  // Fails (returns false) when `utf8` is not valid UTF-8; the map is then empty.
  bool build(std::string_view utf8);

  const std::u16string& utf16() const { return u16_; }
  // The byte offset of a UTF-16 index; an index inside a surrogate pair lands after the character.
  uint32_t to_byte(uint32_t u16) const;
  // The UTF-16 index of a byte offset on a character boundary.
  uint32_t to_utf16(uint32_t byte) const;

 private:
  std::u16string u16_;
  std::vector<uint32_t> byte_of_;  // one per UTF-16 unit, plus the end
  std::vector<uint32_t> u16_of_;   // one per byte, plus the end
};

// True when `byte` is 0, the end, or the first byte of a character of `text`.
bool is_char_boundary(std::string_view text, size_t byte);

// UTF-16 counts to byte counts over `text`: a count inside a surrogate pair lands after that
// character, a count past the end is the end; an empty text gives (0, 0).
std::pair<size_t, size_t> utf16_range_to_bytes(std::string_view text, size_t u16_start, size_t u16_end);
// The UTF-16 range of a byte range whose ends lie on character boundaries.
std::pair<size_t, size_t> bytes_to_utf16_range(std::string_view text, size_t start, size_t end);

}  // namespace orv_gui
