// How a catalogue table is written: one row per key with both texts, packed at compile time into
// one run of characters with the offsets of each row's texts, so that the English and the Chinese
// list can never disagree on a key.
#pragma once

#include <orv_ui/i18n/catalogue.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orv_ui::i18n::tables {

struct Row {
  std::string_view key;
  std::string_view english;
  std::string_view chinese;
};

// A row as offsets into its table's characters: a table of views would hold a pointer per text,
// each one a relocation the loader writes into a fresh page at every start.
struct PackedRow {
  std::uint32_t key, key_size;
  std::uint32_t english, english_size;
  std::uint32_t chinese, chinese_size;
};

struct Lists {
  std::string_view chars;
  std::span<const PackedRow> rows;
};

template <std::size_t N, std::size_t Bytes>
struct Packed {
  std::array<char, Bytes> chars;
  std::array<PackedRow, N> rows;
  Lists lists() const { return {std::string_view(chars.data(), chars.size()), rows}; }
};

// The bytes of every text of the rows.
template <std::size_t N>
constexpr std::size_t text_bytes(const Row (&rows)[N]) {
  std::size_t n = 0;
  for (const Row& r : rows) n += r.key.size() + r.english.size() + r.chinese.size();
  return n;
}

// The rows' texts one after the other, each row's key, English and Chinese text.
template <std::size_t Bytes, std::size_t N>
constexpr Packed<N, Bytes> pack(const Row (&rows)[N]) {
  Packed<N, Bytes> out{};
  std::uint32_t at = 0;
  auto put = [&](std::string_view text, std::uint32_t& offset, std::uint32_t& size) {
    offset = at;
    size = static_cast<std::uint32_t>(text.size());
    for (char c : text) out.chars[at++] = c;
  };
  for (std::size_t i = 0; i < N; ++i) {
    put(rows[i].key, out.rows[i].key, out.rows[i].key_size);
    put(rows[i].english, out.rows[i].english, out.rows[i].english_size);
    put(rows[i].chinese, out.rows[i].chinese, out.rows[i].chinese_size);
  }
  return out;
}

Lists table_01();
Lists table_02();
Lists table_03();
Lists table_04();
Lists table_05();
Lists table_06();
Lists table_07();
Lists table_08();
Lists table_09();
Lists table_10();
Lists table_11();
Lists table_12();
Lists table_13();
Lists table_14();
Lists table_15();
Lists table_16();
Lists table_17();
Lists table_18();
Lists table_19();
Lists table_20();
Lists table_21();

}  // namespace orv_ui::i18n::tables
