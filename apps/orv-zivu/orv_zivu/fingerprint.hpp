// The text fingerprint: how the editor tells whether a text differs from what it loaded or saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv_zivu {

// SipHash-1-3 with both keys 0 over the bytes, in one call.
std::uint64_t siphash13(std::string_view bytes);

// "<byte length>:<16 lower-case hex digits>" of SipHash-1-3 (zero keys) over the text's bytes
// followed by one byte 0xFF. Two texts count as the same exactly when these strings are equal.
std::string text_fingerprint(std::string_view text);

// Whether `text_fingerprint(text) == fingerprint`, hashing only when the byte lengths agree: asked
// at every keystroke, and a typed character already changes the length.
bool matches_fingerprint(std::string_view text, std::string_view fingerprint);

}  // namespace orv_zivu
