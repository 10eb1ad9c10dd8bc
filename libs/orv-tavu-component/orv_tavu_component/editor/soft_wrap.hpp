// Soft wrapping of the code editor's lines: where each line's display rows start, measured once
// per line for a width and a font and kept in step with the buffer's edits, so that a frame or a
// keystroke measures only the lines that changed; and the row arithmetic the view, the hit tests
// and vertical movement share.
#pragma once

#include <orv_tavu_component/editor/line_paint.hpp>
#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {

// What the rows of a line depend on besides its text: the text column's width and the code font.
struct WrapKey {
  float width = 0;  // 0: no wrapping
  float font_size = 0;
  float advance = 0;
  std::string family;
  std::uint64_t insertions = 0;  // a digest of the inline insertions of the text
  friend bool operator==(const WrapKey&, const WrapKey&) = default;
};

// Where a line's rows after the first start, as byte offsets of its display text, ascending.
using RowBreaks = std::vector<std::uint32_t>;

class LineWraps {
 public:
  // Follows the buffer's edits: the lines an edit touched are measured again, the lines it added
  // or removed come and go; without a journal every line is measured again.
  void sync(const TextBuffer& buffer);
  // A new width or font makes every line unmeasured.
  void set_key(const WrapKey& key);
  const WrapKey& key() const { return key_; }
  // Measures every unmeasured line through `measure`.
  void measure(const std::function<RowBreaks(std::uint64_t line)>& measure);

  std::span<const std::uint32_t> breaks(std::uint64_t line) const;
  std::uint64_t row_count(std::uint64_t line) const { return breaks(line).size() + 1; }
  // Whether some line takes more than one row.
  bool any_wrapped() const { return wrapped_lines_ > 0; }
  // Changes whenever the row count of some line may have changed.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t unmeasured() const { return unmeasured_; }

 private:
  void set_breaks(std::uint64_t line, RowBreaks breaks);
  void forget_all(std::uint64_t line_count);

  WrapKey key_;
  std::vector<RowBreaks> breaks_;
  std::vector<std::uint8_t> measured_;
  std::uint64_t unmeasured_ = 0;
  std::uint64_t wrapped_lines_ = 0;
  std::uint64_t version_ = 0;
  bool built_ = false;
  std::uint64_t generation_ = 0;
};

// The row of a line that holds display byte `at`: a byte where the line wraps belongs to the row
// it starts.
std::uint64_t row_part_of(std::span<const std::uint32_t> breaks, std::uint64_t at);

// The row of a caret at display byte `at`: as `row_part_of`, but an upstream caret where the line
// wraps stands at the end of the row before.
std::uint64_t caret_row_part(std::span<const std::uint32_t> breaks, std::uint64_t at, Affinity affinity);

// The display bytes [start, end) of row `part` of a display text `length` bytes long.
std::pair<std::uint32_t, std::uint32_t> row_part_bytes(std::span<const std::uint32_t> breaks, std::uint64_t part,
                                                       std::uint64_t length);

// The breaks of a shaped display line wrapped at `width`: at break opportunities where the line
// fits, between clusters inside a word wider than the width.
RowBreaks wrap_breaks(std::shared_ptr<const orv_gui::ShapedLine> shaped, float width);

// What row `part` of a line paints, cut from the whole line's plan: the text between the row's
// x positions [x0, x1) of the shaped line (x1 infinite on the last row) moved to the row's start,
// the shapes cut to the row, a caret at x1 left to the next row, a selection that runs on past
// the row drawn to `right_edge`; rulers stay where they are, indent guides only on the first row,
// the fold chip only on the last.
LinePaint cut_paint_to_row(LinePaint plan, std::uint64_t part, std::uint32_t start, std::uint32_t end, bool last,
                           float right_edge);

}  // namespace orv_tavu_component::editor
