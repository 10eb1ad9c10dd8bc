// The text system: fonts registered from bytes, one line shaped into glyph runs with a caret stop
// for every cluster, all positions as UTF-8 byte offsets. The system is an interface so that tests
// can inject one; the platform's is built on Qt. Wrapping and caching live in text_layout.hpp.
#pragma once

#include <orv_gui/text/font.hpp>

#include <orv/result.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

// An inline box that takes room like one word (inline formulas).
struct Placeholder {
  float width = 0;
  float height = 0;

  bool operator==(const Placeholder&) const = default;
};

// A stretch of `len` bytes in one font, or a placeholder standing for those bytes.
struct TextRun {
  uint32_t len = 0;
  FontSpec font;
  std::optional<Placeholder> box;

  bool operator==(const TextRun&) const = default;
};

struct ShapeOptions {
  float size = 16;  // logical px
  // The advance of a tab; unset, a tab takes the advance of a space in its font.
  std::optional<float> tab_width;

  bool operator==(const ShapeOptions&) const = default;
};

struct Glyph {
  uint32_t id = 0;     // glyph index in its face
  float x = 0;         // pen position from the line's start
  float y = 0;         // offset from the baseline, down
  uint32_t byte = 0;   // the start of the cluster the glyph belongs to
};

struct GlyphRun {
  uint32_t face = 0;   // index of the face in the text system that shaped it
  bool rtl = false;
  // The glyphs' bytes never fall along the run, or never rise, so the glyphs of a byte range are
  // found by search: a long paragraph is painted a line at a time.
  bool ordered = false;
  // The least and the greatest byte of its glyphs, so the runs of a byte range are found without
  // reading their glyphs; a run without glyphs takes the last byte of the run before.
  uint32_t first_byte = 0, last_byte = 0;
  std::vector<Glyph> glyphs;
};

// A place the caret can stand: a cluster boundary with its x.
struct CaretStop {
  uint32_t byte = 0;
  float x = 0;
};

enum class BoxKind : uint8_t { Placeholder, Tab, LineFeed };

// A stretch that takes a fixed advance instead of glyphs.
struct BoxSpan {
  BoxKind kind = BoxKind::Placeholder;
  uint32_t start = 0, end = 0;  // the bytes the box stands for
  float x = 0, width = 0, height = 0;
};

// One line shaped without wrapping.
struct ShapedLine {
  std::string text;
  float size = 0;
  float width = 0;
  float ascent = 0;
  float descent = 0;
  std::vector<GlyphRun> runs;
  std::vector<CaretStop> stops;  // ascending by byte; the first is 0 and the last the text's end
  std::vector<BoxSpan> boxes;    // placeholders, tabs and line feeds, in text order
  bool has_rtl = false;
  // Set by index_runs: the runs' spans are known; each run lies at or after the one before by
  // byte, so the runs of a byte range are found by search; the greatest face the runs name.
  bool runs_indexed = false;
  bool runs_ordered = false;
  uint32_t max_face = 0;

  // x of the caret at `byte`; a byte inside a cluster takes the x of the cluster's end.
  // A byte that is not on a character boundary stops the program.
  float x_of(uint32_t byte) const;
  // The caret stop whose x is closest to `x`, within [from, to] (by byte).
  uint32_t index_at(float x, uint32_t from = 0, uint32_t to = UINT32_MAX) const;
  // Index into `stops` of the first stop at or after `byte`.
  size_t stop_at_or_after(uint32_t byte) const;
};

// Sets each run's byte span and `ordered`, and the line's `runs_ordered` and `max_face`: the
// shaper calls it on every line it makes, and whoever changes a line's runs calls it again.
void index_runs(ShapedLine& line);

// The runs of `line` that may hold glyphs of the bytes [start, end): found by search when the runs
// are ordered, else all of them.
std::span<const GlyphRun> runs_meeting(const ShapedLine& line, uint32_t start, uint32_t end);
// Whether `run` of `line` may hold glyphs of the bytes [start, end).
bool run_meets(const ShapedLine& line, const GlyphRun& run, uint32_t start, uint32_t end);

// The greatest face index the runs of `line` name.
uint32_t max_face_of(const ShapedLine& line);

class TextSystem {
 public:
  virtual ~TextSystem() = default;

  // Registers every face, all or none: a face that fails undoes the others of the call.
  virtual orv::Result<void> register_fonts(std::span<const std::span<const std::byte>> faces) = 0;
  // The same for bytes that stay where they are for the rest of the process (files built into the
  // program): the system may read the faces in place instead of keeping copies.
  virtual orv::Result<void> register_lasting_fonts(std::span<const std::span<const std::byte>> faces) {
    return register_fonts(faces);
  }
  // Whether `family` resolves, among the registered and the installed families.
  virtual bool has_family(std::string_view family) = 0;
  // The family names the faces of a registration call were filed under, sorted.
  virtual std::vector<std::string> registered_families() const = 0;
  // Shapes one line. `runs` cover the text exactly, on character boundaries (else the program
  // stops); an unknown family or text that is not UTF-8 is an error.
  virtual orv::Result<ShapedLine> shape_line(std::string_view text, std::span<const TextRun> runs,
                                             const ShapeOptions& options) = 0;
};

// The platform's text system (Qt). It needs the GUI application object and makes one for the
// process when none exists yet (tests, tools); foreground thread only.
orv::Result<std::unique_ptr<TextSystem>> platform_text_system();

// Starts reading the system's font configuration on a thread of its own, a long step that then
// overlaps the rest of a start; the first text system waits for it. For the top of a program's
// start, before anything uses fonts. `then` is more of the start's work for that thread, run once
// the configuration is read; nothing waits for it.
void preload_font_configuration(std::function<void()> then = {});
// Waits for that reading, if one was started: before the platform may use fonts (its end too).
void await_font_configuration();

}  // namespace orv_gui
