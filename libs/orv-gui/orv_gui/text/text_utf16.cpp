/*
 * Converts between UTF-8 byte offsets and UTF-16 indices in two ways. The map decodes the text
 * strictly once and then answers each lookup from a table, so it has to be built before it is
 * asked. The free functions keep nothing and walk the text on each call, taking character lengths
 * from the lead bytes without validating the sequences.
 */
#include <orv_gui/text/text_utf16.hpp>

#include <orv/stop.hpp>

namespace orv_gui {

namespace {

// Decodes one code point at `i`; returns its length, 0 when the sequence is invalid.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len;
  if (c < 0x80) { cp = c; return 1; }
  // 0xC0 and 0xC1 could only start overlong forms, so they are left out here and two-byte results
  // need no range check below.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return 0;
  if (i + len > s.size()) return 0;
  // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

bool Utf16Map::build(std::string_view s) {
  u16_.clear();
  byte_of_.clear();
  u16_of_.assign(s.size() + 1, 0);
  u16_.reserve(s.size());
  byte_of_.reserve(s.size() + 1);
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t len = decode(s, i, cp);
    if (len == 0) {
      u16_.clear();
      byte_of_.clear();
      u16_of_.clear();
      return false;
    }
    uint32_t here = static_cast<uint32_t>(u16_.size());
    // Every byte of a character gets the index of its first unit, so an offset inside a character
    // maps to the character's start.
    for (size_t k = 0; k < len; ++k) u16_of_[i + k] = here;
    // U+1F600 leaves 0xF600 after the subtraction, which splits into the pair D83D DE00.
    if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      u16_.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      u16_.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      byte_of_.push_back(static_cast<uint32_t>(i));
      // The low half maps after the character: that is the rounding rule of the layer.
      byte_of_.push_back(static_cast<uint32_t>(i + len));
    } else {
      u16_.push_back(static_cast<char16_t>(cp));
      byte_of_.push_back(static_cast<uint32_t>(i));
    }
    i += len;
  }
  // Both tables get an entry for the end, so the end offset converts too; an empty text has just
  // that entry.
  byte_of_.push_back(static_cast<uint32_t>(s.size()));
  u16_of_[s.size()] = static_cast<uint32_t>(u16_.size());
  return true;
}

uint32_t Utf16Map::to_byte(uint32_t u16) const {
  // An index past the end gives the end; the table is empty only before a build or after a failed
  // one.
  if (u16 >= byte_of_.size()) return byte_of_.empty() ? 0 : byte_of_.back();
  return byte_of_[u16];
}

uint32_t Utf16Map::to_utf16(uint32_t byte) const {
  // After a failed build the table is empty, so not even offset 0 meets this condition.
  ORV_ASSERT(byte < u16_of_.size(), "text position past the end of the text");
  return u16_of_[byte];
}

bool is_char_boundary(std::string_view text, size_t byte) {
  if (byte == 0 || byte == text.size()) return true;
  if (byte > text.size()) return false;
  return (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80;
}

std::pair<size_t, size_t> utf16_range_to_bytes(std::string_view text, size_t u16_start, size_t u16_end) {
  if (text.empty()) return {0, 0};
  auto to_byte = [&](size_t count) {
    size_t units = 0, i = 0;
    // With a one-byte character followed by a four-byte one, count 2 falls inside the pair: the
    // units go from 1 to 3 and the result is byte 5.
    while (i < text.size() && units < count) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      units += len == 4 ? 2 : 1;
      i += len;
    }
    // A last character cut short would carry the offset past the text, hence the cap.
    return std::min(i, text.size());
  };
  return {to_byte(u16_start), to_byte(u16_end)};
}

std::pair<size_t, size_t> bytes_to_utf16_range(std::string_view text, size_t start, size_t end) {
  ORV_ASSERT(is_char_boundary(text, start) && is_char_boundary(text, end),
             "text position not on a character boundary");
  auto to_u16 = [&](size_t byte) {
    size_t units = 0;
    for (size_t i = 0; i < byte; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      // Only lead bytes count, and a four-byte character counts as two units.
      if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
  };
  return {to_u16(start), to_u16(end)};
}

}  // namespace orv_gui
