// The code editor's text store: one UTF-8 string, the byte offset of every line start, and a
// version number; plus the character, word and line questions the cursors and the view ask.
#pragma once

#include <orv_tavu_component/editor/utf16_index.hpp>

#include <compare>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::editor {

// The class every word rule of the editor works from, tested in this order.
enum class CharClass : std::uint8_t { Word, Blank, Other };

CharClass char_class(char32_t c);

// A line index and a column counted in characters (Unicode scalar values).
struct Point {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A byte range of the text, end exclusive.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend auto operator<=>(const ByteRange&, const ByteRange&) = default;
};

// One bracket of the bracket scan, in text order.
struct BracketMark {
  std::optional<std::uint64_t> partner;
  std::uint64_t offset = 0;
  std::uint64_t depth = 0;
  friend bool operator==(const BracketMark&, const BracketMark&) = default;
};

// One change of the text as the buffer's journal keeps it: the range replaced in the text before,
// the length put there, and the line feeds on each side, so that caches kept per line or per byte
// range can follow the change without the text before.
struct BufferEdit {
  std::uint64_t version_before = 0;
  std::uint64_t start = 0;
  std::uint64_t old_end = 0;
  std::uint64_t new_len = 0;
  std::uint64_t first_line = 0;  // the line of `start` in the text before
  std::uint64_t removed_breaks = 0;
  std::uint64_t added_breaks = 0;
};

class TextBuffer {
 public:
  TextBuffer();  // the empty text
  explicit TextBuffer(std::string text);

  // 0, then the offset after every "\n", in one left-to-right scan.
  static std::vector<std::uint64_t> line_starts_of(std::string_view text);

  // Replaces the bytes start..end by `text`; both ends must lie on character boundaries inside
  // the text, start first. The line starts are mended for the range and those after it shifted,
  // which gives the vector a scan of the new text would; takes a new version.
  void replace(std::uint64_t start, std::uint64_t end, std::string_view text);

  // The whole text replaced by another: only the bytes between the common start and end are
  // taken as changed (one journal entry), so that caches follow an undo or a reload in step with
  // the difference; takes a new version like any new content.
  void assign(std::string text);

  // The changes that lead from the content of `version` to this one, oldest first: empty for the
  // current version, none when that content is not in the journal (built anew, or too far back).
  std::optional<std::span<const BufferEdit>> edits_since(std::uint64_t version) const;

  const std::string& text() const { return text_; }
  std::uint64_t len() const { return text_.size(); }
  std::span<const std::uint64_t> line_starts() const { return starts(); }
  std::uint64_t version() const { return version_; }

  std::uint64_t line_count() const { return line_starts_.size(); }
  std::uint64_t line_start(std::uint64_t line) const;
  // The offset of the line's "\n", or the text length for the last line.
  std::uint64_t line_end(std::uint64_t line) const;
  std::string_view line_text(std::uint64_t line) const;
  std::uint64_t line_of_offset(std::uint64_t offset) const;
  std::uint64_t line_start_at(std::uint64_t offset) const;

  Point offset_to_point(std::uint64_t offset) const;
  // Clamps the line to the last line and the column to the line's end.
  std::uint64_t point_to_offset(std::uint64_t line, std::uint64_t column) const;

  // Leading spaces and tabs; other white space ends the count.
  std::uint64_t line_indent(std::uint64_t line) const;
  bool is_blank_line(std::uint64_t line) const;

  bool is_char_boundary(std::uint64_t offset) const;
  std::uint64_t next_boundary(std::uint64_t offset) const;
  std::uint64_t prev_boundary(std::uint64_t offset) const;

  std::uint64_t word_start(std::uint64_t offset) const;
  std::uint64_t word_end(std::uint64_t offset) const;
  ByteRange word_range_at(std::uint64_t offset) const;

  // Non-overlapping, byte-exact matches in the lines first_line..end_line (end clamped to the
  // line count); a needle made only of word characters matches whole words only.
  std::vector<ByteRange> find_occurrences(std::string_view needle, std::uint64_t first_line,
                                          std::uint64_t end_line) const;

  // The UTF-16 units before a byte offset on a character boundary, and the byte offset of a count
  // of them (inside a surrogate pair: after that character; past the end: the end). The input
  // method speaks in these; neither counts from the text's start.
  std::uint64_t utf16_before(std::uint64_t offset) const;
  std::uint64_t offset_of_utf16(std::uint64_t units) const;

  // The character that starts at a boundary before the end, and the one that ends at a boundary
  // after the start.
  char32_t char_at(std::uint64_t offset) const;
  char32_t char_before(std::uint64_t offset) const;

  // Every bracket of the text in text order, paired across lines; brackets inside strings and
  // comments (as the code lexer reads each line) are not listed. Angle brackets are not brackets.
  std::vector<BracketMark> scan_brackets() const;
  // The same into `out`, whose memory is reused: a long text's list is megabytes, slow to fault in
  // afresh on every frame.
  void scan_brackets_into(std::vector<BracketMark>& out) const;

 private:
  void check_line(std::uint64_t line) const;
  void check_offset(std::uint64_t offset) const;
  void rebuild_line_starts();
  // Returns the change as the journal keeps it.
  BufferEdit update_line_starts(std::uint64_t start, std::uint64_t end, std::string_view inserted);
  void note_edit(const BufferEdit& e);
  // Applies the noted shifts of the line starts.
  void settle() const;
  const std::vector<std::uint64_t>& starts() const {
    if (!pending_.empty()) settle();
    return line_starts_;
  }

  std::string text_;
  mutable std::vector<std::uint64_t> line_starts_;
  // (first index, change in length): shifts of the line starts not applied yet, newest last.
  mutable std::vector<std::pair<std::size_t, std::uint64_t>> pending_;
  std::uint64_t version_ = 0;
  mutable Utf16Index utf16_;
  // The latest changes, oldest first; trimmed from the front when long.
  std::vector<BufferEdit> journal_;
};

// The brackets of one line as the bracket scan sees them (outside the strings and comments the
// code lexer finds), each with its byte offset in the line, in order.
void for_each_bracket(std::string_view line, const std::function<void(char, std::uint64_t)>& fn);
// The opening bracket a closing one pairs with ("\0" for any other character).
char opener_of(char closer);

// The lengths of the longest common start and end of two texts, both on character boundaries of
// each and never overlapping in the shorter one.
std::pair<std::uint64_t, std::uint64_t> common_ends(std::string_view was, std::string_view now);

// Takes the next value of the process-wide version counter (the first is 1).
std::uint64_t next_buffer_version();

}  // namespace orv_tavu_component::editor
