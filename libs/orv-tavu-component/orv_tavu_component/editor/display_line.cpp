/*
 * Splices inline insertions into a buffer line and converts between buffer columns, display
 * columns and x positions. layout_display_line builds the text once and records where each
 * insertion went; the column functions work from those records and the original line, while the x
 * functions work from the shaped display text. Columns count characters and offsets count bytes,
 * so each conversion passes through the UTF-8 helpers. line_selection_span chains both steps to
 * turn a byte range into a horizontal span.
 */
#include <orv_tavu_component/editor/display_line.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::editor {
namespace {

// Continuation bytes of UTF-8 have the form 10xxxxxx; any other byte starts a character. Counting
// these gives characters, so the two bytes C3 A9 count as one.
bool is_lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The byte reached after `n` characters of `s`, or its length when it is shorter.
std::uint64_t byte_of_column(std::string_view s, std::uint64_t n) {
  std::uint64_t at = 0;
  for (std::uint64_t k = 0; k < n && at < s.size(); ++k) {
    // Passes the first byte, then its continuation bytes, so the result lies on a character
    // boundary.
    ++at;
    while (at < s.size() && !is_lead(s[at])) ++at;
  }
  return at;
}

}  // namespace

std::uint64_t char_count(std::string_view s) {
  return static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), is_lead));
}

DisplayLine layout_display_line(std::string_view line, std::vector<InlineInsertion> insertions,
                                std::span<const ColorRun> line_runs) {
  if (insertions.size() > 1) {
    // The stable sort keeps insertions at the same offset in the order given.
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const InlineInsertion& a, const InlineInsertion& b) { return a.offset < b.offset; });
  }
  DisplayLine out;
  std::string text;
  text.reserve(line.size());
  std::vector<ColorRun> inserted_runs;
  std::uint64_t copied = 0;
  for (const InlineInsertion& ins : insertions) {
    // An offset past the end is taken as the line's end, which keeps substr in range.
    const std::uint64_t at = std::min<std::uint64_t>(ins.offset, line.size());
    text.append(line.substr(copied, at - copied));
    copied = at;
    const std::uint64_t p = text.size();
    text += ins.text;
    inserted_runs.push_back({p, p + ins.text.size(), ins.style});
    out.insertions.push_back({at, ins.text.size(), char_count(ins.text)});
  }
  text.append(line.substr(copied));

  std::vector<ColorRun> runs;
  runs.reserve(line_runs.size() + inserted_runs.size());
  for (ColorRun r : line_runs) {
    std::uint64_t grow_start = 0, grow_end = 0;
    for (const InsertionEntry& e : out.insertions) {
      // The start moves for an insertion at or before it, the end only for one strictly before it.
      // For a run 2..6 and three inserted bytes: at 2 it becomes 5..9, at 4 it becomes 2..9, at 6
      // it stays.
      if (e.offset <= r.start) grow_start += e.bytes;
      if (e.offset < r.end) grow_end += e.bytes;
    }
    r.start += grow_start;
    r.end += grow_end;
    runs.push_back(r);
  }
  runs.insert(runs.end(), inserted_runs.begin(), inserted_runs.end());
  // A run that grew over an insertion overlaps the insertion's own run, so the runs are flattened;
  // without insertions they pass through as they came.
  out.runs = out.insertions.empty() ? std::move(runs) : flatten_runs(runs);
  out.text = std::make_shared<const std::string>(std::move(text));
  return out;
}

std::uint64_t display_column(std::span<const InsertionEntry> insertions, std::string_view line, std::uint64_t column) {
  const std::uint64_t b = byte_of_column(line, column);
  std::uint64_t d = column;
  for (const InsertionEntry& e : insertions) {
    // With three characters inserted at byte 2 of "abcd", column 2 stays 2 and column 3 becomes 6.
    if (e.offset < b) d += e.chars;
  }
  return d;
}

std::uint64_t buffer_column(std::span<const InsertionEntry> insertions, std::string_view line, std::uint64_t display) {
  std::int64_t column = static_cast<std::int64_t>(display);
  std::uint64_t before = 0;  // characters of the insertions already passed
  for (const InsertionEntry& e : insertions) {
    const std::uint64_t start = char_count(line.substr(0, std::min<std::uint64_t>(e.offset, line.size()))) + before;
    // Takes off only the part of the insertion that lies before the column. For the same "abcd",
    // display column 4 loses 2 and column 6 loses 3, giving 2 and 3.
    if (display > start) column -= static_cast<std::int64_t>(std::min(e.chars, display - start));
    before += e.chars;
  }
  return static_cast<std::uint64_t>(std::max<std::int64_t>(column, 0));
}

float x_for_display_column(const ShapedDisplayLine& line, std::uint64_t n) {
  const std::string& t = *line.text;
  const std::uint64_t count = char_count(t);
  const float width = line.shaped ? line.shaped->width : 0.0f;
  if (n > count) return width + static_cast<float>(n - count) * line.char_advance;
  const std::uint64_t b = byte_of_column(t, n);
  if (!line.shaped || b >= t.size()) return width;
  return line.shaped->x_of(static_cast<uint32_t>(b));
}

std::uint64_t display_column_at_x(const ShapedDisplayLine& line, float x) {
  const std::string& t = *line.text;
  if (!line.shaped || line.shaped->stops.empty()) return 0;
  std::uint64_t best = 0;
  float best_distance = INFINITY;
  for (const orv_gui::CaretStop& s : line.shaped->stops) {
    const float d = std::fabs(s.x - x);
    // The strict comparison keeps the earlier stop on a tie.
    if (d < best_distance) {
      best_distance = d;
      best = s.byte;
    }
  }
  return char_count(std::string_view(t).substr(0, std::min<std::uint64_t>(best, t.size())));
}

std::optional<SelectionSpan> line_selection_span(std::uint64_t lo, std::uint64_t hi, ByteRange shown, std::string_view line,
                                                 std::span<const InsertionEntry> insertions, const ShapedDisplayLine& shaped) {
  if (lo == hi || hi < shown.start || lo > shown.end) return std::nullopt;
  // Needs an offset not before shown.start, or the subtraction wraps; the early return and the
  // test on lo see to that.
  auto column_of = [&](std::uint64_t offset) { return char_count(line.substr(0, offset - shown.start)); };
  const std::uint64_t first = lo <= shown.start ? 0 : display_column(insertions, line, column_of(lo));
  // A selection running past the shown end gets one extra column for the line break: all of "abc"
  // and beyond spans columns 0 to 4.
  const std::uint64_t last = hi > shown.end ? display_column(insertions, line, char_count(line)) + 1
                                            : display_column(insertions, line, column_of(hi));
  if (first >= last) return std::nullopt;
  const float x0 = x_for_display_column(shaped, first);
  return SelectionSpan{x0, x_for_display_column(shaped, last) - x0};
}

}  // namespace orv_tavu_component::editor
