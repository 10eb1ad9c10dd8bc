// Fonts as the text system addresses them: a family by name with a weight and a slant, and the
// weight words that typographic family names carry.
#pragma once

#include <cstdint>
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

}  // namespace orv_gui
