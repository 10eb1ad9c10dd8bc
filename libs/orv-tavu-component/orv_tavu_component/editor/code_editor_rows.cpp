// The code editor's rows: the row list and its caches, a line's insertions, runs and shaping, what
// a Line row paints, and the elements of every row kind.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/inline_chat.hpp>
#include <orv_tavu_component/editor/long_lines.hpp>
#include <orv_tavu_component/editor/soft_wrap.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::editor {
namespace {

// Builds the list of display rows and turns each row into elements. rebuild_rows refreshes the
// wrap breaks and fold regions, then lays out or patches `rows` only when its RowInputs changed;
// cover_rows fills the bracket and occurrence caches around the lines asked for. render_row
// chooses by row kind, and a Line row goes through line_paint, which gathers text, runs, shaping
// and rectangles into a LinePaint that LinePaintElement draws. The caches hold only for the buffer
// version in rows_version, and row parts are read from wraps_ as rebuild_wraps last measured it.
constexpr std::string_view row_target = "orv_tavu_component::editor::row";

orv_gui::Hsla ui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }
orv_gui::Hsla ui(const theme::Hsla& c, float opacity) { return {c.h, c.s, c.l, c.a * opacity}; }

// Without a Theme global the light palette stands in, so the editor can be laid out and drawn in
// an app that sets no theme.
theme::ThemeColors theme_colors(const orv_gui::App& cx) {
  if (const auto* t = cx.try_global<theme::Theme>()) return t->colors;
  return theme::build_light_palette(false);
}

std::string code_font(const orv_gui::App& cx) {
  if (const auto* t = cx.try_global<theme::Theme>()) return t->code_font;
  return "JetBrains Mono";
}

// Every character one advance wide: the measuring without a text system.
std::shared_ptr<const orv_gui::ShapedLine> monospace_line(const std::string& text, float advance) {
  auto line = std::make_shared<orv_gui::ShapedLine>();
  line->text = text;
  float x = 0;
  for (std::uint32_t at = 0; at < text.size(); ++at) {
    // A continuation byte (10xxxxxx) starts no character and gets no stop. "aé" at advance 8 gets
    // stops at byte 0 with x 0, byte 1 with x 8, and the closing stop at byte 3 with x 16.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    line->stops.push_back({at, x});
    x += advance;
  }
  // The closing stop gives the end of the text an x, so a caret after the last character can be
  // placed; an empty text has this stop alone, at 0.
  line->stops.push_back({static_cast<std::uint32_t>(text.size()), x});
  line->width = x;
  return line;
}

// The text runs the shaper gets: the default code font, with the weight and slant of a run.
std::vector<orv_gui::TextRun> font_runs(const DisplayLine& line, const std::string& family) {
  std::vector<orv_gui::TextRun> runs;
  const auto total = static_cast<std::uint32_t>(line.text->size());
  // Everything before `at` is already covered. The run lengths have to add up to the whole text,
  // so gaps between colour runs are filled with the plain font and overlaps are cut: ten bytes
  // with a bold run 2..5 give plain 2, bold 3, plain 5.
  std::uint32_t at = 0;
  auto add = [&](std::uint32_t len, orv_gui::FontSpec font) {
    if (len == 0) return;
    // Neighbours in the same font are joined, so a change of colour alone does not split the text
    // the shaper sees.
    if (!runs.empty() && runs.back().font == font) runs.back().len += len;
    else runs.push_back({len, std::move(font), std::nullopt});
  };
  const orv_gui::FontSpec plain{family, 400, false};
  for (const ColorRun& r : line.runs) {
    const auto s = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.start, total));
    const auto e = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.end, total));
    if (s > at) add(s - at, plain);
    orv_gui::FontSpec f = plain;
    if (r.style.weight) f.weight = static_cast<std::uint16_t>(std::lround(*r.style.weight));
    if (r.style.italic) f.italic = *r.style.italic;
    // A run that starts before `at` adds only its uncovered rest: with at = 5, a run 3..8 adds the
    // three bytes 5..8.
    if (e > std::max(s, at)) add(e - std::max(s, at), f);
    at = std::max(at, e);
  }
  if (total > at) add(total - at, plain);
  // The shaper takes at least one run, an empty line too.
  if (runs.empty()) runs.push_back({0, plain, std::nullopt});
  return runs;
}

// Paints a prepared line over the code area's bounds.
class LinePaintElement final : public orv_gui::Element {
 public:
  LinePaintElement(LinePaint plan, float row_height, orv_gui::WeakEntity<CodeEditor> editor)
      : plan_(std::move(plan)), row_height_(row_height), editor_(std::move(editor)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    orv_gui::Style s;
    // Absolute with zero insets makes the element cover its parent and take no part in the
    // parent's flow, so the fold chip beside it is not pushed aside.
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<orv_gui::Length>::all(orv_gui::px(0));
    layout_ = cx.request_layout_node(s, {});
    return layout_;
  }
  void prepaint(orv_gui::ElementContext& cx) override {
    bounds_ = cx.bounds(layout_);
    // Presses are hit-tested from the text column's left edge, measured here at layout.
    const float left = bounds_.origin.x + plan_.text_x;
    (void)editor_.update(cx.app(), [&](CodeEditor& e, CodeEditor::Cx&) {
      // hit_test_row and bounds_for_range both measure from text_left. It is written without a
      // notify, so measuring during a frame does not itself ask for another one.
      if (e.text_left != left) e.text_left = left;
    });
  }
  void paint(orv_gui::ElementContext& cx) override {
    orv_gui::Scene& scene = cx.frame().scene;
    const float ox = bounds_.origin.x, oy = bounds_.origin.y;
    auto quad = [&](const PaintRect& r) {
      scene.insert(orv_gui::Quad{{{ox + r.x, oy + r.y}, {r.width, r.height}}, r.color, {}, orv_gui::Hsla::transparent(), {}});
    };
    // The order of insertion is the order of layers: selections lie under run backgrounds and
    // guides, then come the text and its markers, and underlines and cursors go on top.
    for (const PaintRect& r : plan_.selections) quad(r);
    const float slice_end = plan_.slice_x + plan_.slice_width;
    for (const ColorRun& r : plan_.display.runs) {
      if (!r.style.background) continue;
      // A run's background is cut to the slice of the line this row shows. With slice_x 400 and
      // width 400, a run from 360 to 480 is drawn from 400 to 480, moved back by 400; a run wholly
      // outside ends with x1 <= x0 and is skipped.
      const float x0 = std::max(plan_.slice_x, x_for_display_column(plan_.shaped, char_count(std::string_view(*plan_.display.text).substr(0, r.start))));
      const float x1 = std::min(slice_end, x_for_display_column(plan_.shaped, char_count(std::string_view(*plan_.display.text).substr(0, r.end))));
      if (x1 > x0) quad({plan_.text_x + x0 - plan_.slice_x, 0, x1 - x0, row_height_, ui(*r.style.background)});
    }
    for (const PaintRect& r : plan_.guides) quad(r);
    // The text, then the whitespace markers laid exactly over it.
    // A row of a wrapped line draws its slice of the line, moved to the row's start.
    auto text_line = [&](const std::shared_ptr<const orv_gui::ShapedLine>& line, std::vector<orv_gui::TextSpan> spans,
                         orv_gui::Hsla ink, std::uint32_t start, std::optional<std::uint32_t> end) {
      // A line from monospace_line carries no runs: it serves for measuring only, and no glyphs
      // are drawn for it.
      if (!line || line->runs.empty()) return;
      const auto size = static_cast<std::uint32_t>(line->text.size());
      const std::uint32_t from = std::min(start, size), to = std::clamp(end.value_or(size), from, size);
      // Centres the glyph box in the row: row height 20, ascent 12 and descent 4 leave 4 over, so
      // the baseline stands at 2 + 12 = 14.
      const float baseline = (row_height_ - (line->ascent + line->descent)) / 2 + line->ascent;
      scene.insert(orv_gui::TextLinePrim{.line = line,
                                         .font = orv_gui::FontSpec{},
                                         .start = from,
                                         .end = to,
                                         .x0 = line->x_of(from),
                                         .origin = {ox + plan_.text_x, oy},
                                         .line_height = row_height_,
                                         .baseline = baseline,
                                         .spans = std::move(spans),
                                         .color = ink});
    };
    std::vector<orv_gui::TextSpan> spans;
    for (const ColorRun& r : plan_.display.runs) {
      if (r.style.color) spans.push_back({static_cast<std::uint32_t>(r.start), static_cast<std::uint32_t>(r.end), ui(*r.style.color), std::nullopt});
    }
    // Once there are spans, the bytes no run colours need an ink as well, so a span over the whole
    // text goes in front of the coloured ones. Without coloured runs the line's own colour is
    // enough.
    if (!spans.empty()) spans.insert(spans.begin(), orv_gui::TextSpan{0, static_cast<std::uint32_t>(plan_.display.text->size()), plan_.ink, std::nullopt});
    text_line(plan_.shaped.shaped, std::move(spans), plan_.ink, plan_.slice_start, plan_.slice_end);
    if (plan_.markers) {
      // The marker text repeats the line's other characters so that each marker falls in its
      // place. Their ink is transparent, and only the marker spans get a colour.
      std::vector<orv_gui::TextSpan> marks;
      for (auto [from, to] : plan_.marker_spans) marks.push_back({from, to, plan_.marker_color, std::nullopt});
      text_line(plan_.markers->shaped, std::move(marks), orv_gui::Hsla::transparent(), plan_.marker_slice_start,
                plan_.marker_slice_end);
    }
    for (const PaintRect& r : plan_.underlines) quad(r);
    for (const PaintRect& r : plan_.cursors) quad(r);
  }

 private:
  LinePaint plan_;
  float row_height_;
  orv_gui::WeakEntity<CodeEditor> editor_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
  orv_gui::Bounds bounds_;
};

}  // namespace

std::vector<DisplayRow> CodeEditor::layout_rows() const {
  // Without folds neither the regions nor the mask are needed, and current_regions is not asked
  // for them.
  std::span<const FoldRegion> regs = folds_.empty() ? std::span<const FoldRegion>{} : std::span<const FoldRegion>(current_regions());
  std::vector<std::uint8_t> mask = folds_.empty() ? std::vector<std::uint8_t>{} : fold_mask(buffer_.line_count(), regs, folds_);
  // The source holds addresses of members and a view of the regions, so it is good for this call
  // only. The wraps are passed only when some line really wraps.
  RowSource source{&folds_, regs, code_lenses, diff_hunks, &ghost_text, chat_line, wraps_.any_wrapped() ? &wraps_ : nullptr};
  return layout_line_rows(buffer_, mask, source);
}

// While this holds, rebuild_rows can write the list directly without layout_rows. A ghost text of
// a single line appears inside its line as an insertion and adds no row; only one with a newline
// does.
bool CodeEditor::one_row_per_line() const {
  return folds_.empty() && code_lenses.empty() && diff_hunks.empty() && !chat_line && !wraps_.any_wrapped() &&
         (!ghost_text || ghost_text->text->find('\n') == std::string::npos);
}

// Collects what the row list depends on, for rebuild_rows to compare with what it last built from.
// Anything new that adds, drops or moves rows has to be entered here and in one_row_per_line, or
// the old list stays in use.
CodeEditor::RowInputs CodeEditor::row_inputs() const {
  RowInputs in;
  in.line_count = buffer_.line_count();
  in.spacers = spacer_rows;
  in.one_per_line = one_row_per_line();
  // With one row per line the count and the spacers settle the list. The other fields keep their
  // defaults, so a new wrap generation in which nothing wraps causes no rebuild.
  if (in.one_per_line) return in;
  in.folds = folds_;
  // current_regions is called before the generation is read, so that the number belongs to the
  // regions the layout will use; its result is not needed here.
  if (!folds_.empty()) {
    (void)current_regions();
    in.regions_generation = fold_index_.generation();
  }
  // Only what places rows goes in: a lens by its line, a hunk by its first line and its number of
  // removed lines. A changed lens label leaves the row list as it is.
  for (const CodeLens& l : code_lenses) in.lens_lines.push_back(l.line);
  for (const DiffHunk& h : diff_hunks) in.hunks.emplace_back(h.first_line, h.removed.size());
  if (ghost_text) {
    // A ghost row is needed for each newline: "a\nb\nc" has two, since its first piece is shown
    // inside the ghost's own line.
    in.ghost_rows = static_cast<std::uint64_t>(std::count(ghost_text->text->begin(), ghost_text->text->end(), '\n'));
    in.ghost_line = ghost_line(buffer_, *ghost_text);
  }
  in.chat_line = chat_line;
  in.wrap_generation = wraps_.generation();
  return in;
}

float CodeEditor::wrap_width() const {
  if (!(viewport_width > 0) || !(char_advance > 0)) return 0;
  // One advance is kept free on either side of the text. A viewport of 800 with a gutter of 60 and
  // advance 8 leaves 724, well over the lower limit of 64.
  const float w = viewport_width - gutter_width(buffer_.line_count(), line_numbers, char_advance) - 2 * char_advance;
  // A column of a few characters would hold a letter a row: the lines stay whole there.
  return w >= 8 * char_advance ? std::floor(w) : 0;
}

RowBreaks CodeEditor::measure_row_breaks(std::uint64_t line, float width, orv_gui::App& cx) const {
  const ByteRange shown = line_shown_range(buffer_, line, ghost_text);
  // A long line keeps to one row that shows its first part: wrapping it would measure it whole.
  if (shown.end - shown.start > long_line_bytes) return {};
  const std::string_view text = std::string_view(buffer_.text()).substr(shown.start, shown.end - shown.start);
  std::vector<InlineInsertion> insertions = line_insertions(line, theme_colors(cx).palette);
  // No character of a code font is wider than an advance per byte: such a line fits unshaped.
  if (insertions.empty() && static_cast<float>(text.size()) * char_advance <= width) return {};
  // The syntax runs matter even for measuring, because a run's weight or slant can change the font
  // the shaper measures with.
  const DisplayLine shaped_from = layout_display_line(text, std::move(insertions), syntax_runs(text, cx));
  return wrap_breaks(shaped_display_line(shaped_from, cx).shaped, width);
}

void CodeEditor::rebuild_wraps(orv_gui::App& cx) {
  // Inline insertions change what a line shows: a change of them measures every line again.
  std::uint64_t inserted = inlay_hints.size();
  for (const InlayHint& h : inlay_hints) inserted = inserted * 1000003 + h.offset * 31 + h.value.size();
  // The added 1 tells an empty ghost from no ghost: with no hints, an empty ghost at offset 0
  // gives 1, where no ghost leaves 0.
  if (ghost_text) inserted = inserted * 1000003 + ghost_text->offset * 31 + ghost_text->text->size() + 1;
  // The order counts: the wraps first follow the buffer's lines, then take the key, and only then
  // measure, since measuring reads both the text and the key's width.
  wraps_.sync(buffer_);
  wraps_.set_key(WrapKey{wrap_width(), font_size, char_advance, code_font(cx), inserted});
  const float width = wraps_.key().width;
  wraps_.measure([&](std::uint64_t line) { return measure_row_breaks(line, width, cx); });
}

// Turns a buffer offset into a byte of the line as displayed, insertions included, which is the
// unit wrap breaks are kept in. Offsets outside the shown part are moved to its nearer end.
std::uint64_t CodeEditor::display_byte_of(std::uint64_t line, std::uint64_t offset) const {
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  const std::uint64_t at = std::clamp(offset, shown.start, shown.end) - shown.start;
  // With nothing inserted the displayed bytes are the line's own, which spares building the
  // insertions.
  if (inlay_hints.empty() && !ghost_text) return at;
  static const theme::Palette plain = theme::build_light_palette(false).palette;
  // For a line shown from 100, offset 110 is byte 10. A five-byte hint at byte 4 lies before it
  // and moves it to 15; a hint at byte 10 itself adds nothing.
  std::uint64_t before = 0;
  // A caret at an insertion point stands in front of the inserted text.
  for (const InlineInsertion& i : line_insertions(line, plain)) {
    if (i.offset < at) before += i.text.size();
  }
  return at + before;
}

std::uint64_t CodeEditor::row_part_of_offset(std::uint64_t offset) const {
  const std::uint64_t line = buffer_.line_of_offset(std::min(offset, buffer_.len()));
  const std::span<const std::uint32_t> breaks = wraps_.breaks(line);
  // No breaks means that the line stands on a single row, part 0.
  if (breaks.empty()) return 0;
  return row_part_of(breaks, display_byte_of(line, offset));
}

std::pair<std::uint64_t, std::uint64_t> CodeEditor::row_columns(std::uint64_t line, std::uint64_t part) const {
  const std::span<const std::uint32_t> breaks = wraps_.breaks(line);
  // The largest value as the end means no bound: the row runs to the end of the line, however long
  // that is. The last row of a wrapped line answers the same way.
  if (breaks.empty()) return {0, ~std::uint64_t{0}};
  static const theme::Palette plain = theme::build_light_palette(false).palette;
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(shown.start, shown.end - shown.start);
  const DisplayLine d = layout_display_line(text, line_insertions(line, plain), {});
  const auto [start, end] = row_part_bytes(breaks, part, d.text->size());
  const std::string_view dt = *d.text;
  // Breaks are in display bytes, so the way back goes through characters and then drops the
  // inserted ones: in "abXXcdef" with "XX" inserted at column 2, a break at byte 5 is display
  // column 5 and buffer column 3.
  const std::uint64_t first = buffer_column(d.insertions, text, char_count(dt.substr(0, start)));
  if (part >= breaks.size()) return {first, ~std::uint64_t{0}};
  return {first, buffer_column(d.insertions, text, char_count(dt.substr(0, end)))};
}

std::uint64_t CodeEditor::row_part_of_caret(const Selection& s) const {
  const std::uint64_t line = buffer_.line_of_offset(std::min(s.head, buffer_.len()));
  const std::span<const std::uint32_t> breaks = wraps_.breaks(line);
  if (breaks.empty()) return 0;
  // An offset right at a break is both the end of one row and the start of the next. Only the
  // caret's affinity tells them apart, which is why row_part_of_offset alone cannot place a caret.
  return caret_row_part(breaks, display_byte_of(line, s.head), s.affinity);
}

void CodeEditor::rebuild_rows(orv_gui::App& cx) {
  // The wraps come first, because row_inputs below reads whether any line wraps and the wrap
  // generation.
  rebuild_wraps(cx);
  // The public copy of the regions is renewed only when the index has moved on or the sizes
  // differ, so an unchanged text costs no copy.
  if (const std::vector<FoldRegion>& now = current_regions(); regions_generation_ != fold_index_.generation() || regions.size() != now.size()) {
    regions = now;
    regions_generation_ = fold_index_.generation();
  }
  // The rows depend on a few inputs only: while those stay, so do the rows, and one row per line
  // only grows or shrinks at its end.
  RowInputs in = row_inputs();
  // The spacers stand both above and below the text: three spacers and 100 lines make 106 rows.
  const std::uint64_t expected = in.spacers * 2 + in.line_count;
  if (rows_built_from_ && *rows_built_from_ == in && rows.size() >= in.spacers * 2) return;
  // A Line row holds just its line number, so with one row per line an edit in the middle changes
  // no row. The size check makes sure that the list still has the shape it was built with before
  // it is patched.
  if (rows_built_from_ && in.one_per_line && rows_built_from_->one_per_line && rows_built_from_->spacers == in.spacers &&
      rows.size() == rows_built_from_->line_count + 2 * in.spacers) {
    const std::uint64_t was = rows_built_from_->line_count;
    rows.resize(in.spacers + std::min(was, in.line_count));
    for (std::uint64_t line = was; line < in.line_count; ++line) rows.push_back(DisplayRow::line(line));
    rows.insert(rows.end(), in.spacers, DisplayRow{});
  } else {
    // The list is rebuilt in place: a long text's rows are megabytes, slow to fault in afresh.
    rows.assign(spacer_rows, DisplayRow{});
    if (in.one_per_line) {
      for (std::uint64_t line = 0; line < buffer_.line_count(); ++line) rows.push_back(DisplayRow::line(line));
    } else {
      const std::vector<DisplayRow> text_rows = layout_rows();
      rows.insert(rows.end(), text_rows.begin(), text_rows.end());
    }
    rows.insert(rows.end(), spacer_rows, DisplayRow{});
  }
  ORV_ASSERT(!in.one_per_line || rows.size() == expected, "one row per line and the spacers");
  // Recorded last, when the list matches the inputs, and moved only after the assertion above has
  // used them.
  rows_built_from_ = std::move(in);
}

// Gives a line for a row that may be a spacer, lens, ghost or removed line: the row's own line,
// else the nearest line above, else the first one below. A row past the end counts as the last
// one, and a list without lines gives 0.
std::uint64_t CodeEditor::line_near_row(std::uint64_t row) const {
  if (rows.empty()) return 0;
  row = std::min<std::uint64_t>(row, rows.size() - 1);
  // Counts from row + 1 and reads r - 1, so the unsigned index reaches row 0 without going below
  // it.
  for (std::uint64_t r = row + 1; r > 0; --r) {
    if (rows[r - 1].kind == RowKind::Line) return rows[r - 1].a;
  }
  for (std::uint64_t r = row; r < rows.size(); ++r) {
    if (rows[r].kind == RowKind::Line) return rows[r].a;
  }
  return 0;
}

void CodeEditor::cover_rows(std::uint64_t first_row, std::uint64_t end_row) {
  if (end_row <= first_row) return;
  // The row range is half open, so its last row is end_row - 1, which the check above keeps from
  // falling below first_row. The line range is half open too, hence the + 1.
  const std::uint64_t first = line_near_row(first_row), end = line_near_row(end_row - 1) + 1;
  // The caches serve only when they were built for this version of the buffer and hold the whole
  // range asked for; being newer or wider alone is not enough.
  if (rows_version == buffer_.version() && first >= cached_first_line_ && end <= cached_end_line_) return;
  // A margin around what is asked, so that scrolling a little needs no new search.
  constexpr std::uint64_t margin = 64;
  rebuild_line_caches(caches_focused_, first > margin ? first - margin : 0, end + margin);
}

void CodeEditor::rebuild_line_caches(bool focused, std::uint64_t first_line, std::uint64_t end_line) {
  // The end is cut to the text first and the start to that end, so a range beyond the text becomes
  // empty and is never turned round.
  end_line = std::min(end_line, buffer_.line_count());
  first_line = std::min(first_line, end_line);
  bracket_index_.marks_into(buffer_, first_line, end_line, brackets);
  const Selection& lead = primary();
  const std::uint64_t head = lead.head;
  const std::uint64_t cursor_line = buffer_.line_of_offset(head);
  // The pair at the caret comes from the caret's own line (a bracket at head - 1 lies on it too).
  std::vector<BracketMark> own;
  std::span<const BracketMark> near = brackets;
  // The caret may be scrolled out of the cached lines. Its pair is then looked up from its own
  // line, so that a visible partner is still highlighted.
  if (cursor_line < first_line || cursor_line >= end_line) {
    own = bracket_index_.marks(buffer_, cursor_line, cursor_line + 1);
    near = own;
  }
  bracket_pair.reset();
  // The mark at the caret decides alone; the one before it only when none stands at it.
  auto at = std::lower_bound(near.begin(), near.end(), head, [](const BracketMark& m, std::uint64_t o) { return m.offset < o; });
  const BracketMark* mark = nullptr;
  // In "(a)" a caret at 2 takes the closing bracket it stands in front of; a caret at 3 finds none
  // at its place and takes the one just before it. The binary search relies on the marks being
  // sorted by offset.
  if (at != near.end() && at->offset == head) mark = &*at;
  else if (head > 0 && at != near.begin() && std::prev(at)->offset == head - 1) mark = &*std::prev(at);
  // A bracket without a partner leaves the pair empty, as reset above.
  if (mark && mark->partner) bracket_pair = std::pair{mark->offset, *mark->partner};
  occurrences.clear();
  occurrence_word_.clear();
  // Without focus no occurrences are highlighted, and the emptied word keeps line_highlights from
  // searching for them.
  if (focused) {
    std::string_view word;
    if (lead.is_empty()) {
      const ByteRange w = buffer_.word_range_at(head);
      word = std::string_view(buffer_.text()).substr(w.start, w.end - w.start);
      // At a bare caret only a real word counts, so standing among spaces or punctuation does not
      // light up the same characters elsewhere. A selection, in contrast, is searched for exactly
      // as it stands.
      if (!word.empty() && char_class(buffer_.char_at(w.start)) != CharClass::Word) word = {};
    } else {
      word = std::string_view(buffer_.text()).substr(lead.start(), lead.end() - lead.start());
    }
    occurrence_word_ = word;
    if (!word.empty()) occurrences = buffer_.find_occurrences(word, first_line, end_line);
  }
  // These four describe what the caches now hold. cover_rows and line_highlights decide by them,
  // so they have to be set whenever the caches are refilled.
  caches_focused_ = focused;
  cached_first_line_ = first_line;
  cached_end_line_ = end_line;
  rows_version = buffer_.version();
}

std::vector<InlineInsertion> CodeEditor::line_insertions(std::uint64_t line, const theme::Palette& p) const {
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  std::vector<InlineInsertion> out;
  for (const InlayHint& h : inlay_hints) {
    // Both ends count, so a hint at the very end of the line is shown. The stored offset is
    // relative to the shown part, as layout_display_line gets only that text.
    if (h.offset >= shown.start && h.offset <= shown.end) {
      out.push_back({h.value, h.offset - shown.start, RunStyle{.color = p.fg_subtle, .background = p.hover}});
    }
  }
  // A ghost beyond the shown part of a long line is out of sight.
  const bool ghost_beyond = ghost_text && ghost_text->offset > shown.end && shown.end < buffer_.line_end(line);
  if (ghost_text && !ghost_beyond && ghost_line(buffer_, *ghost_text) == line) {
    const std::string_view t = *ghost_text->text;
    // The offset is kept within the shown part so that the insertion point lies inside the text it
    // is laid into.
    const std::uint64_t at = std::min(ghost_text->offset, shown.end) - shown.start;
    // Only the piece before the first newline belongs in this line; the others become Ghost rows.
    // Without a newline, find gives npos and the whole text is taken.
    out.push_back({std::string(t.substr(0, t.find('\n'))), at, RunStyle{.color = p.fg_subtle, .italic = true}});
  }
  return out;
}

std::vector<ColorRun> CodeEditor::syntax_runs(std::string_view text, orv_gui::App& cx) const {
  // A highlighter that is set replaces the default tokenizer entirely. Either one gets the text of
  // one line alone, with no state from the lines before it.
  if (highlighter) {
    std::vector<HighlightSpan> spans = highlighter(text, cx);
    return runs_from_spans(spans);
  }
  return tokenize_line_default(text, theme_colors(cx).syntax);
}

std::vector<ColorRun> CodeEditor::line_highlights(std::uint64_t line, orv_gui::App& cx) const {
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(shown.start, shown.end - shown.start);
  LineRunSource src;
  src.shown = shown;
  // After an edit the cached offsets belong to the older text. The marks, occurrences and pair are
  // then left out until the caches are rebuilt, while the syntax colours are computed from the
  // present text.
  src.caches_current = rows_version == buffer_.version();
  // A line outside the lines the caches cover gets its own marks and occurrences.
  std::vector<BracketMark> own_marks;
  std::vector<ByteRange> own_occurrences;
  if (src.caches_current) {
    src.brackets = brackets;
    src.occurrences = occurrences;
    src.bracket_pair = bracket_pair;
    // This happens when a line is painted or measured that cover_rows was not asked for; a search
    // over this single line gives it the same look as its neighbours.
    if (line < cached_first_line_ || line >= cached_end_line_) {
      own_marks = bracket_index_.marks(buffer_, line, line + 1);
      if (!occurrence_word_.empty()) own_occurrences = buffer_.find_occurrences(occurrence_word_, line, line + 1);
      src.brackets = own_marks;
      src.occurrences = own_occurrences;
    }
  }
  src.backgrounds = backgrounds_;
  src.diagnostics = diagnostics;
  src.rainbow_brackets = rainbow_brackets;
  return line_runs(syntax_runs(text, cx), src, theme_colors(cx));
}

DisplayLine CodeEditor::display_line(std::uint64_t line, orv_gui::App& cx) const {
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(shown.start, shown.end - shown.start);
  // The runs are computed over the line's own bytes, without insertions, and layout_display_line
  // then brings text, insertions and runs together.
  std::vector<ColorRun> runs = line_highlights(line, cx);
  return layout_display_line(text, line_insertions(line, theme_colors(cx).palette), runs);
}

// Shapes through the app's text layouts when there are any. Without them, or when shaping fails,
// every character counts as one advance wide, so hit tests, wrapping and carets still have
// positions to work with.
ShapedDisplayLine CodeEditor::shaped_display_line(const DisplayLine& line, orv_gui::App& cx) const {
  ShapedDisplayLine out{line.text, nullptr, char_advance};
  if (orv_gui::TextLayouts* layouts = forms::text::field_text_layouts(cx)) {
    std::vector<orv_gui::TextRun> runs = font_runs(line, code_font(cx));
    auto shaped = layouts->shape(*line.text, runs, orv_gui::ShapeOptions{font_size, char_advance});
    if (shaped) {
      out.shaped = *shaped;
      return out;
    }
    orv::log_error(row_target, "code editor: shaping failed: {}", shaped.error().text());
  }
  out.shaped = monospace_line(*line.text, char_advance);
  return out;
}

// Gathers all that a line shows as if it stood on one row, in coordinates relative to the code
// area. For a wrapped line, render_line_row afterwards cuts the result to the one row it renders,
// so nothing here needs to know the part.
LinePaint CodeEditor::line_paint(std::uint64_t line, bool focused, float rem, orv_gui::App& cx) const {
  const theme::ThemeColors colors = theme_colors(cx);
  const theme::Palette& p = colors.palette;
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(shown.start, shown.end - shown.start);
  const float a = char_advance, rh = row_height;
  LinePaint out;
  out.line = line;
  out.text_x = a;
  out.ink = ui(colors.syntax.variable);
  out.display = display_line(line, cx);
  out.shaped = shaped_display_line(out.display, cx);
  // The text starts one advance in, so every x carries that offset: column 3 at advance 8, all
  // characters one advance wide, is at 8 + 24 = 32.
  const auto x_of = [&](std::uint64_t column) { return a + x_for_display_column(out.shaped, column); };
  // The offset must lie inside the shown part, because the subtraction is unsigned; the caret loop
  // below skips heads past its end before calling this.
  const auto display_of = [&](std::uint64_t offset) {
    return display_column(out.display.insertions, text, char_count(text.substr(0, offset - shown.start)));
  };

  const Selection& lead = primary();
  const std::uint64_t cursor_line = buffer_.line_of_offset(lead.head);
  if (focused && lead.is_empty() && cursor_line == line) out.background = ui(p.hover);
  for (const DiffHunk& h : diff_hunks) {
    if (line >= h.first_line && line < h.first_line + h.count) out.background = ui(p.success, 0.08f);
  }
  for (const Selection& s : cursors_) {
    // No span means that the selection does not show on this line. Selections of an unfocused
    // editor are kept, at half their opacity.
    if (auto span = line_selection_span(s.start(), s.end(), shown, text, out.display.insertions, out.shaped)) {
      out.selections.push_back({a + span->x, 0, span->width, rh, focused ? ui(p.selection) : ui(p.selection, 0.5f)});
    }
  }
  if (indent_guides) {
    const std::optional<std::uint64_t> active = active_guide_column(buffer_, current_regions(), cursor_line);
    for (std::uint64_t c : indent_guide_columns(buffer_, line, indent_width)) {
      // Guides are placed by column times advance, not by the shaped text: column 4 at advance 8
      // stands at 40, the extra 8 being the gap before the text.
      out.guides.push_back({static_cast<float>(c + 1) * a, 0, 1, rh, c == active ? ui(p.border_strong) : ui(p.border, 0.6f)});
    }
    // Taken before the rulers are added to the same list, so the first `indent_guides` entries are
    // the indent guides and the rest are rulers.
    out.indent_guides = out.guides.size();
  }
  for (std::uint64_t c : rulers) out.guides.push_back({static_cast<float>(c + 1) * a, 0, 1, rh, ui(p.border, 0.6f)});

  if (show_whitespace) {
    std::string markers;
    const std::string& shown_text = *out.display.text;
    // Inserted text shows no markers: only the line's own bytes are looked at.
    std::vector<bool> inserted(shown_text.size(), false);
    {
      // `at` walks the displayed bytes and `line_at` the line's own. Three-byte insertions at
      // offsets 2 and 5 mark 2..5, then step 3 on from 5 and mark 8..11. This needs the insertions
      // sorted by offset, or the unsigned difference wraps round.
      std::uint64_t at = 0, line_at = 0;
      for (const InsertionEntry& e : out.display.insertions) {
        at += e.offset - line_at;
        for (std::uint64_t k = 0; k < e.bytes; ++k) inserted[at + k] = true;
        at += e.bytes;
        line_at = e.offset;
      }
    }
    for (std::size_t i = 0; i < shown_text.size(); ++i) {
      const char ch = shown_text[i];
      const bool mark = !inserted[i] && (ch == ' ' || ch == '\t');
      if (mark) {
        // The markers take two or three bytes where the blank took one, so spans are counted in
        // the marker text: "a b" becomes four bytes with the marker at 1..3. For the same reason
        // the markers have slice bounds of their own.
        const auto from = static_cast<std::uint32_t>(markers.size());
        markers += ch == ' ' ? "\u00B7" : "\u2192";
        out.marker_spans.emplace_back(from, static_cast<std::uint32_t>(markers.size()));
      } else {
        markers += ch;
      }
    }
    DisplayLine shown{std::make_shared<const std::string>(std::move(markers)), {}, {}};
    out.markers = shaped_display_line(shown, cx);
    out.marker_color = ui(p.fg_subtle, 0.6f);
  }
  // The chip stands one column past the end of the shown text, so it does not touch the last
  // character.
  if (folds_.contains(line)) out.fold_chip_x = x_of(char_count(*out.display.text) + 1);

  for (const ColorRun& r : out.display.runs) {
    const auto col = [&](std::uint64_t b) { return char_count(std::string_view(*out.display.text).substr(0, b)); };
    // A run may have both lines, so each is tested by itself; the underline sits two pixels above
    // the row's bottom, the strikethrough at half height.
    if (r.style.underline) {
      const float x0 = x_of(col(r.start)), x1 = x_of(col(r.end));
      out.underlines.push_back({x0, rh - 2, x1 - x0, r.style.underline->thickness, ui(r.style.underline->color)});
    }
    if (r.style.strikethrough) {
      const float x0 = x_of(col(r.start)), x1 = x_of(col(r.end));
      out.underlines.push_back({x0, rh / 2, x1 - x0, 1, ui(*r.style.strikethrough)});
    }
  }

  if (focused && cursor_visible_) {
    // The bar's width follows the rem size: 1.5 pixels at a rem of 16.
    const float b = 0.09375f * rem;
    const std::span<const std::uint32_t> breaks = wraps_.breaks(line);
    for (const Selection& s : cursors_) {
      // A caret beyond the shown part of a long line has no place to stand here, so it is not
      // drawn.
      if (buffer_.line_of_offset(s.head) != line || s.head > shown.end) continue;
      const std::uint64_t d = display_of(s.head);
      const float x = x_of(d), w = x_of(d + 1) - x;
      // At a break the same x ends one row and starts the next. Carets that belong to the earlier
      // row are kept in a list of their own, so the cut into rows can still tell them from those
      // at the start of the next.
      const bool upstream = s.affinity == Affinity::Upstream && !breaks.empty() &&
                            std::binary_search(breaks.begin(), breaks.end(), display_byte_of(line, s.head));
      std::vector<PaintRect>& into = upstream ? out.upstream_cursors : out.cursors;
      // Shape 1 is a translucent block over the character, so that the text shows through; 2 is a
      // line under it; every other value gives the bar in front of it.
      switch (cursor_shape) {
        case 1: into.push_back({x, 0, w, rh, ui(p.focus, 0.35f)}); break;
        case 2: into.push_back({x, rh - 1.5f * b, w, 1.5f * b, ui(p.focus)}); break;
        default: into.push_back({x, 0, b, rh, ui(p.focus)}); break;
      }
    }
  }
  return out;
}

orv_gui::AnyElement CodeEditor::text_row(std::string text, std::vector<ColorRun> runs, orv_gui::App& cx) const {
  // This text belongs to no line of the buffer, so the plan has no carets, selections or guides.
  // The element gets an empty editor handle, since only real lines should report where the text
  // column starts.
  LinePaint plan;
  plan.text_x = char_advance;
  plan.ink = ui(theme_colors(cx).syntax.variable);
  plan.display = DisplayLine{std::make_shared<const std::string>(std::move(text)), {}, std::move(runs)};
  plan.shaped = shaped_display_line(plan.display, cx);
  const float rh = row_height;
  return orv_gui::div()
      .with_style([rh](orv_gui::StyleRefinement& s) {
        s.flex_grow = 1.0f;
        s.flex_shrink = 1.0f;
        s.min_width = orv_gui::px(0);
        s.height = orv_gui::px(rh);
        s.overflow_x = orv_gui::Overflow::Hidden;
      })
      .child(LinePaintElement(std::move(plan), rh, {}));
}

orv_gui::AnyElement CodeEditor::render_line_row(std::uint64_t index, std::uint64_t line, orv_gui::Window& window, Cx& cx,
                                                std::uint64_t part) {
  // Line rows name lines by number, so a list not rebuilt after lines were removed would lead past
  // the text; stopping here names the line at fault.
  if (line >= buffer_.line_count()) orv::stop(fmt::format("a line row shows a line of the text: line {} of {}", line, buffer_.line_count()));
  const bool is_focused = focused_;
  LinePaint plan = line_paint(line, is_focused, window.rem_size(), cx);
  if (const std::span<const std::uint32_t> breaks = wraps_.breaks(line); !breaks.empty()) {
    const auto [start, end] = row_part_bytes(breaks, part, plan.display.text->size());
    // Two breaks make the parts 0, 1 and 2, and part 2 is told that it is the last. The cut works
    // in bytes of the displayed text, insertions included.
    plan = cut_paint_to_row(std::move(plan), part, start, end, part >= breaks.size(), viewport_width);
  }
  const theme::ThemeColors colors = theme_colors(cx);
  // The background and the chip's place are copied out here because the plan itself is moved into
  // the paint element below.
  const std::optional<orv_gui::Hsla> background = plan.background;
  const std::optional<float> chip_x = plan.fold_chip_x;
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  const float rh = row_height;
  const auto id = static_cast<std::int64_t>(index);

  // The handlers keep a weak handle, so a rendered row does not keep the editor alive. The release
  // is listened for anywhere, because a drag that ends outside the row still has to clear
  // selecting_.
  orv_gui::Div code = orv_gui::div()
                          .id(orv_gui::ElementId("code", id))
                          .with_style([&](orv_gui::StyleRefinement& s) {
                            s.flex_grow = 1.0f;
                            s.height = orv_gui::px(rh);
                            s.overflow_x = orv_gui::Overflow::Hidden;
                            s.overflow_y = orv_gui::Overflow::Hidden;
                            s.background = background;
                            s.cursor = orv_gui::CursorStyle::IBeam;
                          })
                          .on_mouse_down([self, line, part](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
                            if (!ec.window) return;
                            (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) {
                              if (e.button == orv_gui::MouseButton::Left) ed.on_line_press(line, e, *ec.window, c, part);
                              else if (e.button == orv_gui::MouseButton::Right) ed.on_secondary_press(line, e.position.x, *ec.window, c, part);
                            });
                          })
                          .on_mouse_move([self, line, part](const orv_gui::MouseMoveEvent& e, orv_gui::EventContext& ec) {
                            (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.on_line_drag(line, e, c, part); });
                          })
                          .on_mouse_up(
                              [self](const orv_gui::MouseUpEvent&, orv_gui::EventContext& ec) {
                                (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.end_press(c); });
                              },
                              orv_gui::MouseWhere::Anywhere)
                          .child(LinePaintElement(std::move(plan), rh, self));
  if (chip_x) {
    // The corner radius is 4 pixels at a rem of 16, times the theme's scale when there is a theme.
    const float radius = 0.25f * window.rem_size() * (cx.try_global<theme::Theme>() ? theme::Theme::global(cx).radius_scale : 1.0f);
    // The setters fill the element in place; assigning their result back would move it onto itself.
    std::move(code).child(
        orv_gui::div()
            .id(orv_gui::ElementId("unfold", static_cast<std::int64_t>(line)))
            .with_style([&](orv_gui::StyleRefinement& s) {
              s.position = orv_gui::Position::Absolute;
              s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(0), std::nullopt, std::nullopt, orv_gui::px(*chip_x)};
              s.height = orv_gui::px(rh);
              s.align_items = orv_gui::AlignItems::Center;
              s.cursor = orv_gui::CursorStyle::PointingHand;
            })
            .on_mouse_down([self, line](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
              if (e.button != orv_gui::MouseButton::Left) return;
              // The chip lies inside the code area, whose own press handler would otherwise also
              // place the caret and start a selection.
              ec.stop_propagation();
              (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.toggle_fold_at_line(line, c); });
            })
            .child(orv_gui::div()
                       .with_style([&](orv_gui::StyleRefinement& s) {
                         s.background = ui(colors.palette.hover);
                         s.padding.left = orv_gui::rem(0.25f);
                         s.padding.right = orv_gui::rem(0.25f);
                         s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>{orv_gui::px(radius), orv_gui::px(radius),
                                                                                           orv_gui::px(radius), orv_gui::px(radius)};
                         s.text.color = ui(colors.palette.fg_muted);
                         s.text.font_family = code_font(cx);
                         s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(0.8f * rh));
                       })
                       .child(orv_gui::text("\u22EF").no_wrap())));
  }
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_grow = 1.0f;
        s.flex_shrink = 1.0f;
        // A zero minimum lets the row shrink below the width of its content, so a long line is cut
        // off and does not widen the editor.
        s.min_width = orv_gui::px(0);
      })
      .child(std::move(code));
}

orv_gui::AnyElement CodeEditor::render_row(std::uint64_t index, orv_gui::Window& window, Cx& cx) {
  // The index comes from outside the row list's own code, and a list that shrank since then would
  // be read past its end.
  if (index >= rows.size()) orv::stop(fmt::format("a row lies inside the row list: {} of {}", index, rows.size()));
  const DisplayRow row = rows[index];
  const std::uint64_t cursor = buffer_.line_of_offset(primary().head);
  const float rh = row_height;
  const theme::ThemeColors colors = theme_colors(cx);
  orv_gui::Div box = orv_gui::div().id(orv_gui::ElementId("editor-row", static_cast<std::int64_t>(index))).with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::full();
    s.height = orv_gui::px(rh);
    s.flex_direction = orv_gui::FlexDirection::Row;
    // Compares lines, not rows, so every row of a wrapped line that holds the caret stays at full
    // strength.
    if (row.kind == RowKind::Line && focus_dimming && row.a != cursor) s.opacity = 0.35f;
  });
  auto indented_text = [&](std::string text, orv_gui::Hsla color, bool italic, std::optional<orv_gui::Hsla> background) {
    return orv_gui::div()
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.flex_grow = 1.0f;
          s.height = orv_gui::px(rh);
          s.padding.left = orv_gui::px(char_advance);
          s.background = background;
          s.text.color = color;
          s.text.italic = italic;
          s.text.font_family = code_font(cx);
          s.text.font_size = orv_gui::px(font_size);
          s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(rh));
        })
        .child(orv_gui::text(std::move(text)).no_wrap());
  };
  switch (row.kind) {
    case RowKind::Line:
      // The line's number and marks stand on its first row alone.
      return std::move(box)
          .child(render_gutter(row.b == 0 ? GutterForm::Line : GutterForm::Blank, row.a, index, cx))
          .child(render_line_row(index, row.a, window, cx, row.b));
    case RowKind::Spacer: return std::move(box).child(render_gutter(GutterForm::Blank, 0, index, cx));
    case RowKind::Removed: {
      // For a removed row, `a` is the hunk's index and `b` the line within that hunk's removed
      // lines.
      ORV_ASSERT(row.a < diff_hunks.size() && row.b < diff_hunks[row.a].removed.size(), "a removed row names a removed line");
      return std::move(box).child(render_gutter(GutterForm::Removed, 0, index, cx)).child(indented_text(*diff_hunks[row.a].removed[row.b], ui(colors.palette.fg_muted), false,
                                                ui(colors.palette.danger, 0.08f)));
    }
    case RowKind::Ghost: {
      if (!ghost_text) orv::stop("a ghost row has its ghost");
      std::string_view rest;
      const std::string_view piece = ghost_row_piece(buffer_, *ghost_text, row.a, &rest);
      // The text after the caret's place can be very long, so it is cut to the part that is shown
      // before it is highlighted and shaped.
      rest = rest.substr(0, shown_part_length(rest));
      // The piece in italics, then the rest of the ghost line in its syntax colours alone.
      std::vector<ColorRun> runs{{0, piece.size(), RunStyle{.color = colors.palette.fg_subtle, .italic = true}}};
      // The runs of the rest start at 0, but in the row it follows the piece: after the four bytes
      // of "foo(" a run 0..3 becomes 4..7.
      for (ColorRun r : syntax_runs(rest, cx)) {
        r.start += piece.size();
        r.end += piece.size();
        runs.push_back(r);
      }
      return std::move(box)
          .child(render_gutter(GutterForm::Blank, 0, index, cx))
          .child(text_row(std::string(piece) + std::string(rest), std::move(runs), cx));
    }
    case RowKind::Lens: {
      ORV_ASSERT(row.a < code_lenses.size(), "a lens row names a lens");
      const CodeLens& lens = code_lenses[row.a];
      const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
      const float ui_size = 11.0f / 16.0f * window.rem_size() *
                            (cx.try_global<theme::Theme>() ? theme::Theme::global(cx).text_scale : 1.0f);
      // A lens may name a line past the end of the text; it then gets no indent, and no line is
      // looked up.
      const std::uint64_t indent = lens.line < buffer_.line_count() ? buffer_.line_indent(lens.line) : 0;
      orv_gui::Div chips = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        s.height = orv_gui::px(rh);
        s.column_gap = orv_gui::rem(0.375f);
        // Lines the chips up with the first character of the line they belong to: an indent of 4
        // at advance 8 gives 5 * 8 = 40, the same gap as before the text.
        s.padding.left = orv_gui::px(static_cast<float>(indent + 1) * char_advance);
        s.text.font_size = orv_gui::px(ui_size);
        s.text.font_family = cx.try_global<theme::Theme>() ? theme::Theme::global(cx).ui_font : std::string("Inter");
        s.text.color = ui(colors.palette.fg_subtle);
      });
      for (std::size_t k = 0; k < lens.items.size(); ++k) {
        if (k > 0) std::move(chips).child(orv_gui::text("\u00B7"));
        // Copied for the click handler, which outlives this call, whereas `lens` refers into a
        // list that may change before the click.
        const std::uint64_t line = lens.line;
        std::move(chips).child(
            orv_gui::div()
                .id(orv_gui::ElementId("lens", static_cast<std::int64_t>(k)))
                .with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; })
                .hover([&](orv_gui::StyleRefinement& s) { s.text.color = ui(colors.palette.link); })
                .on_click([self, line, k](const orv_gui::ClickEvent&, orv_gui::EventContext& ec) {
                  orv::log_info(row_target, "code lens: line {}, item {}", line, k);
                  (void)self.update(*ec.app, [&](CodeEditor&, Cx& c) { c.emit(CodeEditorEvent{LensClicked{line, k}}); });
                })
                .child(orv_gui::text(*lens.items[k]).no_wrap()));
      }
      return std::move(box).child(render_gutter(GutterForm::Blank, 0, index, cx)).child(std::move(chips));
    }
    case RowKind::Chat: {
      std::move(box).child(render_gutter(GutterForm::Blank, 0, index, cx));
      // The chat takes several rows to hold its space, but only the first carries the box; the
      // others show a blank gutter.
      if (row.a != 0) return box;
      // At advance 8 and row height 20 the box is 576 wide and 60 high, the height of three rows.
      const float w = 72.0f * char_advance, h = 3.0f * rh, left = char_advance;
      const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
      const orv_gui::Entity<forms::text::TextInput> input = chat_input_;
      chat::InlineChat chat_box = chat::InlineChat(orv_gui::ElementId("inline-chat", static_cast<std::int64_t>(index)), chat_input_)
                                      .with_style([&](orv_gui::StyleRefinement& s) {
                                        s.text.font_family = cx.try_global<theme::Theme>() ? theme::Theme::global(cx).ui_font : std::string("Inter");
                                        s.width = orv_gui::px(w);
                                        s.height = orv_gui::px(h);
                                      })
                                      .on_send([self, input](SharedText question, orv_gui::Window&, orv_gui::App& app) {
                                        // The field is emptied before the question goes out as an
                                        // event, which carries the text handed to this callback
                                        // and not the field's content.
                                        input.update(app, [](forms::text::TextInput& t, orv_gui::Context<forms::text::TextInput>& c) { t.set_text("", c); });
                                        (void)self.update(app, [&](CodeEditor&, Cx& c) { c.emit(CodeEditorEvent{ChatAsked{question}}); });
                                      })
                                      .on_close([self](orv_gui::Window& win, orv_gui::App& app) {
                                        (void)self.update(app, [&](CodeEditor& e, Cx& c) { e.close_chat(win, c); });
                                      });
      return std::move(box).child(orv_gui::div()
                                      .with_style([&](orv_gui::StyleRefinement& s) {
                                        s.flex_grow = 1.0f;
                                        s.height = orv_gui::full();
                                      })
                                      // Raised over the two rows below it, which would otherwise take its presses.
                                      .child(orv_gui::deferred(orv_gui::AnyElement(orv_gui::div()
                                                 .with_style([&](orv_gui::StyleRefinement& s) {
                                                   s.padding.left = orv_gui::px(left);
                                                 })
                                                 .child(orv_gui::into_element(std::move(chat_box)))))));
    }
  }
  // Each case above returns, so this is reached only by a kind outside the enumerators and then
  // gives an empty row of the right height.
  return box;
}

}  // namespace orv_tavu_component::editor
