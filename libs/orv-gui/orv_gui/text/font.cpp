/*
 * Reads a weight out of a font name's last word, and a face's bold and italic flags out of the
 * bytes of a font file. The file reader goes from the header to the table directory, then to the
 * OS/2 table, and every read is bounds-checked, so a truncated file yields none.
 */
#include <orv_gui/text/font.hpp>

#include <array>
#include <cctype>
#include <utility>

namespace orv_gui {

namespace {

// Reads n bytes, most significant first: 01 2C gives 300. n may be at most 4, the width of the
// result. Testing at against the size first keeps the subtraction from wrapping.
std::optional<uint32_t> be(std::span<const std::byte> b, size_t at, size_t n) {
  if (at > b.size() || b.size() - at < n) return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | std::to_integer<uint32_t>(b[at + i]);
  return v;
}

// The offset and length of table `tag` in the font directory at `dir`.
std::optional<std::pair<size_t, size_t>> find_table(std::span<const std::byte> b, size_t dir, std::string_view tag) {
  auto count = be(b, dir + 4, 2);
  if (!count) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    // Records of 16 bytes follow a 12-byte header, with the tag at 0, the offset at 8 and the
    // length at 12. The offset counts from the start of the file, not from dir.
    size_t rec = dir + 12 + size_t(i) * 16;
    auto t = be(b, rec, 4), off = be(b, rec + 8, 4), len = be(b, rec + 12, 4);
    if (!t || !off || !len) return std::nullopt;
    uint32_t want = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                    (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
    if (*t == want) return std::pair<size_t, size_t>{*off, *len};
  }
  return std::nullopt;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Weight 0 means no suffix was found and the name is returned whole, as for a bare "Bold".
FamilyWeight split_weight_suffix(std::string_view name) {
  // "Semi Bold" must precede "Bold", or "Inter Semi Bold" would split into "Inter Semi" and 700.
  static constexpr std::array<std::pair<std::string_view, uint16_t>, 13> words{{
      {"Thin", 100}, {"ExtraLight", 200}, {"UltraLight", 200}, {"Light", 300}, {"Medium", 500},
      {"SemiBold", 600}, {"DemiBold", 600}, {"Semi Bold", 600}, {"Bold", 700}, {"ExtraBold", 800},
      {"UltraBold", 800}, {"Black", 900}, {"Heavy", 900},
  }};
  for (auto [word, weight] : words) {
    if (name.size() <= word.size() + 1) continue;
    std::string_view tail = name.substr(name.size() - word.size());
    if (name[name.size() - word.size() - 1] != ' ' || !same_word(tail, word)) continue;
    std::string_view family = name.substr(0, name.size() - word.size() - 1);
    while (!family.empty() && family.back() == ' ') family.remove_suffix(1);
    if (family.empty()) break;
    return {std::string(family), weight};
  }
  return {std::string(name), 0};
}

std::optional<FaceStyle> read_face_style(std::span<const std::byte> file) {
  auto tag = be(file, 0, 4);
  if (!tag) return std::nullopt;
  size_t dir = 0;
  if (*tag == 0x74746366) {  // "ttcf": the first face's directory
    auto first = be(file, 12, 4);
    if (!first) return std::nullopt;
    dir = *first;
  }
  auto os2 = find_table(file, dir, "OS/2");
  // The selection flags are the two bytes at 62, so the table needs at least 64.
  if (!os2 || os2->second < 64) return std::nullopt;
  auto selection = be(file, os2->first + 62, 2);
  if (!selection) return std::nullopt;
  FaceStyle style;
  // Only the bold bit is consulted, so the weight is either 700 or 400.
  style.weight = (*selection & 0x0020) ? 700 : 400;
  style.italic = (*selection & 0x0201) != 0;  // italic or oblique
  return style;
}

}  // namespace orv_gui
