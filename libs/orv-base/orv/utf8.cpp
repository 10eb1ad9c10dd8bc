/*
 * Both public functions walk the bytes with sequence_at, which gives either a valid length to step
 * over or the count of bad bytes to replace. As that count is at least 1, the lossy walk moves on
 * even through garbage.
 */
#include <orv/utf8.hpp>

namespace orv {
namespace {

// Length of the valid sequence starting at i, or 0 with `bad` set to the length of the maximal
// subpart of an ill-formed sequence (at least 1).
size_t sequence_at(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t need;
  // The bounds narrow only the second byte, which rules out overlong forms, surrogates and values
  // past U+10FFFF: ED A0 fails because A0 is above 9F.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) { need = 2; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) { need = 2; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) { need = 3; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) { need = 3; hi = 0x8F; }
  else { bad = 1; return 0; }
  size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) { bad = k; return 0; }
    unsigned char t = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // The k bytes accepted so far are bad, and the offending one is read afresh: E2 82 41 becomes
    // one U+FFFD and "A".
    if (t < l || t > h) { bad = k; return 0; }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence_at(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence_at(bytes, i, bad);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  return out;
}

}  // namespace orv
