// Showing and replacing what the window's find found: a range of the document's text selected
// in the source, in the block or cell opened for it, or shown by its source line; and the
// replacement of many ranges as one step of the source's history.
#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_tavu_component/documents/document/find.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::model {

namespace {

inline constexpr std::string_view kFindTarget = "orv_tavu_component::documents::document::finding";

}  // namespace

// Shows bytes [start, end) of text(). Source and Split select them in the editor, Preview goes to
// their line, and Visual opens the block or cell that holds them and selects there. A range that
// no single block or cell holds whole is shown by its line.
void MarkdownDocument::reveal_range(size_t start, size_t end, Cx& cx) {
  waiting_match.reset();
  if (mode == ViewMode::Source || mode == ViewMode::Split) {
    source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.select_range({start, end}, c); });
    cx.notify();
    return;
  }
  if (mode == ViewMode::Preview) {
    go_to_line(document::line_of(source.read(cx).text(), start), cx);
    return;
  }
  // Typing in the open block is part of text() but not yet of the source. Writing it back first
  // makes start and end valid offsets in the source and in the reading made from it.
  std::optional<Edit> written = write_back(cx);
  if (written || !reading_current(cx)) reread(true, cx);
  if (!reading_current(cx)) {
    // The stamp is the revision expected once the outstanding echoes have arrived: revision 7 with
    // one echo gives 8, and carry_out_waiting_match shows the match only if text_revision is then
    // 8.
    waiting_match = WaitingMatch{start, end, text_revision + echoes};
    cx.notify();
    return;
  }
  const auto& blocks = read->blocks;
  // Finds the last block starting at or before the match. With blocks at 0, 10 and 25, a start of
  // 10 or 12 gives the block at 10.
  auto after = std::upper_bound(blocks.begin(), blocks.end(), start,
                                [](size_t at, const document::Block& b) { return at < b.start; });
  if (after == blocks.begin() || end > std::prev(after)->end) {
    go_to_line(document::line_of(source.read(cx).text(), start), cx);
    return;
  }
  size_t index = static_cast<size_t>(std::prev(after) - blocks.begin());
  const document::Block& block = blocks[index];
  std::optional<document::FoundCell> cell;
  if (block.kind == document::BlockKind::Table) {
    cell = document::find_table_cell(read->source, block.start, block.end, document::CellByte{start});
  }
  // One input holds one cell's content, so a match that reaches beyond it cannot be selected
  // there.
  if (cell && (start < cell->content_start || end > cell->content_end)) {
    go_to_line(document::line_of(source.read(cx).text(), start), cx);
    return;
  }
  if (cell) open_block(true, index, target::Cell{cell->at}, cx);
  else open_block(true, index, target::Last{}, cx);
  if (block_list) block_list->scroll_to(orv_gui::ListOffset{index, 0});
  // Opening may leave no input, and an input starting after the match would make the unsigned
  // subtraction wrap. Otherwise offsets become relative to the input: opened at 100, a match at
  // [112, 118) selects [12, 18).
  if (open.kind == OpenBlock::Nothing || !open.input || open.start > start) return;
  size_t from = start - open.start;
  size_t to = end - open.start;
  open.input->update(cx, [&](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& c) {
    in.select_range({from, to}, c);
  });
}

void MarkdownDocument::carry_out_waiting_match(Cx& cx) {
  if (!waiting_match || !reading_current(cx)) return;
  // Copied before the reset, which destroys the stored match. reveal_range may store a new one.
  WaitingMatch match = *waiting_match;
  waiting_match.reset();
  if (text_revision != match.stamp) {
    orv::log_info(kFindTarget, "markdown document: a waiting match lapsed with its text");
    return;
  }
  reveal_range(match.start, match.end, cx);
}

// The open block is written back first, so that ranges counted in text() fit the source the batch
// is applied to.
bool MarkdownDocument::replace_ranges(std::vector<document::BlockEdit> edits, Cx& cx) {
  if (mode == ViewMode::Preview) return false;
  write_back(cx);
  const std::string& s = source.read(cx).text();
  // When every range already holds its replacement, or there are no ranges, the answer is true and
  // no history step is made. The bounds are tested before compare, which throws for a start past
  // the end.
  bool same = std::all_of(edits.begin(), edits.end(), [&](const document::BlockEdit& e) {
    return e.start <= e.end && e.end <= s.size() && s.compare(e.start, e.end - e.start, e.text) == 0;
  });
  if (same) return true;
  orv::log_info(kFindTarget, "markdown document: {} replaced", edits.size());
  std::vector<editor::TextEdit> batch;
  batch.reserve(edits.size());
  for (document::BlockEdit& e : edits) batch.push_back(editor::TextEdit{e.start, e.end, std::move(e.text)});
  // The change the batch raises is the document's own only if the editor takes it.
  ++echoes;
  bool taken = source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    return e.apply_edit_batch(std::move(batch), c);
  });
  // Left raised after a refusal, the count would put later stamps one revision ahead of the text.
  if (!taken) --echoes;
  return taken;
}

void MarkdownDocument::scroll_to_line(uint64_t line, Cx& cx) {
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx&) { e.scroll_to_line(line); });
  // The blocks show the line's block at the top, once the reading in force has it.
  if (mode == ViewMode::Visual || mode == ViewMode::Preview) {
    // If the reading is not current, restore_place leaves the row waiting for a later call.
    set_place_sync(line);
    restore_place(cx);
  }
  cx.notify();
}

void MarkdownDocument::move_caret_to(uint64_t line, uint64_t characters, Cx& cx) { go_to_place(line, characters, cx); }

// Unlike scroll_to_line, this does not call restore_place: the row stays recorded, and top_line
// answers with it until the restore is finished.
void MarkdownDocument::set_top_line(uint64_t line, Cx& cx) {
  set_place_sync(line);
  // The kept line goes to the top even when it already shows lower down.
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx&) { e.scroll_to_line(line, orv_gui::ScrollStrategy::Pin); });
  cx.notify();
}

void MarkdownDocument::place_caret(size_t byte, Cx& cx) {
  write_back(cx);
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    size_t at = document::normalise_caret(e.text(), std::min(byte, e.text().size()), 0).first;
    e.select_range({at, at}, c);
  });
  cx.notify();
}

// The caret is kept as line and column because byte offsets of the old text mean nothing in the
// new one. Both the place and the top line are taken before the write-back and the load, which can
// change them.
void MarkdownDocument::reset_text(std::string text, Cx& cx) {
  const editor::CodeEditor& e = source.read(cx);
  if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
  document::Place spot = document::place_of_byte(e.text(), e.cursors().back().head);
  uint64_t top = e.top_line();
  write_back(cx);
  source.update(cx, [&](editor::CodeEditor& ed, editor::CodeEditor::Cx& c) {
    ed.load_text(std::move(text), c);
    size_t at = document::byte_of_place(ed.text(), spot);
    at = document::normalise_caret(ed.text(), at, at).first;
    ed.select_range({at, at}, c);
  });
  set_place_sync(top);
  cx.notify();
}

}  // namespace orv_tavu_component::documents::model
