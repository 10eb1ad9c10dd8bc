// The generated table of the library's own files: path and bytes, sorted by path in byte order.
// Its source is written at build time from the pinned data packages (tools/gen/assets.mjs).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orv_tavu_component::detail {

struct EmbeddedFile {
  std::string_view path;
  std::span<const unsigned char> bytes;
};

inline constexpr std::size_t embedded_file_count = 319;

// File `i` (below `embedded_file_count`) of the table.
EmbeddedFile embedded_file(std::size_t i);

}  // namespace orv_tavu_component::detail
