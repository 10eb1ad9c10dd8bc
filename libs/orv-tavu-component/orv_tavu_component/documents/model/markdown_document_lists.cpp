// The document's typing aids for lists: Enter in a list item of the open block or of the source,
// and Tab and Shift+Tab in the open block or cell.
#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/documents/document/lists.hpp>
#include <orv_tavu_component/documents/document/toolkit.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::documents::model {

namespace {

using forms::text::TextInput;

inline constexpr std::string_view kListTarget = "orv_tavu_component::documents::document::lists";

// The enum's value is the index, so the names must keep the order of CellStep, and a new step
// needs a name here.
std::string_view step_name(document::CellStep s) {
  static constexpr std::string_view kNames[] = {"Next", "Previous", "Up", "Down"};
  return kNames[static_cast<size_t>(s)];
}

}  // namespace

// Asks continue_list for the edit at the caret and applies it to the input alone; the source is
// not touched here. With a selection, or when continue_list gives no edit, false leaves Enter to
// the input.
bool MarkdownDocument::list_enter_in_block(Cx& cx) {
  if (open.kind != OpenBlock::Block || !open.input) return false;
  const TextInput& in = open.input->read(cx);
  auto [a, b] = in.selected_range();
  if (a != b) return false;
  std::string typed = in.text();
  // The line break is taken from the source, so the added line ends as the rest of the document
  // does.
  auto edit = document::continue_list(typed, b, document::document_line_break(source.read(cx).text()));
  if (!edit) return false;
  orv::log_info(kListTarget, "markdown document: a list goes on in a block");
  open.input->update(cx, [&](TextInput& input, orv_gui::Context<TextInput>& c) {
    // The input writes every CR LF it is handed as LF: a CR LF text gets its continuation whole.
    if (edit->text.find("\r\n") != std::string::npos) {
      typed.replace(edit->start, edit->end - edit->start, edit->text);
      input.set_text(typed, c);
      // The caret goes behind the inserted text: an edit at [5, 5) with the four bytes of "\r\n- "
      // puts it at 9.
      size_t caret = edit->start + edit->text.size();
      input.select_range({caret, caret}, c);
      return;
    }
    input.select_range({edit->start, edit->end}, c);
    input.replace_range({edit->start, edit->end}, edit->text, false, c);
  });
  return true;
}

// Works on the source through the block reading, so offsets are sound only while the reading is
// current. Every false, including a batch the editor refuses, leaves the key to the editor's own
// Newline.
bool MarkdownDocument::list_newline_in_source(Cx& cx) {
  const editor::CodeEditor& e = source.read(cx);
  if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
  // Only a single caret without a selection continues a list; several cursors or a selected range
  // are left to the editor.
  if (e.cursors().size() != 1 || e.cursors().front().anchor != e.cursors().front().head) return false;
  size_t caret = e.cursors().front().head;
  // An immediate reread may still leave the reading behind, as with a long text, so it is tested
  // again before any block offset is used.
  if (!reading_current(cx)) reread(true, cx);
  if (!reading_current(cx)) {
    orv::log_info(kListTarget, "markdown document: Enter while a long text is read");
    return false;
  }
  const auto& blocks = read->blocks;
  auto after = std::upper_bound(blocks.begin(), blocks.end(), caret,
                                [](size_t at, const document::Block& b) { return at < b.start; });
  if (after == blocks.begin()) return false;
  const document::Block& block = *std::prev(after);
  const std::string& s = read->source;
  // Blanks typed after an empty item's marker still belong to its block.
  size_t end = block.end;
  while (end < s.size() && (s[end] == ' ' || s[end] == '\t')) ++end;
  // With a block ending at 10 and two blanks after it, a caret at 12 still belongs to the block
  // and one at 13 does not.
  if (caret > end) return false;
  auto edit = document::continue_list(std::string_view(s).substr(block.start, end - block.start), caret - block.start,
                                      document::document_line_break(s));
  if (!edit) return false;
  orv::log_info(kListTarget, "markdown document: a list goes on in source");
  // continue_list saw only the block's slice, so its offsets are moved back into the source: in a
  // block at 40, an edit at [6, 6) with "\n- " becomes [46, 46) and the caret lands at 49.
  editor::TextEdit shifted{block.start + edit->start, block.start + edit->end, edit->text};
  // Computed before the batch takes the edit's text by move.
  size_t at = shifted.start + shifted.text.size();
  return source.update(cx, [&](editor::CodeEditor& ed, editor::CodeEditor::Cx& c) {
    if (!ed.apply_edit_batch({std::move(shifted)}, c)) return false;
    ed.select_range({at, at}, c);
    return true;
  });
}

// In a block the lines touched by the selection are shifted and the selection is set to the range
// shift_lines returns. In a cell the step goes to the next or previous cell; with nothing open the
// call does nothing.
void MarkdownDocument::indent_or_outdent(bool indent, Cx& cx) {
  if (open.kind == OpenBlock::Block && open.input) {
    open.input->update(cx, [&](TextInput& in, orv_gui::Context<TextInput>& c) {
      auto [a, b] = in.selected_range();
      document::ShiftedLines shifted =
          document::shift_lines(in.text(), a, b, indent ? document::Shift::Indent : document::Shift::Outdent);
      in.set_text(shifted.text, c);
      in.select_range({shifted.start, shifted.end}, c);
    });
    return;
  }
  if (open.kind != OpenBlock::Cell) return;
  document::CellStep step = indent ? document::CellStep::Next : document::CellStep::Previous;
  const std::string& s = source.read(cx).text();
  const auto& blocks = read->blocks;
  std::optional<document::CellIndex> next;
  std::optional<size_t> index;
  // Looks for the block that holds the open range whole; its index is also what open_block needs
  // below.
  for (size_t i = 0; i < blocks.size() && !index; ++i) {
    if (blocks[i].start <= open.start && open.end <= blocks[i].end) index = i;
  }
  // Block offsets come from the reading but are applied to the source's text, so a step is taken
  // only while the two agree. Otherwise the cell stays open.
  if (index && reading_current(cx)) next = document::step_cell(s, blocks[*index].start, blocks[*index].end, open.cell, step);
  if (!next) {
    orv::log_info(kListTarget, "markdown document: no cell {} of CellAt {{ table: {}, row: {}, column: {} }}",
                  step_name(step), open.cell.table, open.cell.row, open.cell.column);
    return;
  }
  open_block(true, *index, target::Cell{*next}, cx);
}

// The capture phase lets the document answer before the editor inserts its line break. The handler
// holds only a weak handle, so it does not keep the document alive.
orv_gui::Div MarkdownDocument::source_list_keys(orv_gui::Div root, Cx& cx) {
  orv_gui::WeakEntity<MarkdownDocument> self = cx.weak_entity();
  return orv_gui::Div(std::move(root).on_action<actions::editor::Newline>(
      [self](const actions::editor::Newline&, orv_gui::EventContext& ec) {
        auto handled = self.update(*ec.app, [](MarkdownDocument& d, Cx& c) { return d.list_newline_in_source(c); });
        // Declining passes the key on, both when no list was continued and when the document is
        // gone.
        if (!handled || !*handled) ec.decline();
      },
      orv_gui::Phase::Capture));
}

}  // namespace orv_tavu_component::documents::model
