// What the last secondary press on a document hit, as the view's context menu reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace orv_zivu::view {

namespace target {
struct Block {
  std::optional<std::string> link;
  std::optional<std::string> picture;
  std::optional<std::string> code;
  uint64_t place = 0;  // the pressed block's or picture's byte offset, handed back unchanged
  uint8_t kind = 0;    // 0 paragraph … 14 any other spot
  uint8_t level = 0;   // a heading's level
  bool in_table = false;
};
struct Source {};
struct Preview {};
}  // namespace target
using MenuTarget = std::variant<target::Block, target::Source, target::Preview>;

}  // namespace orv_zivu::view
