#include <orv_zivu/search_fold.hpp>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace orv_zivu {
namespace {

constexpr UChar32 kFinalSigma = 0x03C2, kSigma = 0x03C3;

void append_utf8(std::string& out, UChar32 c) {
  char buf[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  out.append(buf, static_cast<std::size_t>(n));
}

// The full lowercase mapping of one character alone, which is one to three characters.
void append_lowered(std::string& out, UChar32 c) {
  UChar src[U16_MAX_LENGTH];
  std::int32_t len = 0;
  U16_APPEND_UNSAFE(src, len, c);
  UChar dest[8];
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t n = u_strToLower(dest, 8, src, len, "", &err);
  if (U_FAILURE(err) || n > 8) {
    append_utf8(out, c);
    return;
  }
  for (std::int32_t i = 0; i < n;) {
    UChar32 lowered;
    U16_NEXT(dest, i, n, lowered);
    append_utf8(out, lowered == kFinalSigma ? kSigma : lowered);
  }
}

}  // namespace

void fold_for_search(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  auto n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      char c = static_cast<char>(p[i++]);
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) c = 0xFFFD;
    if (c == kFinalSigma) c = kSigma;
    append_lowered(out, c);
  }
}

}  // namespace orv_zivu
