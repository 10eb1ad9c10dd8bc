#include <orv_tavu_component/editor/bracket_index.hpp>

#include <orv_tavu_component/editor/long_lines.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::editor {
namespace {

// Small enough that lexing one block again costs a few microseconds, large enough that the
// summaries before a line are few.
constexpr std::uint64_t lines_per_block = 256;

bool is_opener(char c) { return c == '(' || c == '[' || c == '{'; }

}  // namespace

std::vector<BracketMark> BracketIndex::marks(const TextBuffer& buffer, std::uint64_t first_line, std::uint64_t end_line) {
  std::vector<BracketMark> out;
  marks_into(buffer, first_line, end_line, out);
  return out;
}

void BracketIndex::sync(const TextBuffer& buffer) {
  if (built_ && version_ == buffer.version()) return;
  const std::optional<std::span<const BufferEdit>> edits = built_ ? buffer.edits_since(version_) : std::nullopt;
  if (!edits) {
    rebuild(buffer);
    return;
  }
  for (const BufferEdit& e : *edits) follow(e);
  relex_dirty(buffer);
  version_ = buffer.version();
}

void BracketIndex::rebuild(const TextBuffer& buffer) {
  blocks_.clear();
  prefix_stack_.clear();
  prefix_blocks_ = 0;
  lex_lines(buffer, 0, buffer.line_count(), blocks_);
  restart_offsets();
  lexed_ = blocks_.size();
  version_ = buffer.version();
  built_ = true;
}

void BracketIndex::lex_lines(const TextBuffer& buffer, std::uint64_t first, std::uint64_t end, std::vector<Block>& out) const {
  for (std::uint64_t from = first; from < end; from += lines_per_block) {
    const std::uint64_t to = std::min(end, from + lines_per_block);
    const std::uint64_t base = buffer.line_start(from);
    Block b;
    b.bytes = (to < buffer.line_count() ? buffer.line_start(to) : buffer.len()) - base;
    for (std::uint64_t line = from; line < to; ++line) {
      const std::uint64_t at = buffer.line_start(line) - base;
      // A long line's brackets count in its shown part only: lexing megabytes for every edit of
      // it would stall typing.
      const std::string_view text = buffer.line_text(line);
      for_each_bracket(text.substr(0, shown_part_length(text)), [&](char c, std::uint64_t i) { b.tokens.push_back({at + i, c}); });
    }
    // The block's own pairs cancel out; what is left meets the brackets around it.
    for (std::uint32_t i = 0; i < b.tokens.size(); ++i) {
      const char c = b.tokens[i].c;
      if (is_opener(c)) {
        b.openers.push_back(i);
      } else if (b.openers.empty()) {
        b.closers.push_back(i);
      } else if (b.tokens[b.openers.back()].c == opener_of(c)) {
        b.openers.pop_back();
      }
    }
    out.push_back(std::move(b));
  }
}

void BracketIndex::restart_offsets() {
  starts_.resize(blocks_.size() + 1);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    starts_[i] = at;
    at += blocks_[i].bytes;
  }
  starts_.back() = at;
}

std::size_t BracketIndex::block_at(std::uint64_t offset) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto i = static_cast<std::size_t>(it - starts_.begin());
  return std::min(i == 0 ? 0 : i - 1, blocks_.size() - 1);
}

void BracketIndex::follow(const BufferEdit& e) {
  // Every block the replaced range touches, and the one it ends at (whose first line may join the
  // line before), becomes one block to lex again.
  const std::size_t i = block_at(e.start), j = block_at(e.old_end);
  // Blocks before i keep their text and their place, and so the stack they leave.
  if (i < prefix_blocks_) {
    prefix_stack_.clear();
    prefix_blocks_ = 0;
  }
  std::uint64_t bytes = 0;
  for (std::size_t k = i; k <= j; ++k) bytes += blocks_[k].bytes;
  Block& merged = blocks_[i];
  merged.bytes = bytes - (e.old_end - e.start) + e.new_len;
  merged.tokens.clear();
  merged.closers.clear();
  merged.openers.clear();
  merged.dirty = true;
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i + 1), blocks_.begin() + static_cast<std::ptrdiff_t>(j + 1));
  restart_offsets();
}

void BracketIndex::relex_dirty(const TextBuffer& buffer) {
  std::vector<Block> kept;
  kept.reserve(blocks_.size() + 4);
  lexed_ = 0;
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    Block& b = blocks_[k];
    const std::uint64_t start = at, end = at + b.bytes;
    at = end;
    if (!b.dirty) {
      kept.push_back(std::move(b));
      continue;
    }
    const std::uint64_t first = buffer.line_of_offset(start);
    ORV_ASSERT(buffer.line_start(first) == start, "a block of brackets starts a line");
    const std::uint64_t last = k + 1 == blocks_.size() ? buffer.line_count() : buffer.line_of_offset(end);
    const std::size_t before = kept.size();
    lex_lines(buffer, first, last, kept);
    lexed_ += kept.size() - before;
  }
  ORV_ASSERT(at == buffer.len(), "the blocks of brackets cover the text");
  blocks_ = std::move(kept);
  restart_offsets();
}

void BracketIndex::marks_into(const TextBuffer& buffer, std::uint64_t first_line, std::uint64_t end_line,
                              std::vector<BracketMark>& out) {
  sync(buffer);
  out.clear();
  end_line = std::min(end_line, buffer.line_count());
  if (first_line >= end_line) return;
  const std::uint64_t from = buffer.line_start(first_line);
  const std::uint64_t to = end_line < buffer.line_count() ? buffer.line_start(end_line) : buffer.len() + 1;

  std::vector<Open> stack;
  std::size_t unpaired = 0;  // asked openers on the stack, waiting for their partners
  auto close = [&](char c, std::uint64_t at) -> std::optional<Open> {
    if (stack.empty() || stack.back().c != opener_of(c)) return std::nullopt;
    Open o = stack.back();
    stack.pop_back();
    if (o.mark >= 0) {
      out[static_cast<std::size_t>(o.mark)].partner = at;
      --unpaired;
    }
    return o;
  };
  // The blocks before the first asked line act on the stack through their summaries alone; those
  // the last look already replayed are taken from it.
  const std::size_t first_block = block_at(from);
  if (prefix_blocks_ > first_block) {
    prefix_stack_.clear();
    prefix_blocks_ = 0;
  }
  for (std::size_t before = prefix_blocks_; before < first_block; ++before) {
    const Block& b = blocks_[before];
    for (std::uint32_t i : b.closers)
      if (!prefix_stack_.empty() && prefix_stack_.back().c == opener_of(b.tokens[i].c)) prefix_stack_.pop_back();
    for (std::uint32_t i : b.openers) prefix_stack_.push_back({starts_[before] + b.tokens[i].at, b.tokens[i].c, -1});
  }
  prefix_blocks_ = first_block;
  stack = prefix_stack_;
  for (std::size_t k = first_block; k < blocks_.size(); ++k) {
    const Block& b = blocks_[k];
    const std::uint64_t base = starts_[k];
    if (base >= to) {
      // Past the asked lines only the partners of their open brackets are still sought.
      if (unpaired == 0) break;
      for (std::uint32_t i : b.closers) (void)close(b.tokens[i].c, base + b.tokens[i].at);
      for (std::uint32_t i : b.openers) stack.push_back({base + b.tokens[i].at, b.tokens[i].c, -1});
      continue;
    }
    for (const Token& t : b.tokens) {
      const std::uint64_t at = base + t.at;
      const bool asked = at >= from && at < to;
      if (at >= to && unpaired == 0) break;
      if (is_opener(t.c)) {
        std::int64_t mark = -1;
        if (asked) {
          out.push_back({std::nullopt, at, stack.size()});
          mark = static_cast<std::int64_t>(out.size() - 1);
          ++unpaired;
        }
        stack.push_back({at, t.c, mark});
        continue;
      }
      const std::optional<Open> paired = close(t.c, at);
      if (asked) out.push_back({paired ? std::optional<std::uint64_t>(paired->at) : std::nullopt, at, stack.size()});
    }
  }
}

}  // namespace orv_tavu_component::editor
