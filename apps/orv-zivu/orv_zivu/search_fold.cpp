#include <orv_zivu/search_fold.hpp>

#include <orv/utf8_append.hpp>

#include <unicode/uchar.h>
#include <unicode/utf.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <mutex>

namespace orv_zivu {
namespace {

constexpr UChar32 kFinalSigma = 0x03C2, kSigma = 0x03C3;

// The full lowercase mapping of one character alone, which is one to three characters.
void append_lowered(std::string& out, UChar32 c) {
  UChar src[U16_MAX_LENGTH];
  std::int32_t len = 0;
  U16_APPEND_UNSAFE(src, len, c);
  UChar dest[8];
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t n = u_strToLower(dest, 8, src, len, "", &err);
  if (U_FAILURE(err) || n > 8) {
    orv::append_utf8(out, static_cast<char32_t>(c));
    return;
  }
  for (std::int32_t i = 0; i < n;) {
    UChar32 lowered;
    U16_NEXT(dest, i, n, lowered);
    orv::append_utf8(out, static_cast<char32_t>(lowered == kFinalSigma ? kSigma : lowered));
  }
}

// The folded bytes of every character of the first plane, worked out a block of 256 at a time on
// first use: asking the case mapping for each character alone is what the search would spend
// most of its time on. A length of 0 sends the character to append_lowered.
struct Folded {
  std::uint8_t length = 0;
  char bytes[3] = {};
};

class PlaneTable {
 public:
  const Folded& at(UChar32 c) {
    auto block = static_cast<std::size_t>(c) >> 8;
    std::call_once(built_[block], [&] { build(block); });
    return blocks_[block][static_cast<std::size_t>(c) & 0xFF];
  }

 private:
  void build(std::size_t block) {
    auto& entries = blocks_[block];
    for (std::size_t i = 0; i < 256; ++i) {
      auto c = static_cast<UChar32>((block << 8) | i);
      if (U_IS_SURROGATE(c)) continue;
      std::string out;
      append_lowered(out, c == kFinalSigma ? kSigma : c);
      if (out.size() > sizeof entries[i].bytes) continue;
      entries[i].length = static_cast<std::uint8_t>(out.size());
      out.copy(entries[i].bytes, out.size());
    }
  }

  std::array<std::once_flag, 256> built_;
  std::array<std::array<Folded, 256>, 256> blocks_;
};

PlaneTable& plane_table() {
  static PlaneTable table;
  return table;
}

// Folds character by character; `each` hears of every character with the count of its folded bytes.
template <typename Each>
void fold_each(std::string_view text, std::string& out, Each&& each) {
  out.reserve(out.size() + text.size());
  PlaneTable& table = plane_table();
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      // A run of ASCII goes out whole and is lowered in place.
      std::size_t end = i + 1;
      while (end < n && p[end] < 0x80) ++end;
      std::size_t from = out.size();
      out.append(text.data() + i, end - i);
      for (std::size_t k = from; k < out.size(); ++k) {
        char& c = out[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      for (; i < end; ++i) each(1);
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) c = 0xFFFD;
    std::size_t before = out.size();
    if (c < 0x10000) {
      const Folded& f = table.at(c);
      if (f.length > 0) {
        out.append(f.bytes, f.length);
        each(std::size_t{f.length});
        continue;
      }
    }
    if (c == kFinalSigma) c = kSigma;
    append_lowered(out, c);
    each(out.size() - before);
  }
}

}  // namespace

void fold_for_search(std::string_view text, std::string& out) {
  fold_each(text, out, [](std::size_t) {});
}

void fold_for_search(std::string_view text, std::string& out, std::vector<std::uint32_t>& char_of_byte) {
  std::uint32_t index = 0;
  fold_each(text, out, [&](std::size_t bytes) { char_of_byte.insert(char_of_byte.end(), bytes, index++); });
}

}  // namespace orv_zivu
