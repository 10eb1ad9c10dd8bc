// Wrapping and measuring over shaped lines: our own line breaking (ICU break opportunities) over
// the runs the text system shaped, truncation with an ellipsis, and the queries of a wrapped text,
// every position a UTF-8 byte offset. TextLayouts caches shaped lines by text and style, so an
// unchanged line is never shaped twice, and a long line in pieces, so an edit reshapes one piece.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/text/text.hpp>

#include <list>
#include <utility>
#include <unordered_map>

namespace orv_gui {

struct WrapOptions {
  std::optional<float> width;  // unset: no wrapping
  float line_height = 0;       // 0: ascent + descent of the shaped line
  TextAlign align = TextAlign::Left;

  bool operator==(const WrapOptions&) const = default;
};

// A break opportunity: a line may end before `byte`; a hard one must (a line feed before it).
struct LineBreak {
  uint32_t byte = 0;
  bool hard = false;
};

// The break opportunities of a text after its first byte, ascending; the end of the text is always
// the last one. Placeholders break before and after and never inside.
std::vector<LineBreak> line_breaks(const ShapedLine& shaped);
// The same read by the platform's line rules alone, whatever the text: for comparing.
std::vector<LineBreak> rule_line_breaks(std::string_view text);

// One visual line of a wrapped text.
struct TextLine {
  uint32_t start = 0, end = 0;  // bytes; the end includes the spaces or line feed it broke after
  float x0 = 0;                 // x in the shaped line of the line's start edge
  float width = 0;              // without trailing white space
  float offset = 0;             // alignment shift
};

class WrappedText {
 public:
  WrappedText() = default;
  WrappedText(std::shared_ptr<const ShapedLine> shaped, std::vector<TextLine> lines, float line_height,
              std::optional<float> wrap_width);

  const ShapedLine& shaped() const { return *shaped_; }
  const std::vector<TextLine>& lines() const { return lines_; }
  size_t line_count() const { return lines_.size(); }
  float line_height() const { return line_height_; }
  // The widest line and the total height.
  float width() const;
  float height() const { return line_height_ * static_cast<float>(lines_.size()); }
  // The smallest x any line starts at (alignment moves lines right).
  float left_edge() const;

  // The line that holds the caret at `byte`; a byte where a line wrapped belongs to the next line.
  size_t line_of(uint32_t byte) const;
  // The lines [first, last) that a band of heights [top, bottom) from the text's top meets, with
  // one more on each side for ink that hangs past its line.
  std::pair<size_t, size_t> lines_between(float top, float bottom) const;
  // The caret at `byte`: x, and the top of its line.
  Point position_of(uint32_t byte) const;
  // The caret stop closest to a point; beside the text, the closest on the nearest line.
  uint32_t index_for_point(Point p) const;
  // The caret stop of line `line` closest to x.
  uint32_t index_on_line(size_t line, float x) const;
  // One rectangle per line that the byte range [start, end) touches.
  std::vector<Bounds> range_rects(uint32_t start, uint32_t end) const;
  // Where the placeholders landed, in text order.
  std::vector<Bounds> box_rects() const;

 private:
  float line_x(size_t line, uint32_t byte) const;

  std::shared_ptr<const ShapedLine> shaped_;
  std::vector<TextLine> lines_;
  float line_height_ = 0;
  std::optional<float> wrap_width_;
};

// Breaks a shaped line at `options.width` (or only at line feeds when unset). A word wider than
// the width breaks between clusters; every line holds at least one cluster. `breaks`, when given,
// are the line's line_breaks.
WrappedText wrap_shaped(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options);
WrappedText wrap_shaped(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options,
                        std::span<const LineBreak> breaks);

// An edit of a text: the bytes [at, old_end) of the old text became [at, new_end) of the new one.
struct TextChange {
  uint32_t at = 0, old_end = 0, new_end = 0;

  // The change between two texts, from their common start and end; nullopt when they are equal.
  static std::optional<TextChange> between(std::string_view before, std::string_view after);
};

// The break opportunities of `shaped` after `change` of a text whose opportunities were `before`:
// those the change cannot reach are taken from `before`, the rest found again. Equal to
// line_breaks(shaped).
std::vector<LineBreak> line_breaks_after(const ShapedLine& shaped, std::span<const LineBreak> before,
                                         const TextChange& change);

// `shaped` wrapped as wrap_shaped wraps it, reusing the lines of `before` (the wrap of the text
// before `change`, at the same options) that the change cannot move: the lines before it as they
// are, the ones after it checked against the new text and shifted. Equal to wrap_shaped.
WrappedText wrap_after(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options,
                       std::span<const LineBreak> breaks, const WrappedText& before, std::span<const LineBreak> old_breaks,
                       const TextChange& change);

// The widest stretch between two break opportunities: the narrowest the text can wrap to without
// breaking inside a word.
float min_content_width(const ShapedLine& shaped);
float min_content_width(const ShapedLine& shaped, std::span<const LineBreak> breaks);

// Where a line that is wider than `max_width` is cut so that an ellipsis of `ellipsis_width`
// fits after it; nullopt when the whole line fits. Trailing spaces before the cut are dropped.
std::optional<uint32_t> truncation_point(const ShapedLine& shaped, float max_width, float ellipsis_width);

// Where a long left-to-right text is cut into pieces that are shaped each on its own: after a
// space, where the bytes before say so (so cuts before an edit stay where they were and those
// after it come back), never inside a placeholder; empty for a text that is not cut.
std::vector<uint32_t> shaping_cuts(std::string_view text, std::span<const TextRun> runs);

// The caching front of a text system. Entries not used during a frame are dropped at the end of
// the next one.
class TextLayouts {
 public:
  explicit TextLayouts(TextSystem& system) : system_(system) {}

  TextSystem& system() { return system_; }

  orv::Result<std::shared_ptr<const ShapedLine>> shape(std::string_view text, std::span<const TextRun> runs,
                                                       const ShapeOptions& options);
  orv::Result<std::shared_ptr<const WrappedText>> wrap(std::string_view text, std::span<const TextRun> runs,
                                                       const ShapeOptions& options, const WrapOptions& wrap);
  // min_content_width of the shaped text.
  orv::Result<float> min_content_width(std::string_view text, std::span<const TextRun> runs,
                                       const ShapeOptions& options);
  // One line cut to fit `max_width` with "…" in the font of the last character kept; the text of
  // the result is the kept prefix plus the ellipsis. A line that fits comes back as it is.
  orv::Result<std::shared_ptr<const ShapedLine>> truncate(std::string_view text, std::span<const TextRun> runs,
                                                          const ShapeOptions& options, float max_width);
  // The advance of one character in a font (U+00A0 for a document's spaces, "m" for a code font).
  orv::Result<float> char_advance(const FontSpec& font, float size, char32_t c);
  // The size a text leaf takes: wrapped at `known_width` when the layout fixed it, else at the
  // available width; no wrapping when neither is given.
  orv::Result<Size> measure(std::string_view text, std::span<const TextRun> runs, const ShapeOptions& options,
                             const WrapOptions& wrap, std::optional<float> known_width,
                             std::optional<float> available_width);

  // Ends a frame: what was not used since the previous end is dropped.
  void end_frame();

  // Counts for tests and the benchmark.
  size_t shaped_count() const { return shaped_count_; }
  size_t cached_lines() const { return shapes_.size(); }
  // How many wraps took the lines of an earlier text's wrap after an edit.
  size_t rewrapped_count() const { return rewrapped_count_; }
  void clear();

 private:
  template <typename V>
  struct Entry {
    V value;
    uint64_t used = 0;
  };
  // A shaped line and, once a wrap or a min-content width asked for them, its break opportunities:
  // finding them runs the break rules over the whole text, and every width wraps at the same ones.
  struct Shaped {
    std::shared_ptr<const ShapedLine> line;
    std::shared_ptr<const std::vector<LineBreak>> breaks;
    std::optional<float> min_content;
    // A long text is shaped in pieces, each cached on its own: the keys of its pieces, kept in
    // use with it so that an edit finds the pieces it did not touch.
    std::vector<std::string> piece_keys;

    std::span<const LineBreak> line_breaks();
  };

  // `whole`: shaped as one, never in pieces (a piece itself).
  orv::Result<Entry<Shaped>*> shape_entry(std::string_view text, std::span<const TextRun> runs,
                                          const ShapeOptions& options, std::string key, bool whole = false);
  // The text shaped piece by piece and the pieces joined, or nullopt when it is not cut.
  orv::Result<std::optional<ShapedLine>> shape_in_pieces(std::string_view text, std::span<const TextRun> runs,
                                                         const ShapeOptions& options,
                                                         std::vector<std::string>& piece_keys);

  // The long texts wrapped in the last frames, so that the next edit of one wraps again only what
  // it changed; the cache entries of its shaped text and pieces are kept in use with it.
  struct Recent {
    ShapeOptions shape;
    WrapOptions wrap;
    std::shared_ptr<const WrappedText> wrapped;
    std::shared_ptr<const std::vector<LineBreak>> breaks;
    std::vector<Entry<Shaped>*> entries;
    uint64_t used = 0;
  };
  // The recent wrap `text` is an edit of, at these options, and the edit.
  std::optional<std::pair<size_t, TextChange>> recent_before(std::string_view text, const ShapeOptions& options,
                                                             const WrapOptions& wrap) const;
  void remember_recent(const ShapeOptions& options, const WrapOptions& wrap, std::shared_ptr<const WrappedText> wrapped,
                       std::shared_ptr<const std::vector<LineBreak>> breaks, Entry<Shaped>* shaped,
                       std::optional<size_t> replaces);

  TextSystem& system_;
  std::vector<Recent> recent_;
  std::unordered_map<std::string, Entry<Shaped>> shapes_;
  std::unordered_map<std::string, Entry<std::shared_ptr<const WrappedText>>> wraps_;
  uint64_t frame_ = 1;
  size_t shaped_count_ = 0;
  size_t rewrapped_count_ = 0;
};

}  // namespace orv_gui
