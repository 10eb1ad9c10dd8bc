#include <orv_ui/i18n/catalogue.hpp>

#include <orv_ui/i18n/tables/table.hpp>

#include <orv/stop.hpp>

#include <array>

namespace orv_ui::i18n {
namespace {

using tables::Lists;

constexpr std::array<Lists (*)(), kTableCount> kTables{
    tables::table_01, tables::table_02, tables::table_03, tables::table_04, tables::table_05,
    tables::table_06, tables::table_07, tables::table_08, tables::table_09, tables::table_10,
    tables::table_11, tables::table_12, tables::table_13, tables::table_14, tables::table_15,
    tables::table_16, tables::table_17, tables::table_18, tables::table_19, tables::table_20,
    tables::table_21,
};

Lists table(std::size_t index) {
  ORV_ASSERT(index < kTableCount, "a catalogue table index is below 21");
  return kTables[index]();
}

template <typename Pick>
std::vector<Entry> concatenate(Pick pick) {
  std::vector<Entry> out;
  out.reserve(1879);
  for (std::size_t i = 0; i < kTableCount; ++i) {
    std::span<const Entry> t = pick(table(i));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

}  // namespace

std::span<const Entry> english_table(std::size_t index) { return table(index).english; }
std::span<const Entry> chinese_table(std::size_t index) { return table(index).chinese; }

std::vector<Entry> english_catalogue() {
  return concatenate([](const Lists& l) { return l.english; });
}
std::vector<Entry> chinese_catalogue() {
  return concatenate([](const Lists& l) { return l.chinese; });
}

}  // namespace orv_ui::i18n
