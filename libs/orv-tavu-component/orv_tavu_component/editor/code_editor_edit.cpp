// The edit pipeline of the code editor and every operation that feeds it.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/selection_edits.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace orv_tavu_component::editor {
namespace {

// Turns typing, deleting, pasting and line operations into lists of TextEdit whose offsets refer
// to the text before the change. The lists meet in edit_unless_read_only, which merges them,
// applies them, places a caret per edit, shifts stored offsets and passes the old state to
// finish_edit for undo and the Changed event. Operations that want other cursors than those carets
// set them after the edit. set_text replaces the whole buffer itself and joins the path only at
// finish_edit.
constexpr std::string_view edit_target = "orv_tavu_component::editor::edit";

bool is_white_space(char32_t c) { return char_class(c) == CharClass::Blank; }

// Quotes are left out, as they open as well as close; an opener typed right before a quote
// therefore gets no closer.
bool is_closer(char32_t c) { return c == ')' || c == ']' || c == '}'; }

// The closer typing inserts after an opener or a quote, if any.
std::optional<char> closer_of(char c) {
  // A quote is its own closer, so replace_text_in_range tests for stepping over it before it
  // thinks of adding a pair.
  switch (c) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '"': return '"';
    case '\'': return '\'';
    default: return std::nullopt;
  }
}

bool steps_over(char c) { return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}'; }

// Works on a copy, so cursors_ keeps its own order; cursors with equal starts stay in the order
// given.
std::vector<Selection> sorted_by_start(std::vector<Selection> list) {
  std::stable_sort(list.begin(), list.end(), [](const Selection& a, const Selection& b) { return a.start() < b.start(); });
  return list;
}

}  // namespace

// What an edit list changes, as its undo step keeps it: the cursors from before and the bytes each
// merged edit replaced and put in. No copy of the whole text is taken.
struct CodeEditor::Before {
  std::vector<Selection> cursors;
  ChangeList changes;
};

// Returns edits in text order without overlaps, which the span walk in shift_positions relies on.
// An edit that starts inside the one before only widens it and loses its own text: {2,5,"a"} and
// {4,8,"b"} become {2,8,"a"}. Edits that merely touch, such as two inserts at one offset, both
// stay.
std::vector<TextEdit> merge_edits(std::vector<TextEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
  std::vector<TextEdit> kept;
  kept.reserve(edits.size());
  for (TextEdit& e : edits) {
    if (!kept.empty() && e.start < kept.back().end) {
      kept.back().end = std::max(kept.back().end, e.end);
      continue;
    }
    kept.push_back(std::move(e));
  }
  return kept;
}

// Returns false only when the editor is read only. An empty list counts as done, but leaves no
// undo step and keeps the cursors.
bool CodeEditor::edit_unless_read_only(std::vector<TextEdit> edits, bool coalescing, Cx& cx) {
  if (read_only_) {
    orv::log_debug(edit_target, "code editor: read only, edit dropped");
    return false;
  }
  if (edits.empty()) return true;
  Before before{cursors_, {}};
  const std::uint64_t p = primary().start();

  std::vector<TextEdit> merged = merge_edits(std::move(edits));
  std::vector<EditSpan> spans;
  spans.reserve(merged.size());
  std::size_t primary_edit = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const TextEdit& e = merged[i];
    spans.push_back({e.start, e.end, e.text.size()});
    // Finds the last edit starting at or before the primary cursor: with edits at 2, 10 and 20 and
    // the cursor at 10, index 1. If none does, the first edit stands in.
    if (e.start <= p) primary_edit = i;
    // The replaced bytes must be copied now, while the buffer still holds them and the offsets
    // still match.
    before.changes.push_back({e.start, buffer_.text().substr(e.start, e.end - e.start), e.text});
  }

  std::vector<Selection> carets = apply_edits(buffer_, merged);
  // The carets follow the edits' text order, so the primary's caret is taken out and put last
  // before the list is normalized.
  Selection lead = carets[primary_edit];
  carets.erase(carets.begin() + static_cast<std::ptrdiff_t>(primary_edit));
  carets.push_back(lead);
  cursors_ = normalize_cursors(std::move(carets));
  marked_range_.reset();
  // The spans carry old offsets, so each stored position is shifted once, and before finish_edit
  // announces the change.
  shift_positions(spans);
  finish_edit(std::move(before), coalescing, cx);
  scroll_to_cursor(orv_gui::ScrollStrategy::Bottom);
  cx.notify();
  return true;
}

// Takes the state from before an edit that is already in the buffer. It serves both the edit
// pipeline and set_text, so what must follow a text change belongs here.
void CodeEditor::finish_edit(Before before, bool coalescing, Cx& cx) {
  UndoStep step;
  step.lists->push_back(std::move(before.changes));
  step.cursors = std::move(before.cursors);
  // An edit that puts back the same bytes gets no undo entry and no Changed event, and the ghost
  // text survives it.
  if (step.leaves_text_as_is(buffer_)) {
    restart_blink(cx);
    return;
  }
  // Only the change list moves into the pending step; the cursors saved for this edit are dropped.
  if (pending_snapshot_) {
    // A composition's steps gather in its pending step.
    pending_snapshot_->lists->push_back(std::move(step.lists->front()));
  } else {
    history_.push(std::move(step), coalescing, cx.now());
    trim_history();
  }
  ghost_text.reset();
  // Needs the line count from after the edit, as deleted lines can leave folds beyond the end.
  drop_folds_past(folds_, buffer_.line_count());
  cx.emit(CodeEditorEvent{Changed{}});
  restart_blink(cx);
}

void CodeEditor::shift_positions(std::span<const EditSpan> spans) {
  // Decorations stay before text inserted at their offset; an offset strictly inside a replaced
  // range removes its entry.
  // Spans are compared with the offset as it was; the changes in length add up on the side.
  auto decoration = [&](std::uint64_t& p) {
    // With the offset at 10, a span 2..4 that inserted 5 bytes gives 10 + 5 - 2 = 13. A further
    // insert at 10 is compared with the old 10, not with 13, and so leaves it there.
    const std::uint64_t was = p;
    for (const EditSpan& s : spans) {
      if (s.start >= was) break;
      if (was < s.end) return false;
      p = p + s.inserted - (s.end - s.start);
    }
    return true;
  };
  // An entry with two ends goes as soon as either one is lost; an end exactly on a replaced
  // range's border is kept.
  std::erase_if(diagnostics, [&](Diagnostic& d) { return !(decoration(d.start) && decoration(d.end)); });
  std::erase_if(backgrounds_, [&](Background& b) { return !(decoration(b.start) && decoration(b.end)); });
  std::erase_if(inlay_hints, [&](InlayHint& h) { return !decoration(h.offset); });
  if (ghost_text && !decoration(ghost_text->offset)) ghost_text.reset();
  // Anchors move behind text inserted at their offset; one at the start of a replaced range goes.
  for (auto& a : anchors_) {
    // A lost anchor is emptied but keeps its slot, so the positions of the others in anchors_
    // don't change.
    if (!a) continue;
    // For an anchor at 6, inserting 3 bytes at 6 moves it to 9, while replacing 6..8 empties it.
    const std::uint64_t was = *a;
    for (const EditSpan& s : spans) {
      if (s.start > was) break;
      if (was < s.end) {
        a.reset();
        break;
      }
      *a = *a + s.inserted - (s.end - s.start);
    }
  }
}

// Picks the target in order: the given range, then the marked range, then the cursors. Pairing and
// stepping over closers apply only to the cursors. Each path ends by committing the pending undo
// step, even when read only.
void CodeEditor::replace_text_in_range(std::optional<std::pair<std::uint64_t, std::uint64_t>> utf16_range, std::string_view text,
                                       Cx& cx) {
  auto one_edit = [&](std::uint64_t start, std::uint64_t end) {
    marked_range_.reset();
    // The edit comes before the commit, so that the final text still lands in a composition's
    // pending step.
    edit_unless_read_only({TextEdit{start, end, std::string(text)}}, true, cx);
    commit_pending_undo(cx);
  };
  if (utf16_range) {
    // A platform range may come reversed; it reaches the pipeline in order.
    const std::uint64_t a = buffer_.offset_of_utf16(utf16_range->first), b = buffer_.offset_of_utf16(utf16_range->second);
    one_edit(std::min(a, b), std::max(a, b));
    return;
  }
  if (marked_range_) {
    one_edit(marked_range_->first, marked_range_->second);
    return;
  }
  // Needed although the pipeline checks too: stepping over a closer moves the cursors without
  // making an edit.
  if (read_only_) {
    commit_pending_undo(cx);
    return;
  }
  auto at_every_cursor = [&] {
    edit_unless_read_only(selection_edits(cursors_, text), true, cx);
    commit_pending_undo(cx);
  };
  const bool one_char = !text.empty() && char_count(text) == 1;
  // Stays '\0' unless the text is a single one-byte character, so longer input and multi-byte
  // letters are never paired.
  const char c = one_char && text.size() == 1 ? text[0] : '\0';
  if (!c || (!closer_of(c) && !steps_over(c)) ||
      std::any_of(cursors_.begin(), cursors_.end(), [](const Selection& s) { return !s.is_empty(); })) {
    at_every_cursor();
    return;
  }
  auto followed_by = [&](const Selection& s, auto&& test) {
    return s.head < buffer_.len() && test(buffer_.char_at(s.head));
  };
  // Every cursor must stand before the same character. If one of two cursors isn't before a ')',
  // both insert it.
  if (steps_over(c) &&
      std::all_of(cursors_.begin(), cursors_.end(), [&](const Selection& s) { return followed_by(s, [&](char32_t n) { return n == static_cast<char32_t>(c); }); })) {
    move_cursors(Motion::Right, 0, false, cx);
    commit_pending_undo(cx);
    return;
  }
  const std::optional<char> closer = closer_of(c);
  if (!closer || is_closer(static_cast<char32_t>(c))) {
    at_every_cursor();
    return;
  }
  // A pair is made only where nothing would be enclosed by accident: at the text's end, before a
  // blank or before a closer. Typing '(' in front of "foo" inserts just the '('.
  const bool closes = std::all_of(cursors_.begin(), cursors_.end(), [&](const Selection& s) {
    return s.head == buffer_.len() || followed_by(s, [](char32_t n) { return is_white_space(n) || is_closer(n); });
  });
  if (!closes) {
    at_every_cursor();
    return;
  }
  // Both characters go in as one edit, which leaves the caret behind them; going back one byte is
  // right because closer_of returns only one-byte characters. '(' typed at 4 leaves the caret at
  // 6, then 5.
  edit_unless_read_only(selection_edits(cursors_, std::string{c, *closer}), true, cx);
  std::vector<Selection> between = cursors_;
  for (Selection& s : between) s = Selection::caret(s.head - 1);
  set_cursors(std::move(between), cx);
  commit_pending_undo(cx);
}

void CodeEditor::newline(Cx& cx) {
  if (read_only_) return;
  const std::string unit(indent_width, ' ');
  std::vector<TextEdit> edits;
  for (const Selection& s : cursors_) {
    const std::uint64_t line = buffer_.line_of_offset(s.start());
    // The indentation is copied as written, from the line where the selection starts.
    const std::string indent(buffer_.line_text(line).substr(0, buffer_.line_indent(line)));
    // 0 stands for no character (the text's start or end).
    const char32_t before = s.start() > 0 ? buffer_.char_before(s.start()) : 0;
    const char32_t after = s.end() < buffer_.len() ? buffer_.char_at(s.end()) : 0;
    std::string t = "\n" + indent;
    // After an opener or colon the new line is one unit deeper. With a closer next, that closer
    // gets its own line: for an indent of 2 and a width of 4, the text is a newline, 6 spaces, a
    // newline and 2 spaces.
    if (before == '(' || before == '[' || before == '{' || before == ':') {
      t += unit;
      if (is_closer(after)) t += "\n" + indent;
    }
    edits.push_back({s.start(), s.end(), std::move(t)});
  }
  // Passed as a copy, because the loop below still reads the edits' texts.
  edit_unless_read_only(edits, false, cx);
  std::vector<Selection> placed = cursors_;
  for (std::size_t i = 0; i < placed.size() && i < edits.size(); ++i) {
    if (std::count(edits[i].text.begin(), edits[i].text.end(), '\n') == 2) {
      // The caret belongs at the end of the middle line, just before the second newline. In "{}"
      // with a width of 4 it lands at 7, whose line starts at 7, so it goes to 6.
      placed[i] = Selection::caret(buffer_.line_start_at(placed[i].head) - 1);
    }
  }
  set_cursors(std::move(placed), cx);
}

void CodeEditor::indent(Cx& cx) {
  if (read_only_) return;
  // Ghost text takes precedence over indenting. It is moved out first, since finish_edit resets
  // ghost_text during the edit.
  if (std::optional<GhostText> ghost = std::exchange(ghost_text, std::nullopt)) {
    orv::log_info(edit_target, "code editor: ghost text taken");
    set_cursors({Selection::caret(ghost->offset)}, cx);
    edit_unless_read_only({TextEdit{ghost->offset, ghost->offset, *ghost->text}}, false, cx);
    return;
  }
  // One selection that crosses a line break is enough to switch all cursors to indenting whole
  // lines.
  const bool spans_lines = std::any_of(cursors_.begin(), cursors_.end(), [&](const Selection& s) {
    return buffer_.line_of_offset(s.start()) != buffer_.line_of_offset(s.end());
  });
  if (spans_lines) {
    std::vector<TextEdit> edits;
    for (std::uint64_t line : selected_lines(buffer_, cursors_)) {
      // Blank lines are skipped, so they gain no trailing spaces.
      if (!buffer_.is_blank_line(line)) edits.push_back({buffer_.line_start(line), buffer_.line_start(line), std::string(indent_width, ' ')});
    }
    run_line_edits(std::move(edits), cursors_, cx);
    return;
  }
  std::vector<TextEdit> edits;
  for (const Selection& s : cursors_) {
    const std::uint64_t col = buffer_.offset_to_point(s.start()).column;
    // Fills up to the next multiple of indent_width: with a width of 4, column 6 gets 2 spaces and
    // column 8 gets 4. Selected text is replaced.
    edits.push_back({s.start(), s.end(), std::string(indent_width - col % indent_width, ' ')});
  }
  edit_unless_read_only(std::move(edits), false, cx);
}

void CodeEditor::outdent(Cx& cx) {
  if (read_only_) return;
  std::vector<TextEdit> edits;
  for (std::uint64_t line : selected_lines(buffer_, cursors_)) {
    // Removes at most one unit: with a width of 4, an indent of 3 loses 3, and an unindented line
    // gets no edit.
    const std::uint64_t c = std::min(buffer_.line_indent(line), indent_width);
    if (c > 0) edits.push_back({buffer_.line_start(line), buffer_.line_start(line) + c, ""});
  }
  run_line_edits(std::move(edits), cursors_, cx);
}

void CodeEditor::toggle_comment(Cx& cx) {
  if (read_only_) return;
  std::vector<std::uint64_t> lines = selected_lines(buffer_, cursors_);
  std::erase_if(lines, [&](std::uint64_t l) { return buffer_.is_blank_line(l); });
  auto body = [&](std::uint64_t l) { return buffer_.line_text(l).substr(buffer_.line_indent(l)); };
  // Comments come off only if each non-blank line has one. In a mixed selection every such line
  // gets another "// ", so the next toggle restores the mix.
  const bool all_commented =
      !lines.empty() && std::all_of(lines.begin(), lines.end(), [&](std::uint64_t l) { return body(l).starts_with("//"); });
  std::vector<TextEdit> edits;
  if (all_commented) {
    for (std::uint64_t l : lines) {
      const std::uint64_t p = buffer_.line_start(l) + buffer_.line_indent(l);
      edits.push_back({p, p + (body(l).starts_with("// ") ? 3u : 2u), ""});
    }
  } else if (!lines.empty()) {
    // The markers line up at the shallowest indent: lines indented by 4 and 8 both get theirs at
    // 4, inside the leading space of each.
    std::uint64_t m = UINT64_MAX;
    for (std::uint64_t l : lines) m = std::min(m, buffer_.line_indent(l));
    for (std::uint64_t l : lines) {
      const std::uint64_t at = buffer_.point_to_offset(l, m);
      edits.push_back({at, at, "// "});
    }
  }
  run_line_edits(std::move(edits), cursors_, cx);
}

// The pipeline would leave one caret per edit, so the saved selections are mapped to their new
// offsets and set again afterwards. Expects edits that don't overlap.
void CodeEditor::run_line_edits(std::vector<TextEdit> edits, std::vector<Selection> saved, Cx& cx) {
  auto map = [&](std::uint64_t p) {
    std::int64_t q = static_cast<std::int64_t>(p);
    for (const TextEdit& e : edits) {
      // An insert exactly at p doesn't move it, so a selection from a line's start also covers the
      // new indent. With 0..4 removed, 10 becomes 6 and 2 falls back to 0.
      if (e.start >= p) continue;
      if (p < e.end) q -= static_cast<std::int64_t>(p - e.start);
      else q += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(e.end - e.start);
    }
    return static_cast<std::uint64_t>(std::max<std::int64_t>(q, 0));
  };
  // Must run before the edits are moved away, as map reads them.
  for (Selection& s : saved) s = Selection::range(map(s.anchor), map(s.head));
  edit_unless_read_only(std::move(edits), false, cx);
  set_cursors(std::move(saved), cx);
}

void CodeEditor::delete_ranges(DeleteRule rule, Cx& cx) {
  if (read_only_) return;
  std::vector<TextEdit> edits;
  // Carets may reach over the same text: LineLeft at 3 and 7 on the first line gives 0..3 and
  // 0..7, which merge_edits joins into 0..7.
  for (const Selection& s : cursors_) {
    if (!s.is_empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    const std::uint64_t h = s.head;
    switch (rule) {
      case DeleteRule::Backspace: edits.push_back({buffer_.prev_boundary(h), h, ""}); break;
      case DeleteRule::Delete: edits.push_back({h, buffer_.next_boundary(h), ""}); break;
      case DeleteRule::WordLeft: edits.push_back({buffer_.word_start(h), h, ""}); break;
      case DeleteRule::LineLeft: edits.push_back({buffer_.line_start_at(h), h, ""}); break;
    }
  }
  edit_unless_read_only(std::move(edits), false, cx);
}

std::vector<std::pair<ByteRange, std::string>> CodeEditor::selections_with_text() const {
  std::vector<std::pair<ByteRange, std::string>> out;
  for (const Selection& s : sorted_by_start(cursors_)) {
    ByteRange r{s.start(), s.end()};
    if (s.is_empty()) {
      const std::uint64_t line = buffer_.line_of_offset(s.head);
      // A cursor without a selection stands for its whole line with the line break; the last line
      // runs to the text's end.
      r = {buffer_.line_start(line), line + 1 < buffer_.line_count() ? buffer_.line_start(line + 1) : buffer_.len()};
    }
    out.emplace_back(r, buffer_.text().substr(r.start, r.end - r.start));
  }
  return out;
}

void CodeEditor::copy(Cx& cx) {
  std::vector<std::string> texts;
  for (auto& [range, t] : selections_with_text()) texts.push_back(std::move(t));
  orv_gui::ClipboardItem item;
  // Pieces are joined in text order by newlines, the separator paste splits at to spread them over
  // as many cursors.
  item.text = fmt::format("{}", fmt::join(texts, "\n"));
  if (auto written = forms::text::field_clipboard(cx).write(item); !written) {
    orv::log_error(edit_target, "code editor: the clipboard took nothing: {}", written.error().text());
  }
}

void CodeEditor::cut(Cx& cx) {
  if (read_only_) return;
  // Has to come first, since it reads the text that the edit removes. Two carets on one line give
  // equal ranges, which merge into one deletion.
  copy(cx);
  std::vector<TextEdit> edits;
  for (auto& [range, t] : selections_with_text()) edits.push_back({range.start, range.end, ""});
  edit_unless_read_only(std::move(edits), false, cx);
}

void CodeEditor::paste(std::string_view text, Cx& cx) {
  if (read_only_) return;
  std::vector<std::string_view> pieces;
  for (std::string_view rest = text;;) {
    const std::size_t nl = rest.find('\n');
    pieces.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::vector<TextEdit> edits;
  // With two cursors, "a\nb" puts "a" at the first in the text and "b" at the second; with three,
  // each gets the whole text. A trailing newline counts as one more, empty piece.
  if (pieces.size() == cursors_.size() && pieces.size() > 1) {
    std::vector<Selection> sorted = sorted_by_start(cursors_);
    for (std::size_t k = 0; k < sorted.size(); ++k) edits.push_back({sorted[k].start(), sorted[k].end(), std::string(pieces[k])});
  } else {
    edits = selection_edits(cursors_, text);
  }
  edit_unless_read_only(std::move(edits), false, cx);
}

void CodeEditor::paste_clipboard_item(const orv_gui::ClipboardItem& item, Cx& cx) {
  if (item.text) paste(*item.text, cx);
}

void CodeEditor::paste_clipboard(Cx& cx) {
  auto item = forms::text::field_clipboard(cx).read();
  if (item) paste_clipboard_item(*item, cx);
}

// Takes all edits or none: unlike merge_edits, it refuses overlaps instead of joining them. False
// means a bad range or a read-only editor.
bool CodeEditor::apply_edit_batch(std::vector<TextEdit> edits, Cx& cx) {
  // Sorting pointers leaves the caller's order of edits intact for the pipeline.
  std::vector<const TextEdit*> order;
  for (const TextEdit& e : edits) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const TextEdit* a, const TextEdit* b) { return a->start < b->start; });
  bool fits = true;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const TextEdit& e = *order[i];
    fits = fits && e.start <= e.end && buffer_.is_char_boundary(e.start) && buffer_.is_char_boundary(e.end) &&
           (i == 0 || e.start >= order[i - 1]->end);
  }
  if (!fits) {
    std::vector<std::string> ranges;
    for (const TextEdit* e : order) ranges.push_back(fmt::format("{}..{}", e->start, e->end));
    orv::log_error(edit_target, "code editor: edits [{}] do not fit {} bytes; none made", fmt::join(ranges, ", "), buffer_.len());
    return false;
  }
  return edit_unless_read_only(std::move(edits), false, cx);
}

bool CodeEditor::apply_edit(TextEdit edit, Cx& cx) {
  std::vector<TextEdit> one;
  // Moved in by push_back, because a braced list would copy the edit.
  one.push_back(std::move(edit));
  return apply_edit_batch(std::move(one), cx);
}

// Doesn't consult read_only_, so it also fills a read-only editor.
void CodeEditor::set_text(std::string text, Cx& cx) {
  const auto [head, tail] = common_ends(buffer_.text(), text);
  Before before{cursors_, {}};
  // Keeps just the differing middle for undo: from "abcd" to "abXd", head is 2 and tail 1, so "c"
  // to "X" at 2. Both texts are read here, before assign takes the new one.
  before.changes.push_back({head, buffer_.text().substr(head, buffer_.len() - tail - head), text.substr(head, text.size() - tail - head)});
  buffer_.assign(std::move(text));
  cursors_ = {Selection::caret(0)};
  folds_.clear();
  marked_range_.reset();
  // Cleared before finish_edit, so the change goes to the history and not into an open
  // composition's step.
  pending_snapshot_.reset();
  clear_derived();
  finish_edit(std::move(before), false, cx);
}

}  // namespace orv_tavu_component::editor
