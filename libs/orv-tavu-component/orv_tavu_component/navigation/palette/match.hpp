// The palette's matcher and ranker: the typed query, white space dropped and lower-cased, is found
// in a label as a subsequence, tightened backwards from the earliest full match, scored for word
// starts and adjacency, and marked as byte ranges; items sort by score, then by shorter label, and
// groups by their best item. Positions count scalars, ranges count bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::navigation::palette {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct PaletteItem {
  std::string id;
  std::string label;
  std::optional<std::string> hint;
  std::optional<std::string> icon;  // a name of the kit's icon set
};

struct PaletteGroup {
  std::optional<std::string> title;
  std::vector<PaletteItem> items;
};

struct PaletteMatch {
  std::vector<ByteRange> ranges;
  std::int32_t score = 0;
  friend bool operator==(const PaletteMatch&, const PaletteMatch&) = default;
};

struct PaletteRow {
  std::string id;
  std::string label;
  std::vector<ByteRange> ranges;
  std::optional<std::string> hint;
  std::optional<std::string> icon;
};

struct PaletteSection {
  std::optional<std::string> title;
  std::vector<PaletteRow> rows;
  std::int32_t best = 0;
};

std::vector<char32_t> palette_query_chars(std::string_view query);
std::optional<PaletteMatch> palette_match(std::string_view query, std::string_view label);
std::vector<std::pair<PaletteItem, PaletteMatch>> palette_filter_group(std::string_view query,
                                                                       const PaletteGroup& group);
std::optional<PaletteSection> palette_rank_group(std::string_view query, const PaletteGroup& group);
std::vector<PaletteSection> palette_rank_groups(std::string_view query, const std::vector<PaletteGroup>& groups);

}  // namespace orv_tavu_component::navigation::palette
