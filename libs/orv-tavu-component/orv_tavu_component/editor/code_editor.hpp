// `CodeEditor`: the entity that holds one text edited as code or plain text (each document's
// Markdown source). Its text, cursors, folds and decorations change only inside updates of the
// entity; every change of the text goes through one edit pipeline that records undo snapshots,
// keeps the stored positions in step and emits `Changed`.
//
// The edit operations live in code_editor_edit.cpp, undo in code_editor_undo.cpp, movement and
// presses in code_editor_motion.cpp, the rows and their drawing in code_editor_rows.cpp.
#pragma once

#include <orv_tavu_component/editor/bracket_index.hpp>
#include <orv_tavu_component/editor/decorations.hpp>
#include <orv_tavu_component/editor/display_line.hpp>
#include <orv_tavu_component/editor/display_rows.hpp>
#include <orv_tavu_component/editor/fold_index.hpp>
#include <orv_tavu_component/editor/folding.hpp>
#include <orv_tavu_component/editor/gutter.hpp>
#include <orv_tavu_component/editor/highlight_span.hpp>
#include <orv_tavu_component/editor/line_paint.hpp>
#include <orv_tavu_component/editor/line_runs.hpp>
#include <orv_tavu_component/editor/motion.hpp>
#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/soft_wrap.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>
#include <orv_tavu_component/editor/undo.hpp>
#include <orv_tavu_component/editor/view_geometry.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/task.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv_gui {
class Window;
class Scene;
class InputHandler;
struct ClipboardItem;
struct SelectedRange;
struct Utf16Range;
}

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_tavu_component::editor {

struct ChatAsked {
  SharedText question;
};
struct Changed {};
struct LensClicked {
  std::uint64_t line = 0;
  std::uint64_t item = 0;
};
struct ChatClosed {};
struct ReadOnlyChanged {};
using CodeEditorEvent = std::variant<ChatAsked, Changed, LensClicked, ChatClosed, ReadOnlyChanged>;
std::string_view event_name(const CodeEditorEvent& e);

// The four deletions of a caret (a selection is removed whole by each).
enum class DeleteRule : std::uint8_t { Backspace, Delete, WordLeft, LineLeft };

// One edit of a merged list: its range in the text before and the bytes it inserted.
struct EditSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t inserted = 0;
};

// Sorted by start (stably) with every edit that starts before the end of the kept one before it
// absorbed into that one; edits that only touch stay apart.
std::vector<TextEdit> merge_edits(std::vector<TextEdit> edits);

class CodeEditor : public orv_gui::EventEmitter<CodeEditorEvent> {
 public:
  using Cx = orv_gui::Context<CodeEditor>;

  // Makes the focus handle and the chat input, and subscribes to focus, blur and the chat
  // input's events.
  CodeEditor(std::string text, orv_gui::Window& window, Cx& cx);
  CodeEditor(CodeEditor&&) = default;
  CodeEditor& operator=(CodeEditor&&) = default;
  ~CodeEditor();

  // --- settings, written by the host inside an update ---
  std::string language = "Plain text";
  Highlighter highlighter;
  std::vector<std::uint64_t> rulers;
  std::uint64_t indent_width = 4;
  float font_scale = 1.0f;
  bool show_whitespace = false;
  bool indent_guides = true;
  bool rainbow_brackets = false;
  bool show_minimap = false;
  bool sticky_scroll = false;
  bool focus_dimming = false;
  bool typewriter = false;
  std::uint8_t line_numbers = 0;
  std::uint8_t cursor_shape = 0;  // 0 bar, 1 block, 2 underline
  // Drawn decorations; no host of this system fills them, so they are set directly.
  std::vector<Diagnostic> diagnostics;
  std::vector<InlayHint> inlay_hints;
  std::vector<LineMark> line_marks;
  std::vector<CodeLens> code_lenses;
  std::vector<DiffHunk> diff_hunks;
  std::optional<GhostText> ghost_text;
  std::optional<std::uint64_t> chat_line;

  // --- what the view writes at each render and the rows read ---
  std::vector<DisplayRow> rows;
  std::uint64_t spacer_rows = 0;
  std::vector<FoldRegion> regions;
  std::vector<BracketMark> brackets;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bracket_pair;
  std::vector<ByteRange> occurrences;
  std::uint64_t rows_version = 0;
  float char_advance = 9.6f;
  float row_height = 19.0f;
  float font_size = 12.0f;
  // Window x of the text column's left edge (display column 0), measured at layout.
  float text_left = 0;
  // What typewriter centring last scrolled to; invalid makes the next frame centre again.
  bool last_centring_valid = false;
  std::uint64_t last_centring_row = 0;
  float last_centring_viewport = 0;
  float last_centring_row_height = 0;
  // Written by the layout of the last frame: the row area's top, height and width, the minimap's
  // bounds.
  float viewport_top = 0;
  float viewport_height = 0;
  float viewport_width = 0;
  orv_gui::Bounds minimap_bounds;
  // One span list per row while the minimap is shown.
  std::vector<std::vector<MinimapSpan>> minimap_rows;

  // --- the text and its whole replacement ---
  const TextBuffer& buffer() const { return buffer_; }
  const std::string& text() const { return buffer_.text(); }
  // A new text with one caret at 0, a fresh history and no folds or decorations; no undo step.
  void load_text(std::string text, Cx& cx);
  // The whole text replaced as one undo step (a host may do it while read-only).
  void set_text(std::string text, Cx& cx);

  // --- cursors ---
  const std::vector<Selection>& cursors() const { return cursors_; }
  const Selection& primary() const { return primary_cursor(cursors_); }
  // Normalises, unfolds what hides a head, restarts the blink.
  void set_cursors(std::vector<Selection> cursors, Cx& cx);
  void select_ranges(std::span<const ByteRange> ranges, Cx& cx);
  void select_range(ByteRange range, Cx& cx);
  void go_to_line(std::uint64_t line, Cx& cx);
  void collapse_cursors(Cx& cx);
  bool valid_range(ByteRange range) const;
  // The display row of the primary cursor (the row of its line that holds it, or the nearest
  // visible line's first row above).
  std::uint64_t cursor_row() const;

  // --- movement and presses (code_editor_motion.cpp) ---
  void move_cursors(Motion motion, std::int64_t amount, bool extend, Cx& cx);
  void add_cursor_vertically(bool above, Cx& cx);
  void select_next(Cx& cx);
  // The byte offset a press at window x lands on in row `part` of `line`; none past the last line.
  std::optional<std::uint64_t> hit_test_line(std::uint64_t line, float x, orv_gui::App& cx, std::uint64_t part = 0) const;
  // The same offset with the row it lands on: past the end of a row that the line wraps after
  // without a space to stand before, the caret stands at that row's end (upstream).
  std::optional<std::pair<std::uint64_t, Affinity>> hit_test_row(std::uint64_t line, float x, orv_gui::App& cx,
                                                                 std::uint64_t part) const;
  void on_line_press(std::uint64_t line, const orv_gui::MouseDownEvent& press, orv_gui::Window& window, Cx& cx,
                     std::uint64_t part = 0);
  void on_secondary_press(std::uint64_t line, float x, orv_gui::Window& window, Cx& cx, std::uint64_t part = 0);
  void on_line_drag(std::uint64_t line, const orv_gui::MouseMoveEvent& move, Cx& cx, std::uint64_t part = 0);
  void end_press(Cx& cx);

  // --- editing (code_editor_edit.cpp) ---
  // The one entry through which the text changes; false when refused (read-only).
  bool edit_unless_read_only(std::vector<TextEdit> edits, bool coalescing, Cx& cx);
  // Typed or committed text, over a UTF-16 range, the composition or every cursor's selection.
  void replace_text_in_range(std::optional<std::pair<std::uint64_t, std::uint64_t>> utf16_range, std::string_view text,
                             Cx& cx);
  void newline(Cx& cx);
  void indent(Cx& cx);
  void outdent(Cx& cx);
  void toggle_comment(Cx& cx);
  void delete_ranges(DeleteRule rule, Cx& cx);
  void copy(Cx& cx);
  void cut(Cx& cx);
  void paste(std::string_view text, Cx& cx);
  void paste_clipboard(Cx& cx);
  void paste_clipboard_item(const orv_gui::ClipboardItem& item, Cx& cx);
  // Host edits, made whole or not at all; false when refused.
  bool apply_edit_batch(std::vector<TextEdit> edits, Cx& cx);
  bool apply_edit(TextEdit edit, Cx& cx);
  // Every cursor in text order with its range (a caret's whole line) and the text it covers.
  std::vector<std::pair<ByteRange, std::string>> selections_with_text() const;

  // --- undo (code_editor_undo.cpp) ---
  void undo(Cx& cx);
  void redo(Cx& cx);
  // Takes the text back over a step's changes (or forward again) and puts its cursors back.
  void restore_step(const UndoStep& step, bool backward, Cx& cx);
  void commit_pending_undo(Cx& cx);
  const UndoHistory& history() const { return history_; }
  // The step a composition gathers until it ends; it holds the cursors from before it began.
  const std::optional<UndoStep>& pending_snapshot() const { return pending_snapshot_; }
  std::uint64_t undo_budget() const { return undo_budget_; }

  // --- state the host sets ---
  bool read_only() const { return read_only_; }
  void set_read_only(bool on, Cx& cx);
  const std::vector<Background>& backgrounds() const { return backgrounds_; }
  void set_backgrounds(std::vector<Background> list, Cx& cx);
  const AnchorList& anchors() const { return anchors_; }
  void set_anchors(std::span<const std::uint64_t> offsets);
  const FoldSet& folds() const { return folds_; }
  void toggle_fold_at_line(std::uint64_t line, Cx& cx);
  const std::set<std::uint64_t>& breakpoints() const { return breakpoints_; }
  void toggle_breakpoint(std::uint64_t line, Cx& cx);
  void set_look(float scale, bool dimming, bool centred, Cx& cx);
  const std::optional<std::pair<std::uint64_t, std::uint64_t>>& marked_range() const { return marked_range_; }
  void close_chat(orv_gui::Window& window, Cx& cx);
  const orv_gui::Entity<forms::text::TextInput>& chat_input() const { return chat_input_; }

  // --- the host's questions ---
  std::uint64_t cursor_line() const;
  Point cursor_point() const;
  std::uint64_t top_line() const;
  // Top shows the line, scrolling only when it is out of view; Pin puts it at the top.
  void scroll_to_line(std::uint64_t line, orv_gui::ScrollStrategy strategy = orv_gui::ScrollStrategy::Top);
  void replace_selection(std::string_view text, Cx& cx);

  // --- the input method (code_editor_ime.cpp), in UTF-16 code units of the text ---
  orv_gui::SelectedRange selected_text_range() const;
  std::optional<orv_gui::Utf16Range> marked_text_range() const;
  // The text of the range clamped to the text and rounded up to boundaries, and the range used.
  std::pair<std::string, orv_gui::Utf16Range> text_for_range(orv_gui::Utf16Range range) const;
  // One composition step at the primary cursor; empty text ends the composition with nothing.
  void replace_and_mark_text_in_range(std::optional<orv_gui::Utf16Range> range, std::string_view text,
                                      std::optional<orv_gui::Utf16Range> selected, Cx& cx);
  void unmark_text(Cx& cx);
  // The box of the range's first character in window pixels; none off the drawn lines.
  std::optional<orv_gui::Bounds> bounds_for_range(orv_gui::Utf16Range range, orv_gui::App& cx) const;
  std::optional<std::uint32_t> character_index_for_point(orv_gui::Point p, orv_gui::App& cx) const;
  // The text line whose row lies under window y as last drawn; none off the rows or on a row of no line.
  std::optional<std::uint64_t> line_at_y(float y) const;
  // The index of the line row under window y as last drawn; none off the rows or on a row of no line.
  std::optional<std::size_t> line_row_at_y(float y) const;
  // What the view registers with the window while the editor holds the focus.
  std::shared_ptr<orv_gui::InputHandler> input_handler(Cx& cx);

  // --- the view (code_editor_view.cpp) ---
  // Measures the code font, rebuilds the caches and returns the editor's element tree.
  orv_gui::AnyElement render(orv_gui::Window& window, Cx& cx);
  orv_gui::AnyElement build_sticky_row(std::uint64_t line, Cx& cx);
  void paint_minimap(orv_gui::Bounds bounds, orv_gui::Scene& scene, orv_gui::App& cx) const;
  void scroll_from_minimap(float y, Cx& cx);
  // One row of the gutter (gutter.cpp).
  orv_gui::AnyElement render_gutter(GutterForm form, std::uint64_t line, std::uint64_t row, Cx& cx);
  // One listener per editor action on the root (code_editor_actions.cpp).
  orv_gui::Div register_action_handlers(orv_gui::Div root, Cx& cx);

  // --- focus and the blink ---
  const orv_gui::FocusHandle& focus_handle() const { return focus_handle_; }
  const orv_gui::UniformListScrollHandle& scroll_handle() const { return scroll_handle_; }
  bool focused() const { return focused_; }
  bool selecting() const { return selecting_; }
  bool cursor_visible() const { return cursor_visible_; }
  std::uint64_t blink_epoch() const { return blink_epoch_; }
  bool is_blinking() const { return blink_task_.has_value(); }
  void restart_blink(Cx& cx);

  // --- rows and lines (code_editor_rows.cpp) ---
  // The fold regions, the hidden-line mask and the row list of the current state, with
  // `spacer_rows` spacers before and after; what the view does before it draws the rows.
  void rebuild_rows(orv_gui::App& cx);
  // The bracket marks and the occurrences of the word at the primary cursor in the lines
  // first_line..end_line, and the matched pair at the primary cursor, stamped with the buffer's
  // version; the occurrences only while the editor holds the focus.
  void rebuild_line_caches(bool focused = true, std::uint64_t first_line = 0, std::uint64_t end_line = ~std::uint64_t{0});
  // The caches made to cover the lines of rows first_row..end_row, built again for them if not.
  void cover_rows(std::uint64_t first_row, std::uint64_t end_row);
  // Where the lines wrap at the text column's width, measured again for the lines that changed.
  const LineWraps& wraps() const { return wraps_; }
  void rebuild_wraps(orv_gui::App& cx);
  // The width the text of a row may take: the row area less the gutter and an advance each side;
  // 0 before the first layout.
  float wrap_width() const;
  // The starts of the rows of `line` after its first, for a text column `width` wide.
  RowBreaks measure_row_breaks(std::uint64_t line, float width, orv_gui::App& cx) const;
  // The byte of the display text of `line` at which a caret at `offset` stands.
  std::uint64_t display_byte_of(std::uint64_t line, std::uint64_t offset) const;
  // The row of its line that holds a caret at `offset`.
  std::uint64_t row_part_of_offset(std::uint64_t offset) const;
  // The row of its line that holds the head of `s`, after its affinity where the line wraps.
  std::uint64_t row_part_of_caret(const Selection& s) const;
  // The characters of `line` that row `part` shows, [first, end); the last row's end is unbounded.
  std::pair<std::uint64_t, std::uint64_t> row_columns(std::uint64_t line, std::uint64_t part) const;
  // The fold regions of the current text, kept in step with its edits.
  const std::vector<FoldRegion>& current_regions() const { return fold_index_.regions(buffer_); }
  std::vector<std::uint8_t> hidden_lines() const;
  std::vector<InlineInsertion> line_insertions(std::uint64_t line, const theme::Palette& palette) const;
  std::vector<ColorRun> syntax_runs(std::string_view text, orv_gui::App& cx) const;
  std::vector<ColorRun> line_highlights(std::uint64_t line, orv_gui::App& cx) const;
  DisplayLine display_line(std::uint64_t line, orv_gui::App& cx) const;
  ShapedDisplayLine shaped_display_line(const DisplayLine& line, orv_gui::App& cx) const;
  // The rows of the text as the view lays them out, without spacers.
  std::vector<DisplayRow> layout_rows() const;
  // No fold, lens, hunk, chat box or ghost line break: row k shows line k.
  bool one_row_per_line() const;
  // What the Line row of `line` paints; `focused` and `rem` as the window has them.
  LinePaint line_paint(std::uint64_t line, bool focused, float rem, orv_gui::App& cx) const;
  orv_gui::AnyElement render_row(std::uint64_t index, orv_gui::Window& window, Cx& cx);
  orv_gui::AnyElement render_line_row(std::uint64_t index, std::uint64_t line, orv_gui::Window& window, Cx& cx,
                                      std::uint64_t part = 0);
  // A text on one row in the code font, coloured by `runs` over the syntax colour `variable`,
  // starting one advance in.
  orv_gui::AnyElement text_row(std::string text, std::vector<ColorRun> runs, orv_gui::App& cx) const;

 private:
  // The steps of a render (code_editor_view.cpp).
  float measure_code_font(orv_gui::Window& window, Cx& cx);
  void cover_shown_lines(bool has_focus);
  void keep_cursor_centred();
  std::vector<std::uint64_t> sticky_scope_lines() const;
  void rebuild_minimap_rows(Cx& cx);
  orv_gui::Div root_element(float code_rems, Cx& cx);
  orv_gui::AnyElement read_only_banner(Cx& cx);
  orv_gui::Div row_area(const std::vector<std::uint64_t>& sticky, orv_gui::Window& window, Cx& cx);
  orv_gui::Div minimap_column(Cx& cx);
  orv_gui::AnyElement input_layer(Cx& cx);

  friend struct EditorInternals;
  struct Before;

  void handle_focus(Cx& cx);
  void handle_blur(Cx& cx);
  void handle_chat_submit(Cx& cx);
  void finish_edit(Before before, bool coalescing, Cx& cx);
  void shift_positions(std::span<const EditSpan> spans);
  void run_line_edits(std::vector<TextEdit> edits, std::vector<Selection> saved, Cx& cx);
  void clear_derived();
  void trim_history();
  void scroll_to_cursor(orv_gui::ScrollStrategy strategy);
  // Up, down, page, Home and End over the rows of wrapped lines.
  std::vector<Selection> move_by_rows(Motion motion, std::int64_t amount, bool extend, orv_gui::App& cx);
  Selection move_by_row(const Selection& s, Motion motion, std::int64_t amount, bool extend, orv_gui::App& cx) const;
  // The caret at the start of row `part` of `line`, or with `end` at its end: before a space the
  // next row starts after, else where the line wraps, upstream.
  std::pair<std::uint64_t, Affinity> row_edge(std::uint64_t line, std::uint64_t part, bool end) const;
  // The x of a caret from the start of its row.
  float x_in_row(const Selection& caret, orv_gui::App& cx) const;

  // What the rows were last built from: the same inputs give the same rows.
  struct RowInputs {
    std::uint64_t line_count = 0;
    std::uint64_t spacers = 0;
    FoldSet folds;
    std::uint64_t regions_generation = 0;
    std::vector<std::uint64_t> lens_lines;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hunks;  // first line, removed lines
    std::uint64_t ghost_rows = 0;
    std::optional<std::uint64_t> ghost_line;
    std::optional<std::uint64_t> chat_line;
    std::uint64_t wrap_generation = 0;
    bool one_per_line = true;
    friend bool operator==(const RowInputs&, const RowInputs&) = default;
  };
  RowInputs row_inputs() const;
  // The line of a row, or of the nearest Line row before it (after it for the leading spacers).
  std::uint64_t line_near_row(std::uint64_t row) const;

  TextBuffer buffer_;
  // The per-line caches of the text, kept in step with the buffer's journal.
  mutable BracketIndex bracket_index_;
  mutable FoldIndex fold_index_;
  LineWraps wraps_;
  std::optional<RowInputs> rows_built_from_;
  std::uint64_t regions_generation_ = 0;
  // The lines the line caches cover, and what they were built for.
  std::uint64_t cached_first_line_ = 0;
  std::uint64_t cached_end_line_ = 0;
  bool caches_focused_ = false;
  std::string occurrence_word_;
  std::vector<Selection> cursors_{Selection::caret(0)};
  std::optional<std::pair<std::uint64_t, std::uint64_t>> marked_range_;
  UndoHistory history_;
  std::optional<UndoStep> pending_snapshot_;
  std::uint64_t undo_budget_ = default_undo_budget;
  bool read_only_ = false;
  FoldSet folds_;
  std::set<std::uint64_t> breakpoints_;
  std::vector<Background> backgrounds_;
  AnchorList anchors_;
  orv_gui::Entity<forms::text::TextInput> chat_input_;
  orv_gui::FocusHandle focus_handle_;
  orv_gui::UniformListScrollHandle scroll_handle_;
  bool cursor_visible_ = true;
  std::uint64_t blink_epoch_ = 0;
  bool focused_ = false;
  std::optional<orv_gui::Task<void>> blink_task_;
  bool selecting_ = false;
  // The cursor scroll asked for since the last frame, asked again once the rows are rebuilt.
  std::optional<orv_gui::ScrollStrategy> cursor_scroll_;
  orv_gui::WindowInput::Token focus_subscription_, blur_subscription_;
  orv_gui::Subscription chat_subscription_;
  std::shared_ptr<orv_gui::InputHandler> input_handler_;
};

// The time between two flips of the caret's phase.
inline constexpr orv_gui::Duration cursor_blink = std::chrono::nanoseconds(530'000'000);

}  // namespace orv_tavu_component::editor
