// The one edit between two texts: the bytes they share at their start and at their end, found a
// block at a time, since a long field's text is compared with the last one at each key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace orv_tavu_component::forms::text {

// Bytes [at, old_end) of the old text became [at, new_end) of the new one.
struct TextEdit {
  std::size_t at = 0, old_end = 0, new_end = 0;
};

inline TextEdit edit_between(std::string_view before, std::string_view after) {
  constexpr std::size_t block = 4096;
  const std::size_t common = std::min(before.size(), after.size());
  std::size_t p = 0;
  while (p + block <= common && std::memcmp(before.data() + p, after.data() + p, block) == 0) p += block;
  while (p < common && before[p] == after[p]) ++p;
  std::size_t q = 0;
  const std::size_t tail = common - p;  // the shared end may not reach into the shared start
  while (q + block <= tail &&
         std::memcmp(before.data() + before.size() - q - block, after.data() + after.size() - q - block, block) == 0)
    q += block;
  while (q < tail && before[before.size() - 1 - q] == after[after.size() - 1 - q]) ++q;
  return {p, before.size() - q, after.size() - q};
}

}  // namespace orv_tavu_component::forms::text
