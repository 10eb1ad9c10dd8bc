// UTF-16 positions of a long UTF-8 text without counting it from its start: the text is cut into
// blocks, each with its byte length and its count of UTF-16 units, kept in step with the edits,
// so that a conversion walks the block list and counts within one block only.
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

  // Before the text's bytes start..end give way to `inserted` (`text` still the text before).
  void replacing(std::string_view text, std::uint64_t start, std::uint64_t end, std::string_view inserted);
  // Forgets the blocks: the next question builds them from the text it is asked of.
  void reset() { blocks_.clear(); }

 private:
  struct Block {
    std::uint64_t bytes = 0;
    std::uint64_t units = 0;
  };
  void build(std::string_view text);
  // Cuts the blocks grown past twice the usual size at character boundaries again.
  void split_large(std::string_view text);

  std::vector<Block> blocks_;  // empty until the first question
  bool split_due_ = false;
};

// UTF-16 units of a UTF-8 stretch.
std::uint64_t utf16_units(std::string_view s);

}  // namespace orv_tavu_component::editor
