// What lies at a byte of a Markdown text: the link, picture and code block there, the top-level
// block's kind and whether the byte is in a table. A pure function for the context menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::documents::document {

// The block kind of a byte that no top-level block holds.
inline constexpr uint8_t kNoBlockKind = 14;

struct PointContext {
  std::optional<std::string> link;
  std::optional<std::string> image;
  std::optional<std::string> code;
  uint64_t offset = 0;
  uint8_t block_kind = kNoBlockKind;
  uint8_t level = 0;
  bool in_table = false;
  bool operator==(const PointContext&) const = default;
};

PointContext read_point_context(std::string_view text, size_t offset);

}  // namespace orv_tavu_component::documents::document
