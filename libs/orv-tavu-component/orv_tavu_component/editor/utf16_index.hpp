// UTF-16 positions and character counts of a long UTF-8 text without counting it from its start:
// the text is cut into blocks, each with its byte length, its UTF-16 units and its characters,
// kept in step with the edits, so that a conversion walks the block list and counts within one
// block only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv_tavu_component::editor {

class Utf16Index {
 public:
  // The UTF-16 units before a byte offset on a character boundary of `text`.
  std::uint64_t units_before(std::string_view text, std::uint64_t offset);
  // The byte offset of a UTF-16 count: a count inside a surrogate pair lands after that character,
  // one past the end is the end.
  std::uint64_t offset_of(std::string_view text, std::uint64_t units);
  // The characters (scalar values) before a byte offset on a character boundary, and the offset
  // after that many characters (the end when there are fewer).
  std::uint64_t chars_before(std::string_view text, std::uint64_t offset);
  std::uint64_t offset_of_char(std::string_view text, std::uint64_t chars);

  // Before the text's bytes start..end give way to `inserted` (`text` still the text before).
  void replacing(std::string_view text, std::uint64_t start, std::uint64_t end, std::string_view inserted);
  // Forgets the blocks: the next question builds them from the text it is asked of.
  void reset() { blocks_.clear(); }

 private:
  struct Block {
    std::uint64_t bytes = 0;
    std::uint64_t units = 0;
    std::uint64_t chars = 0;
  };
  void ready(std::string_view text);
  void build(std::string_view text);
  // Cuts the blocks grown past twice the usual size at character boundaries again.
  void split_large(std::string_view text);

  std::vector<Block> blocks_;  // empty until the first question
  bool split_due_ = false;
};

// UTF-16 units and characters of a UTF-8 stretch.
std::uint64_t utf16_units(std::string_view s);
std::uint64_t char_units(std::string_view s);

}  // namespace orv_tavu_component::editor
