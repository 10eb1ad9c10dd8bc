#include <orv/packed_strings.hpp>

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct PackedPair {
  std::string_view key;
  std::string_view value;
};

// Sorted by key; empty texts at the start, between and at the end: each text ends where the next
// one starts.
constexpr PackedPair kPackedPairs[] = {
    {"", "first"}, {"amp", "&"}, {"last", ""}, {"none", ""}, {"two", "\xE2\x89\xA7\xCC\xB8"}};
constexpr auto kPackedPick = [](const PackedPair& p) { return std::array{p.key, p.value}; };
constexpr auto kPackedTable = orv::pack_strings<orv::packed_bytes(kPackedPairs, kPackedPick)>(kPackedPairs, kPackedPick);
static_assert(kPackedTable.at(1, 1) == "&", "the table is readable at compile time");

TEST(PackedStrings, EveryTextComesBackWhole) {
  ASSERT_EQ(kPackedTable.size(), std::size(kPackedPairs));
  EXPECT_EQ(kPackedTable.chars.size(), std::string_view("firstamp&lastnonetwo\xE2\x89\xA7\xCC\xB8").size());
  for (std::size_t i = 0; i < std::size(kPackedPairs); ++i) {
    EXPECT_EQ(kPackedTable.at(i, 0), kPackedPairs[i].key) << i;
    EXPECT_EQ(kPackedTable.at(i, 1), kPackedPairs[i].value) << i;
  }
}

TEST(PackedStrings, SortedLookupFindsEveryKeyAndNoOther) {
  for (std::size_t i = 0; i < std::size(kPackedPairs); ++i) EXPECT_EQ(kPackedTable.find_sorted(kPackedPairs[i].key), i);
  // Before the first key but the empty one, between keys, a key's prefix and extension, past the last.
  for (std::string_view missing : {"a", "am", "amps", "m", "nonf", "zz"})
    EXPECT_EQ(kPackedTable.find_sorted(missing), kPackedTable.size()) << missing;
}

}  // namespace
