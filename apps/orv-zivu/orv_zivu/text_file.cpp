#include <orv_zivu/text_file.hpp>

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orv_zivu {
namespace {

// The count of valid UTF-8 bytes before the first bad one, or the whole length.
std::size_t valid_utf8_prefix(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  // Indices are sizes: a file may be longer than an int reaches.
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII need no decoding: eight bytes at a time while none has its top bit set.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i < n && p[i] < 0x80) {
      ++i;
      continue;
    }
    if (i >= n) break;
    std::size_t at = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return at;
  }
  return s.size();
}

}  // namespace

orv::Result<TextFile> decode_text_file(std::string bytes) {
  if (bytes.size() >= 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")))
    return orv::fail(orv::ErrorKind::InvalidData, "UTF-16 text is not read");
  bool bom = bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF");
  std::string_view rest = std::string_view(bytes).substr(bom ? 3 : 0);
  if (std::size_t good = valid_utf8_prefix(rest); good != rest.size())
    return orv::fail(orv::ErrorKind::InvalidData, "not UTF-8 at byte {}", good);

  auto feeds = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
  std::size_t pairs = 0;
  TextFile f;
  f.text.reserve(rest.size());
  // Copies the stretches between CR LF pairs whole, each pair as its LF.
  for (std::size_t from = 0;;) {
    std::size_t cr = rest.find("\r\n", from);
    if (cr == std::string_view::npos) {
      f.text.append(rest.substr(from));
      break;
    }
    ++pairs;
    f.text.append(rest.substr(from, cr - from));
    f.text += '\n';
    from = cr + 2;
  }
  f.bom = bom;
  f.crlf = pairs > feeds - pairs;
  f.bytes = std::move(bytes);
  return f;
}

std::string encode_text_file(const TextFile& form, std::string_view text) {
  if (text == form.text) return form.bytes;
  return encode_text_form(form.bom, form.crlf, text);
}

std::string encode_text_form(bool bom, bool crlf, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 3);
  if (bom) out += "\xEF\xBB\xBF";
  if (!crlf) return out.append(text);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace orv_zivu
