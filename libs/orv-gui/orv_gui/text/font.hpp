// Fonts as the text system addresses them: a family by name with a weight and a slant, and the
// weight words that typographic family names carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv_gui {

struct FontSpec {
  std::string family;
  uint16_t weight = 400;  // 100..900; the layer uses 400, 500, 600 and 700
  bool italic = false;

  bool operator==(const FontSpec&) const = default;
};

// A face's family name split into the family and the weight its last word names:
// "Inter SemiBold" is {"Inter", 600}. A name without a weight word comes back whole, weight 0.
struct FamilyWeight {
  std::string family;
  uint16_t weight = 0;
};
FamilyWeight split_weight_suffix(std::string_view name);

// What the font engine files a face under, read from the file's style bits without opening it:
// bold (700) or regular (400), and slanted or not; nothing when the file has no such table.
struct FaceStyle {
  uint16_t weight = 400;
  bool italic = false;
  bool operator==(const FaceStyle&) const = default;
};
std::optional<FaceStyle> read_face_style(std::span<const std::byte> file);

}  // namespace orv_gui
