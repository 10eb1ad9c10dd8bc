// Static tables of texts packed at compile time into one run of characters with the offset of
// each text. A table of views or pointers holds an address per text: each one is a relocation the
// loader writes at every start, into pages it then copies for the process alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace orv {

// `Rows` rows of `Columns` texts each, the texts one after the other in row order.
template <std::size_t Rows, std::size_t Columns, std::size_t Bytes>
struct PackedStrings {
  std::array<char, Bytes == 0 ? 1 : Bytes> chars{};
  // Where each text starts, and after the last one where the characters end.
  std::array<std::uint32_t, Rows * Columns + 1> starts{};

  static constexpr std::size_t size() { return Rows; }

  constexpr std::string_view at(std::size_t row, std::size_t column) const {
    const std::size_t i = row * Columns + column;
    return {chars.data() + starts[i], starts[i + 1] - starts[i]};
  }

  // The row whose text in `column` is `text`, for rows sorted by that column in byte order;
  // `size()` when there is none.
  constexpr std::size_t find_sorted(std::string_view text, std::size_t column = 0) const {
    std::size_t lo = 0, hi = Rows;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (at(mid, column) < text) lo = mid + 1;
      else hi = mid;
    }
    return lo < Rows && at(lo, column) == text ? lo : Rows;
  }
};

// The characters of every text `texts` picks from the rows (a `std::array` of views per row).
template <typename Row, std::size_t Rows, typename Texts>
constexpr std::size_t packed_bytes(const Row (&rows)[Rows], Texts texts) {
  std::size_t n = 0;
  for (const Row& r : rows)
    for (std::string_view t : texts(r)) n += t.size();
  return n;
}

// The rows' texts packed; `Bytes` is `packed_bytes` of the same rows and picker.
template <std::size_t Bytes, typename Row, std::size_t Rows, typename Texts>
constexpr auto pack_strings(const Row (&rows)[Rows], Texts texts) {
  constexpr std::size_t kColumns = std::tuple_size_v<decltype(texts(rows[0]))>;
  PackedStrings<Rows, kColumns, Bytes> out{};
  std::uint32_t at = 0;
  std::size_t i = 0;
  for (const Row& r : rows) {
    for (std::string_view t : texts(r)) {
      out.starts[i++] = at;
      for (char c : t) out.chars[at++] = c;
    }
  }
  out.starts[i] = at;
  return out;
}

}  // namespace orv
