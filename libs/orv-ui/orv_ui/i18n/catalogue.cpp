/*
 * Unpacks the translation tables into lists of key and text entries, for one table or for the
 * whole catalogue. Both ways go through append, which picks the English or the Chinese text of
 * each row, so the two languages have the same keys in the same order. Each call builds its list
 * anew.
 */
#include <orv_ui/i18n/catalogue.hpp>

#include <orv_ui/i18n/tables/table.hpp>

#include <orv/stop.hpp>

#include <array>

namespace orv_ui::i18n {
namespace {

using tables::Lists;

// Indexes count from zero: index 0 is table_01 and index 20 is table_21.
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

enum class Language { English, Chinese };

// A row holds offsets and lengths into the table's one character block: a key at 4 with size 3 is
// characters 4 to 6.
void append(const Lists& lists, Language language, std::vector<Entry>& out) {
  for (const tables::PackedRow& r : lists.rows) {
    const bool english = language == Language::English;
    out.push_back(Entry{lists.chars.substr(r.key, r.key_size),
                        lists.chars.substr(english ? r.english : r.chinese, english ? r.english_size : r.chinese_size)});
  }
}

std::vector<Entry> one_table(std::size_t index, Language language) {
  const Lists lists = table(index);
  std::vector<Entry> out;
  out.reserve(lists.rows.size());
  append(lists, language, out);
  return out;
}

std::vector<Entry> concatenate(Language language) {
  std::vector<Entry> out;
  // Only a capacity hint: with more rows the list still grows.
  out.reserve(1885);
  for (std::size_t i = 0; i < kTableCount; ++i) append(table(i), language, out);
  return out;
}

}  // namespace

std::vector<Entry> english_table(std::size_t index) { return one_table(index, Language::English); }
std::vector<Entry> chinese_table(std::size_t index) { return one_table(index, Language::Chinese); }

std::vector<Entry> english_catalogue() { return concatenate(Language::English); }
std::vector<Entry> chinese_catalogue() { return concatenate(Language::Chinese); }

}  // namespace orv_ui::i18n
