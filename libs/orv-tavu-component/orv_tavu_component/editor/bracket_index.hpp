// The bracket marks of a long text without scanning it whole for every frame: the text is cut into
// blocks of lines, each lexed once and summed up by what it does to the stack of open brackets, so
// that an edit re-lexes only the blocks it touches and the marks of a few lines come from the
// summaries of the blocks before them. The marks equal those of the whole-text scan.
#pragma once

#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <vector>

namespace orv_tavu_component::editor {

class BracketIndex {
 public:
  // The marks of the lines first_line..end_line (end clamped to the line count), with the depths
  // and partners the scan of the whole text gives them, in text order.
  void marks_into(const TextBuffer& buffer, std::uint64_t first_line, std::uint64_t end_line, std::vector<BracketMark>& out);
  std::vector<BracketMark> marks(const TextBuffer& buffer, std::uint64_t first_line, std::uint64_t end_line);

  // How many blocks the last catch-up lexed again (the whole text counts all of them).
  std::uint64_t blocks_lexed() const { return lexed_; }

 private:
  struct Token {
    std::uint64_t at = 0;  // from the block's first byte
    char c = 0;
  };
  struct Block {
    std::uint64_t bytes = 0;  // its lines with their line feeds
    std::vector<Token> tokens;
    // Closers met while no opener of the block was open, which meet the stack from before; and the
    // openers still open at its end. Both as indices into `tokens`.
    std::vector<std::uint32_t> closers;
    std::vector<std::uint32_t> openers;
    bool dirty = false;
  };
  struct Open {
    std::uint64_t at = 0;
    char c = 0;
    std::int64_t mark = -1;  // its place in the output, when it stands inside the asked lines
  };

  void sync(const TextBuffer& buffer);
  void rebuild(const TextBuffer& buffer);
  void follow(const BufferEdit& e);
  void relex_dirty(const TextBuffer& buffer);
  void lex_lines(const TextBuffer& buffer, std::uint64_t first, std::uint64_t end, std::vector<Block>& out) const;
  void restart_offsets();
  std::size_t block_at(std::uint64_t offset) const;

  std::vector<Block> blocks_;
  std::vector<std::uint64_t> starts_;  // each block's first byte, then the text's length
  std::uint64_t version_ = 0;
  bool built_ = false;
  std::uint64_t lexed_ = 0;
  // The stack the first `prefix_blocks_` blocks leave (empty for none), from the last look: the
  // next look at or below that place replays only the blocks after them. An edit in them drops it.
  std::vector<Open> prefix_stack_;
  std::size_t prefix_blocks_ = 0;
};

}  // namespace orv_tavu_component::editor
