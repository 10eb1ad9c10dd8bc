/*
 * Converts between byte offsets in a UTF-8 text and counts of UTF-16 units or characters, using a
 * list of blocks that each hold their byte, unit and character totals. Once the list is built, a
 * question skips whole blocks by their totals and reads text inside one block at most. The first
 * question builds the list; after that each change must be reported while the old text is still at
 * hand, or the totals drift from the text. Blocks grown too long are cut again at the next
 * question, from the new text.
 */
#include <orv_tavu_component/editor/utf16_index.hpp>

#include <algorithm>
#include <utility>

namespace orv_tavu_component::editor {
namespace {

// A target, not an exact length: cuts move forward to a character boundary, and edits may shrink a
// block or grow it to twice this before it is cut again.
constexpr std::uint64_t block_size = 65536;

bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The blocks from the start for as long as `takes` lets each in whole: where the next begins, the
// count (`count` of each) they hold together, and the index of the next block.
struct Walked {
  std::uint64_t at = 0;
  std::uint64_t counted = 0;
  std::size_t next = 0;
};

// When every block is taken, `next` equals the block count, so callers test it before indexing,
// and `at` is the text length.
template <typename Blocks, typename Count, typename Takes>
Walked whole_blocks(const Blocks& blocks, Count count, Takes takes) {
  Walked w;
  for (const auto& b : blocks) {
    if (!takes(w.at, w.counted, b)) break;
    w.at += b.bytes;
    w.counted += count(b);
    ++w.next;
  }
  return w;
}

// A block of single-byte characters counts one unit and one character a byte: no walk inside it.
template <typename Block>
bool plain(const Block& b) {
  return b.units == b.bytes && b.chars == b.bytes;
}

}  // namespace

// Each byte's share depends on that byte alone, so the counts of adjoining pieces add up to the
// count of the whole; `replacing` relies on this to subtract and add.
std::uint64_t utf16_units(std::string_view s) {
  // A lead byte counts one unit, a four-byte lead two.
  std::uint64_t n = 0;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
  }
  return n;
}

std::uint64_t char_units(std::string_view s) {
  std::uint64_t n = 0;
  for (char ch : s) n += is_continuation(ch) ? 0 : 1;
  return n;
}

void Utf16Index::ready(std::string_view text) {
  if (blocks_.empty()) build(text);
  else if (split_due_) split_large(text);
}

void Utf16Index::build(std::string_view text) {
  blocks_.clear();
  for (std::uint64_t at = 0; at < text.size();) {
    // A block must start on a lead byte, since `offset_of` reads a character's length from the
    // first byte it meets. If a three-byte character starts at 65535, the first block ends at
    // 65538.
    std::uint64_t end = std::min<std::uint64_t>(text.size(), at + block_size);
    while (end < text.size() && is_continuation(text[end])) ++end;
    const std::string_view part = text.substr(at, end - at);
    blocks_.push_back({end - at, utf16_units(part), char_units(part)});
    at = end;
  }
  // One empty block stands for the empty text, so that a built index is never empty.
  if (blocks_.empty()) blocks_.push_back({0, 0, 0});
  split_due_ = false;
}

void Utf16Index::split_large(std::string_view text) {
  std::vector<Block> out;
  out.reserve(blocks_.size());
  std::uint64_t at = 0;
  for (const Block& b : blocks_) {
    // Blocks within the limit keep their totals without their text being read. An ASCII block of
    // 131073 bytes becomes blocks of 65536, 65536 and 1.
    if (b.bytes <= 2 * block_size) {
      out.push_back(b);
    } else {
      for (std::uint64_t from = at, stop = at + b.bytes; from < stop;) {
        std::uint64_t end = std::min(stop, from + block_size);
        while (end < stop && is_continuation(text[end])) ++end;
        const std::string_view part = text.substr(from, end - from);
        out.push_back({end - from, utf16_units(part), char_units(part)});
        from = end;
      }
    }
    at += b.bytes;
  }
  blocks_ = std::move(out);
  split_due_ = false;
}

// `text` is the text before the change, as the removed bytes are counted from it.
void Utf16Index::replacing(std::string_view text, std::uint64_t start, std::uint64_t end, std::string_view inserted) {
  // Nothing is built yet, so the first question will count the new text in full.
  if (blocks_.empty()) return;
  // The blocks from the one holding `start` to the one holding `end` become one.
  std::size_t first = 0;
  std::uint64_t at = 0;
  while (first + 1 < blocks_.size() && at + blocks_[first].bytes <= start) at += blocks_[first++].bytes;
  std::size_t last = first;
  std::uint64_t last_end = at + blocks_[first].bytes;
  while (last + 1 < blocks_.size() && last_end < end) last_end += blocks_[++last].bytes;
  Block merged{0, 0, 0};
  for (std::size_t k = first; k <= last; ++k) {
    merged.bytes += blocks_[k].bytes;
    merged.units += blocks_[k].units;
    merged.chars += blocks_[k].chars;
  }
  const std::string_view removed = text.substr(start, end - start);
  merged.bytes = merged.bytes - removed.size() + inserted.size();
  merged.units = merged.units - utf16_units(removed) + utf16_units(inserted);
  merged.chars = merged.chars - char_units(removed) + char_units(inserted);
  blocks_[first] = merged;
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first) + 1, blocks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  // The last block stays even at zero bytes, because an empty list means not built.
  if (merged.bytes == 0 && blocks_.size() > 1) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first));
  // The cut has to wait: it reads the new text, which is not available here.
  if (merged.bytes > 2 * block_size) split_due_ = true;
}

std::uint64_t Utf16Index::units_before(std::string_view text, std::uint64_t offset) {
  ready(text);
  // A block ending exactly at `offset` is taken whole, leaving nothing to walk.
  const Walked w = whole_blocks(blocks_, [](const Block& b) { return b.units; },
                                [&](std::uint64_t from, std::uint64_t, const Block& b) { return from + b.bytes <= offset; });
  if (w.next < blocks_.size() && plain(blocks_[w.next])) return w.counted + (offset - w.at);
  return w.counted + utf16_units(text.substr(w.at, offset - w.at));
}

std::uint64_t Utf16Index::offset_of(std::string_view text, std::uint64_t units) {
  ready(text);
  // The strict comparison stops at the block in which the count is reached, so a count met exactly
  // at a block's end gives that end.
  const Walked w = whole_blocks(blocks_, [](const Block& b) { return b.units; },
                                [&](std::uint64_t, std::uint64_t so_far, const Block& b) { return so_far + b.units < units; });
  std::uint64_t at = w.at, counted = w.counted;
  if (w.next < blocks_.size() && plain(blocks_[w.next])) {
    at += std::min(units - counted, blocks_[w.next].bytes);
    counted = units;
  }
  while (at < text.size() && counted < units) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::uint64_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A count inside a surrogate pair overshoots: with a one-byte character then a four-byte one,
    // 2 units go from 1 to 3 and give offset 5.
    counted += len == 4 ? 2 : 1;
    at += len;
  }
  return std::min<std::uint64_t>(at, text.size());
}

std::uint64_t Utf16Index::chars_before(std::string_view text, std::uint64_t offset) {
  ready(text);
  const Walked w = whole_blocks(blocks_, [](const Block& b) { return b.chars; },
                                [&](std::uint64_t from, std::uint64_t, const Block& b) { return from + b.bytes <= offset; });
  if (w.next < blocks_.size() && plain(blocks_[w.next])) return w.counted + (offset - w.at);
  return w.counted + char_units(text.substr(w.at, offset - w.at));
}

std::uint64_t Utf16Index::offset_of_char(std::string_view text, std::uint64_t chars) {
  ready(text);
  const Walked w = whole_blocks(blocks_, [](const Block& b) { return b.chars; },
                                [&](std::uint64_t, std::uint64_t so_far, const Block& b) { return so_far + b.chars < chars; });
  std::uint64_t at = w.at, counted = w.counted;
  if (w.next < blocks_.size() && plain(blocks_[w.next])) {
    const std::uint64_t step = std::min(chars - counted, blocks_[w.next].bytes);
    at += step;
    counted += step;
  }
  for (; at < text.size() && counted < chars; ++counted) {
    // Steps over the lead byte, then its continuation bytes, so `at` rests on a boundary or the
    // text's end.
    do ++at;
    while (at < text.size() && is_continuation(text[at]));
  }
  return at;
}

}  // namespace orv_tavu_component::editor
