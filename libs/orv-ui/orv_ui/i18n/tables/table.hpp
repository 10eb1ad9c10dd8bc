// How a catalogue table is written: one row per key with both texts, split at compile time into
// the English and the Chinese list so that the two can never disagree on a key.
#pragma once

#include <orv_ui/i18n/catalogue.hpp>

#include <array>
#include <string_view>

namespace orv_ui::i18n::tables {

struct Row {
  std::string_view key;
  std::string_view english;
  std::string_view chinese;
};

struct Lists {
  std::span<const Entry> english;
  std::span<const Entry> chinese;
};

template <std::size_t N>
struct Split {
  std::array<Entry, N> english;
  std::array<Entry, N> chinese;
};

template <std::size_t N>
constexpr Split<N> split(const Row (&rows)[N]) {
  Split<N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out.english[i] = Entry{rows[i].key, rows[i].english};
    out.chinese[i] = Entry{rows[i].key, rows[i].chinese};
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
