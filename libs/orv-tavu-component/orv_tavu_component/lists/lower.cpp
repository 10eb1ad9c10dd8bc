/*
 * Lower-cases text for comparison, with plain arithmetic for ASCII and ICU for the rest. Where ICU
 * fails, both functions hand back their input unchanged instead of reporting an error.
 */
#include <orv_tavu_component/lists/lower.hpp>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace orv_tavu_component::lists {

namespace {
bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

std::string lower_text(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open("", 0, &err), ucasemap_close);
  if (U_FAILURE(err)) return std::string(utf8);
  std::string out(utf8.size() + 16, '\0');
  // The first round guesses the size and the second uses the length ICU reported. Twenty U+0130
  // take 40 bytes, so 56 are offered, but their lower case needs 60 and the loop runs again.
  for (int round = 0; round < 2; ++round) {
    err = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                     static_cast<int32_t>(utf8.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), '\0');
      continue;
    }
    // Invalid input is kept as it was rather than dropped.
    if (U_FAILURE(err)) return std::string(utf8);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::string(utf8);
}

char32_t lower_first(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  UChar in[2];
  int32_t len = 0;
  UBool bad = false;
  // A scalar above U+FFFF becomes two UTF-16 units: U+10400 goes in as a pair, and `U16_NEXT`
  // reads the lowered pair back as U+10428.
  U16_APPEND(in, len, 2, static_cast<UChar32>(c), bad);
  if (bad) return c;
  UChar out[8];
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(out, 8, in, len, "", &err);
  if (U_FAILURE(err) || n <= 0) return c;
  UChar32 first;
  int32_t i = 0;
  U16_NEXT(out, i, n, first);
  return static_cast<char32_t>(first);
}

}  // namespace orv_tavu_component::lists
