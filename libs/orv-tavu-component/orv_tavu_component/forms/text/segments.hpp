// Unicode segmentation of a field's text: extended grapheme clusters and word segments, every
// position a UTF-8 byte offset. The field's character steps, word motions and masking use them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv_tavu_component::forms::text {

// The cluster boundary before `at` (0 at the start), or the one after it (the text's end last).
std::uint64_t previous_grapheme_boundary(std::string_view text, std::uint64_t at);
std::uint64_t next_grapheme_boundary(std::string_view text, std::uint64_t at);
// The clusters that start before byte `upto` (the whole text by default).
std::uint64_t grapheme_count(std::string_view text, std::uint64_t upto = UINT64_MAX);
// The byte offset after the first `n` clusters, the text's end when it has fewer.
std::uint64_t grapheme_offset(std::string_view text, std::uint64_t n);

struct Segment {
  std::uint64_t start = 0, end = 0;
  bool operator==(const Segment&) const = default;
};

// The word segments of the whole text in order, white-space runs and punctuation included.
std::vector<Segment> word_segments(std::string_view text);
// True when every character of the slice is white space.
bool is_blank(std::string_view slice);

}  // namespace orv_tavu_component::forms::text
