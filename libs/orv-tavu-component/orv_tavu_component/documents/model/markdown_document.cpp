/*
 * Keeps a Markdown text in a source editor beside a parsed reading of it, and lets one block or
 * table cell at a time be edited in its own input. Typing there stays outside the source until
 * write_back puts it in, so earlier offsets have to be carried over the returned edit. A source
 * change raises text_revision and asks for a new reading, and a reading for an older revision is
 * dropped. `echoes` counts the document's own edits whose notices must not close the open block.
 * Commands run on a background copy and apply if text and selection still match.
 */
#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_tavu_component/documents/document/reread.hpp>
#include <orv_tavu_component/documents/document/toolkit.hpp>
#include <orv_tavu_component/documents/markdown/highlight.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace orv_tavu_component::documents::model {

namespace {

using document::BlockKind;
using document::CommandText;
using document::DocumentCommand;
using document::EditPlan;
using document::Planned;
using document::Refusal;
using forms::text::TextInput;
using forms::text::TextInputEvent;

// Laid out beyond the visible part of the block list: about a wheel notch (three lines), so that
// the blocks the wheel brings into view have been drawn and measured already.
constexpr float kListOverdraw = 5 * 16;
// The source mode reads a long text's blocks again once the typing has paused this long.
constexpr std::chrono::milliseconds kReadPause{300};

std::string range_text(size_t start, size_t end) { return fmt::format("{}..{}", start, end); }

std::string cell_at_text(const document::CellIndex& at) {
  return fmt::format("CellAt {{ table: {}, row: {}, column: {} }}", at.table, at.row, at.column);
}

std::string point_text(const document::CellPoint& p) {
  if (const auto* b = std::get_if<document::CellByte>(&p)) return fmt::format("Byte({})", b->offset);
  if (const auto* a = std::get_if<document::CellIndex>(&p)) return fmt::format("At({})", cell_at_text(*a));
  return std::holds_alternative<document::FirstCell>(p) ? "First" : "Last";
}

// Floats read as in a debug form: a whole number keeps its ".0".
std::string float_text(float v) {
  std::string t = fmt::format("{}", v);
  if (t.find_first_of(".eE") == std::string::npos && t.find("inf") == std::string::npos && t.find("nan") == std::string::npos) t += ".0";
  return t;
}
std::string optional_text(const std::optional<float>& v) { return v ? fmt::format("Some({})", float_text(*v)) : "None"; }
std::string optional_text(const std::optional<std::string>& v) { return v ? fmt::format("Some(\"{}\")", *v) : "None"; }

bool all_white(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// A byte carried across a write-back: none when the edit replaced it.
std::optional<size_t> carry(size_t b, const std::optional<Edit>& e) {
  // Both ends of the replaced range survive and only its inside is lost. With 10..20 replaced by 4
  // bytes, byte 10 stays 10, byte 20 becomes 14, byte 25 becomes 19, and byte 15 gives none.
  if (!e || b <= e->start) return b;
  if (b >= e->old_end) return b - (e->old_end - e->start) + e->new_length;
  return std::nullopt;
}

// The text, the block's start and the selection as a command took them. The open block written
// back in place meanwhile (the document's own write) moves none of them: the same text with the
// same selection is then the source's, and the edits go there.
bool moved_under(const CommandText& now, const CommandText& taken, bool open) {
  if (now.text != taken.text || now.selection_start != taken.selection_start || now.selection_end != taken.selection_end)
    return true;
  // With a block open, the edits are turned into input positions by subtracting block_start, so it
  // has to match as well. Once the block is closed the source takes the edits at their plain
  // offsets and the block's start no longer matters.
  return open && now.block_start != taken.block_start;
}

}  // namespace

std::string_view view_mode_name(ViewMode m) {
  static constexpr std::string_view kNames[] = {"Visual", "Source", "Split", "Preview"};
  return kNames[static_cast<size_t>(m)];
}

std::string debug_text(const DocumentLook& look) {
  return fmt::format("DocumentLook {{ focus: {}, typewriter: {}, measure: {}, font: {}, scale: {} }}", look.focus,
                     look.typewriter, optional_text(look.measure), optional_text(look.font), float_text(look.scale));
}

std::string_view appended_separator(std::string_view s) {
  // A new block needs an empty line before it: "a" gets two line feeds, "a" with one line feed
  // gets one more, and an empty text gets none. open_span, write_back, caret_place and
  // command_text all count on the same answer for the same text.
  if (s.empty() || s.ends_with("\n\n")) return "";
  if (s.ends_with("\n")) return "\n";
  return "\n\n";
}

uint64_t rounded_px(float v) {
  // Written as a negation so that NaN gives 0 like a negative value does. The bound below turns
  // into 2^64 as a float, one past the largest result, so the test has to be >= to keep the cast
  // defined; infinity ends there too.
  if (!(v > 0)) return 0;
  const float r = std::round(v);
  if (r >= static_cast<float>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(r);
}

MarkdownDocument::MarkdownDocument(std::string text, ViewMode m, orv_gui::Window& window, Cx& cx)
    : mode(m), window_(&window), self_(cx.weak_entity()) {
  // The list holds one item per block and one more for the place after the last block, hence 1
  // before anything is read. apply_reading keeps `natural` at the same length.
  block_list = std::make_shared<orv_gui::ListState>(1, kListOverdraw);
  item_heights = std::make_shared<ItemHeights>();
  item_heights->natural.resize(1);
  pictures_ = std::make_shared<const render::DocumentPictures>();
  // The callback holds the document weakly: the document owns the callback, and a strong handle
  // would keep both alive for good.
  on_toc = std::make_shared<const render::TocCallback>(
      [self = cx.weak_entity()](uint64_t offset, orv_gui::Window&, orv_gui::App& app) {
        (void)self.update(app, [&](MarkdownDocument& d, Cx& c) { d.go_to_heading(static_cast<size_t>(offset), c); });
      });
  source = cx.new_entity<editor::CodeEditor>([&](editor::CodeEditor::Cx& c) {
    editor::CodeEditor e(std::move(text), window, c);
    e.language = "Markdown";
    e.highlighter = markdown::markdown_source_highlights;
    return e;
  });
  source_events_ = cx.subscribe<editor::CodeEditorEvent>(
      source, [](MarkdownDocument& d, orv_gui::Entity<editor::CodeEditor>, const editor::CodeEditorEvent& e, Cx& c) {
        if (std::holds_alternative<editor::Changed>(e)) d.source_changed(c);
      });
  // An empty reading has to stand here before reread, which passes *read on to the parser, and
  // before apply_reading, which compares the new blocks with it.
  read = std::make_shared<const document::DocumentBlocks>();
  reread(true, cx);
}

bool MarkdownDocument::reading_current(const orv_gui::App& cx) const {
  const std::string& now = source.read(cx).text();
  // A text past the read limit has the empty reading, which keeps no copy of it (see reread).
  if (now.size() > kReadLimit) return read->blocks.empty() && read->source.empty();
  return read->source == now;
}

// Refreshes the reading in one of three ways: an empty reading for a text past kReadLimit, a parse
// in place for one up to kForegroundReadLimit when at_once is set, and a background job otherwise.
// With a long text at_once therefore returns before the reading has landed, and callers that need
// it check reading_current afterwards.
void MarkdownDocument::reread(bool at_once, Cx& cx) {
  const std::string& now = source.read(cx).text();
  uint64_t revision = text_revision;
  if (now.size() > kReadLimit) {
    read_task.reset();
    orv::log_info(kDocumentTarget, "markdown document: {} bytes, too long to read", now.size());
    // No copy of the text: for a long one that would be megabytes copied at every key.
    apply_reading(revision, std::make_shared<const document::DocumentBlocks>(), cx);
    return;
  }
  // The reading in force lends its blocks: only the range the edits touched is parsed again.
  if (at_once && now.size() <= kForegroundReadLimit) {
    read_task.reset();
    apply_reading(revision, std::make_shared<const document::DocumentBlocks>(document::read_blocks_after(*read, now)), cx);
    return;
  }
  // The source mode shows no blocks: a long text is read once the typing pauses, rather than
  // copied and parsed at every key.
  const bool after_pause = !at_once && mode == ViewMode::Source && now.size() > kForegroundReadLimit;
  // The job works on its own copy of the text, since the editor may change under it. In the
  // waiting case the copy is left until the pause is over, so keys struck meanwhile cost none.
  std::optional<std::string> copy;
  std::shared_ptr<const document::DocumentBlocks> was;
  if (!after_pause) {
    copy = now;
    was = read;
  }
  read_task = cx.spawn([copy = std::move(copy), was = std::move(was), revision, after_pause](
                           orv_gui::WeakEntity<MarkdownDocument> self, orv_gui::AsyncApp app) mutable -> orv_gui::Task<void> {
    if (after_pause) {
      orv_gui::Timer pause = app.timer(kReadPause);
      co_await pause;
      bool current = false;
      (void)app.update_entity(self, [&](MarkdownDocument& d, Cx& c) {
        // A change during the pause has raised text_revision and asked for a reading of its own,
        // so this task ends before it copies anything.
        if (d.text_revision != revision) return;
        copy = d.source.read(c).text();
        was = d.read;
        current = true;
      });
      if (!current) co_return;
    }
    auto job = app.background_spawn([copy = std::move(*copy), was = std::move(was)] {
      return std::make_shared<const document::DocumentBlocks>(document::read_blocks_after(*was, copy));
    });
    std::shared_ptr<const document::DocumentBlocks> reading = co_await job;
    (void)app.update_entity(self, [&](MarkdownDocument& d, Cx& c) { d.apply_reading(revision, reading, c); });
  });
}

// Makes a finished reading the one in force and replaces only the list items between the unchanged
// blocks at the front and back. With 5 blocks before, 6 now, 2 alike in front and 2 behind,
// splice(2, 3, 2) swaps item 2 for two new ones; the item after the last block is never touched.
void MarkdownDocument::apply_reading(uint64_t revision, std::shared_ptr<const document::DocumentBlocks> reading,
                                     Cx& cx) {
  if (revision != text_revision) {
    orv::log_debug(kDocumentTarget, "markdown document: read {} lapsed", revision);
    return;
  }
  // Unchanged blocks at both ends keep their items, and with them their measured heights.
  const auto& was = read->blocks;
  const auto& now = reading->blocks;
  size_t front = 0;
  while (front < was.size() && front < now.size() && document::same_block(read->source, was[front], reading->source, now[front]))
    ++front;
  size_t back = 0;
  // The back run stops where the front run ended, so that no block counts twice: going from two
  // equal blocks to one, `front` is 1 and nothing is left for `back`.
  while (back < was.size() - front && back < now.size() - front &&
         document::same_block(read->source, was[was.size() - 1 - back], reading->source, now[now.size() - 1 - back]))
    ++back;
  // A view whose top stood at the first changed item stays there rather than following the item
  // after the change (the trailing one, for a first reading).
  const orv_gui::ListOffset top = block_list->logical_scroll_top();
  block_list->splice(front, was.size() - back, now.size() - front - back);
  if (top.item == front && top.offset_in_item == 0) block_list->scroll_to({front, 0});
  auto& natural = item_heights->natural;
  natural.resize(was.size() + 1);
  natural.erase(natural.begin() + static_cast<std::ptrdiff_t>(front), natural.begin() + static_cast<std::ptrdiff_t>(was.size() - back));
  natural.insert(natural.begin() + static_cast<std::ptrdiff_t>(front), now.size() - front - back, std::nullopt);
  // Tables keep their measured rows: those after the change move with their items, and a changed
  // item keeps its own when as many items stand in its place.
  std::map<size_t, std::shared_ptr<render::ItemTables>> tables;
  const bool same_count = was.size() == now.size();
  for (auto& [item, kept] : item_heights->tables) {
    if (item < front || (same_count && item < now.size())) tables.emplace(item, std::move(kept));
    else if (item >= was.size() - back && item < was.size()) tables.emplace(item + now.size() - was.size(), std::move(kept));
  }
  item_heights->tables = std::move(tables);
  // One anchor per heading, in the order of the table of contents: go_to_heading finds the anchor
  // of heading k at index k.
  std::vector<uint64_t> anchors;
  for (const tree::TocEntry& entry : reading->context.toc) anchors.push_back(entry.offset);
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx&) { e.set_anchors(anchors); });
  read = std::move(reading);
  cx.emit(DocumentEvent{event::Reread{}});
  cx.notify();
}

// Answers each change notice of the source. One that `echoes` announces is the document's own edit
// and is counted off, since another block may already be open when it arrives. Any other moves
// text under the open range, whose offsets then no longer hold, so that block is closed without
// being written.
void MarkdownDocument::source_changed(Cx& cx) {
  if (echoes > 0) {
    --echoes;
  } else if (open.kind != OpenBlock::Nothing) {
    orv::log_error(kDocumentTarget, "markdown document: the text changed under the open block");
    discard_open_block(cx);
  }
  if (place_sync) {
    place_sync->generation = ++sync_generation;
    place_sync->state = SyncState::Waiting;
  }
  ++text_revision;
  cx.emit(DocumentEvent{event::TextChanged{}});
  reread(mode == ViewMode::Visual || mode == ViewMode::Preview, cx);
}

document::CellLineFacts MarkdownDocument::open_cell_facts(std::string_view s) const {
  return document::cell_line_facts(s, open.start, open.end);
}

std::string MarkdownDocument::text(const orv_gui::App& cx) const {
  const std::string& s = source.read(cx).text();
  std::optional<OpenSpan> span = open_span(cx);
  if (!span) return s;
  // One allocation and one copy of the long text.
  std::string out;
  out.reserve(s.size() - (span->end - span->start) + span->middle.size());
  out.append(s, 0, span->start).append(span->middle).append(s, span->end);
  return out;
}

// The range of the source that the open input stands for, and the text that would go there. For
// the source "a" and an appended "b" it is 1..1 with two line feeds and "b"; while nothing is
// typed it stays empty, so that text() does not gain a separator.
std::optional<MarkdownDocument::OpenSpan> MarkdownDocument::open_span(const orv_gui::App& cx) const {
  if (open.kind == OpenBlock::Nothing) return std::nullopt;
  const std::string& s = source.read(cx).text();
  const std::string& typed = open.input->read(cx).text();
  if (open.appended) {
    if (typed.empty()) return OpenSpan{s.size(), s.size(), {}};
    return OpenSpan{s.size(), s.size(), std::string(appended_separator(s)) + typed};
  }
  if (open.kind == OpenBlock::Cell) return OpenSpan{open.start, open.end, document::written_cell_text(typed, open_cell_facts(s))};
  return OpenSpan{open.start, open.end, typed};
}

std::string MarkdownDocument::selected_text(const orv_gui::App& cx) const {
  if (open.kind != OpenBlock::Nothing) {
    const TextInput& in = open.input->read(cx);
    auto [a, b] = in.selected_range();
    return in.text().substr(a, b - a);
  }
  if (mode != ViewMode::Source && mode != ViewMode::Split) return {};
  const editor::CodeEditor& e = source.read(cx);
  if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
  const editor::Selection& s = e.cursors().back();
  return e.text().substr(s.start(), s.end() - s.start());
}

std::vector<HeadingEntry> MarkdownDocument::headings(const orv_gui::App& cx) const {
  size_t len = source.read(cx).text().size();
  std::vector<HeadingEntry> out;
  for (const tree::TocEntry& entry : read->context.toc) {
    if (entry.offset > len) continue;
    out.push_back(HeadingEntry{entry.title, static_cast<size_t>(entry.offset), entry.level});
  }
  return out;
}

size_t MarkdownDocument::caret_block_index(const orv_gui::App& cx) const {
  const auto& blocks = read->blocks;
  if (open.kind != OpenBlock::Nothing && open.appended) return blocks.size();
  size_t at = 0;
  if (open.kind == OpenBlock::Nothing) {
    const editor::CodeEditor& e = source.read(cx);
    if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
    at = e.cursors().back().head;
  } else {
    at = open.start;
  }
  size_t index = 0;
  // Takes the last block that starts at or before the caret, so the empty lines after a block
  // count as its own. With starts 0, 12 and 30, byte 20 gives 1; a caret before the first block
  // gives 0. The loop stops at the first later start and so needs the blocks in text order.
  for (size_t i = 0; i < blocks.size() && blocks[i].start <= at; ++i) index = i;
  return index;
}

void MarkdownDocument::set_mode(ViewMode next, Cx& cx) {
  write_back(cx);
  orv::log_info(kDocumentTarget, "markdown document: {} to {}", view_mode_name(mode), view_mode_name(next));
  if (!reading_current(cx)) reread(true, cx);
  const bool blocks_only = [](ViewMode v) { return v == ViewMode::Visual || v == ViewMode::Preview; }(mode) &&
                           (next == ViewMode::Visual || next == ViewMode::Preview);
  if (blocks_only) {
    mode = next;
  } else {
    // Asked while `mode` still names the view being left, and restored after the change. Visual
    // and preview share the one block list, so going between them needs no such carrying.
    const uint64_t row = top_line(cx);
    mode = next;
    set_place_sync(row);
    restore_place(cx);
  }
  if (mode == ViewMode::Source || mode == ViewMode::Split) window_->input().focus(source.read(cx).focus_handle());
  else window_->input().focus(focus_handle);
  // Comes after the focus moves, as opening a block puts the focus into its own input.
  open_empty_document(cx);
  cx.notify();
}

void MarkdownDocument::set_place_sync(uint64_t row) {
  place_sync = PlaceSync{row, ++sync_generation, SyncState::Waiting};
}

void MarkdownDocument::set_look(DocumentLook next, Cx& cx) {
  orv::log_info(kLookTarget, "markdown document: look {}", debug_text(next));
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    e.set_look(next.scale, next.focus, next.typewriter, c);
  });
  look = std::move(next);
  centred.reset();
  cx.notify();
}

bool MarkdownDocument::insert_text(std::string_view inserted, Cx& cx) {
  if (mode == ViewMode::Preview) return false;
  if (open.kind != OpenBlock::Nothing) {
    open.input->update(cx, [&](TextInput& in, orv_gui::Context<TextInput>& c) {
      in.replace_range(in.selected_range(), inserted, false, c);
    });
    return true;
  }
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
    editor::Selection s = e.cursors().back();
    if (e.apply_edit(editor::TextEdit{s.start(), s.end(), std::string(inserted)}, c)) {
      uint64_t caret = s.start() + inserted.size();
      e.select_range({caret, caret}, c);
    }
  });
  return true;
}

bool MarkdownDocument::insert_block(uint64_t at, std::string_view inserted, Cx& cx) {
  if (mode == ViewMode::Preview) return false;
  // `at` was measured before the write-back, so a place at or past the written range moves by the
  // change in length; an earlier one stays.
  if (std::optional<Edit> edit = write_back(cx); edit && at >= edit->old_end)
    at = at - (edit->old_end - edit->start) + edit->new_length;
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    const std::string& s = e.text();
    // The text may have changed while the pictures were copied: the place stays on a line end.
    size_t place = std::min<size_t>(at, s.size());
    if (place > 0 && s[place - 1] != '\n') {
      size_t eol = s.find('\n', place);
      place = eol == std::string::npos ? s.size() : eol;
    }
    // Counts the line feeds already there so that one empty line ends up on each side. For
    // "abc\ndef" and place 4, `before` is 1 and `after` is 0: one line feed goes in front of the
    // block and two behind it. At the start of the text nothing goes in front; at the very end a
    // single one closes the block.
    size_t before = 0;  // line feeds that end the text before the place
    while (before < 2 && before < place && s[place - 1 - before] == '\n') ++before;
    size_t after = 0;  // line feeds that start the text after it
    while (after < 2 && place + after < s.size() && s[place + after] == '\n') ++after;
    std::string block(place == 0 ? 0 : 2 - before, '\n');
    block += inserted;
    const size_t caret = place + block.size();
    block += std::string(place + after < s.size() ? 2 - after : (after == 0 ? 1 : 0), '\n');
    if (e.apply_edit(editor::TextEdit{place, place, block}, c)) e.select_range({caret, caret}, c);
  });
  return true;
}

void MarkdownDocument::replace_text(std::string text, Cx& cx) {
  // The open range belongs to the old text. Closing it first means that the change notice of
  // set_text finds no open block to drop; what was typed there is lost.
  discard_open_block(cx);
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.set_text(std::move(text), c); });
}

void MarkdownDocument::reload_text(std::string text, Cx& cx) {
  // Caret and top line are taken before the text goes, and as lines and a column, because byte
  // offsets of the old text mean nothing in the new one. The caret counts what was typed in the
  // open block, though that typing is then discarded.
  document::Place place = caret_place(cx);
  const uint64_t row = top_line(cx);
  discard_open_block(cx);
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.set_text(std::move(text), c); });
  go_to_place(place.line, place.column, cx);
  set_place_sync(row);
  cx.notify();
}

void MarkdownDocument::open_empty_document(Cx& cx) {
  // A one-time mark set by secondary_press_block when the document had no focus; it is used up by
  // the next call, even if that one would have opened nothing.
  if (skip_auto_open) {
    skip_auto_open = false;
    return;
  }
  if (!all_white(source.read(cx).text())) return;
  if (reading_current(cx) && mode == ViewMode::Visual && open.kind == OpenBlock::Nothing) {
    open_block(false, 0, target::Last{}, cx);
  }
}

void MarkdownDocument::focus_keys(Cx& cx) {
  if (open.kind != OpenBlock::Nothing) window_->input().focus(open.input->read(cx).focus_handle());
  else if (mode == ViewMode::Source || mode == ViewMode::Split) window_->input().focus(source.read(cx).focus_handle());
  else window_->input().focus(focus_handle);
}

document::Place MarkdownDocument::caret_place(const orv_gui::App& cx) const {
  if (open.kind == OpenBlock::Nothing) {
    const editor::CodeEditor& e = source.read(cx);
    if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
    return document::place_of_byte(e.text(), e.cursors().back().head);
  }
  const TextInput& in = open.input->read(cx);
  const std::string& s = source.read(cx).text();
  // The byte is counted in text(), where the open block's typing is already in place. With the
  // source "a" and "b" typed after it, the caret behind "b" is 1 + 2 + 1 = 4, the separator
  // counting only once something is typed. In a cell the input position is first turned into the
  // one in the stored form.
  size_t byte = open.start;
  if (open.appended) {
    byte += (in.text().empty() ? 0 : appended_separator(s).size()) + in.head();
  } else if (open.kind == OpenBlock::Cell) {
    byte += document::written_caret_offset(in.text(), in.head(), open_cell_facts(s));
  } else {
    byte += in.head();
  }
  return document::place_of_byte(text(cx), byte);
}

void MarkdownDocument::go_to_place(uint64_t line, uint64_t column, Cx& cx) {
  write_back(cx);
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    uint64_t at = document::byte_of_place(e.text(), document::Place{line, column});
    e.select_range({at, at}, c);
  });
  cx.notify();
}

void MarkdownDocument::go_to_line(uint64_t line, Cx& cx) {
  go_to_place(line, 0, cx);
  set_place_sync(line);
  restore_place(cx);
  if (mode == ViewMode::Source || mode == ViewMode::Split) window_->input().focus(source.read(cx).focus_handle());
  else window_->input().focus(focus_handle);
}

// Puts the caret at the pressed place and reports what lies there. The facts describe the block as
// it was drawn, while the write-back of another block can change the text, so the press is given
// up unless the same block is found again at the carried byte.
void MarkdownDocument::secondary_press_block(bool by_index, size_t index, std::optional<size_t> byte, PressFacts facts,
                                             bool document_focused, Cx& cx) {
  ++press_count;
  document::PointContext context;
  context.link = std::move(facts.link);
  context.image = std::move(facts.image);
  context.code = std::move(facts.code);
  std::optional<document::Block> pressed;
  std::string pressed_source;
  if (by_index) {
    if (index >= read->blocks.size()) {
      orv::log_warn(kPointTarget, "markdown document: a press on a block read away");
      return;
    }
    // Copied, because write_back and reread below can replace the reading that holds the block.
    pressed = read->blocks[index];
    pressed_source = read->source.substr(pressed->start, pressed->end - pressed->start);
    context.block_kind = static_cast<uint8_t>(pressed->kind);
    context.level = pressed->level;
    if (!context.code && pressed->display && pressed->display->size() == 1) {
      if (const auto* code = std::get_if<tree::display::Code>(&pressed->display->front().value)) context.code = code->text;
    }
  }
  size_t at = byte ? *byte : pressed ? pressed->start : source.read(cx).text().size();
  std::optional<Edit> written = write_back(cx);
  if (written) reread(true, cx);
  if (!reading_current(cx)) {
    orv::log_warn(kPointTarget, "markdown document: pressed while the text is read again");
    return;
  }
  auto carried = carry(at, written);
  if (!carried) {
    orv::log_warn(kPointTarget, "markdown document: the pressed text was written over");
    return;
  }
  at = *carried;
  if (pressed && written) {
    const document::Block* now = nullptr;
    for (const document::Block& b : read->blocks) {
      if (b.start <= at && at <= b.end) {
        now = &b;
        break;
      }
    }
    // The place alone is not enough: kind, level, display and source text have to agree too, since
    // the write-back may have joined the pressed block with its neighbour.
    bool same = now && now->kind == pressed->kind && now->level == pressed->level && now->display == pressed->display &&
                read->source.compare(now->start, now->end - now->start, pressed_source) == 0;
    if (!same) {
      orv::log_warn(kPointTarget, "markdown document: the write-back changed the pressed block");
      return;
    }
  }
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.select_range({at, at}, c); });
  skip_auto_open = !document_focused;
  window_->input().focus(focus_handle);
  orv::log_info(kPointTarget, "markdown document: a secondary press puts the caret at byte {}", at);
  context.offset = at;
  context.in_table = context.in_table || (pressed && pressed->kind == BlockKind::Table);
  cx.emit(DocumentEvent{event::SecondaryPress{std::move(context)}});
  cx.notify();
}

void MarkdownDocument::secondary_press_open(std::optional<size_t> offset, Cx& cx) {
  if (open.kind == OpenBlock::Nothing) {
    orv::log_warn(kPointTarget, "markdown document: a press on a block closed since");
    return;
  }
  const TextInput& in = open.input->read(cx);
  size_t at = std::min(offset.value_or(in.text().size()), in.text().size());
  const std::string& s = source.read(cx).text();
  // The press counts bytes of the input, but the whole text holds the cell in its written form, so
  // the position is turned into that form before block_start is added.
  if (open.kind == OpenBlock::Cell) at = document::written_caret_offset(in.text(), at, open_cell_facts(s));
  CommandText taken = command_text(cx);
  size_t in_text = static_cast<size_t>(taken.block_start) + at;
  uint64_t stamp = ++press_count;
  std::string copy = text(cx);
  std::erase_if(press_tasks_, [](const orv_gui::Task<void>& t) { return t.is_ready(); });
  // The tasks are held in a list rather than one slot, so a new press does not destroy one still
  // running; finished ones were cleared out just above. The stamp decides which of them may
  // report.
  press_tasks_.push_back(cx.spawn([copy = std::move(copy), in_text, stamp, taken](orv_gui::WeakEntity<MarkdownDocument> self,
                                                                         orv_gui::AsyncApp app) -> orv_gui::Task<void> {
    auto job = app.background_spawn([copy, in_text] { return document::read_point_context(copy, in_text); });
    document::PointContext context = co_await job;
    (void)app.update_entity(self, [&](MarkdownDocument& d, Cx& c) {
      if (d.press_count != stamp) {
        orv::log_info(kPointTarget, "markdown document: a newer press came first");
        return;
      }
      // The context was read from a copy, so it is reported only while the same text and selection
      // are still open.
      if (d.open.kind == OpenBlock::Nothing || d.command_text(c) != taken) {
        orv::log_info(kPointTarget, "markdown document: the pressed block changed first");
        return;
      }
      orv::log_info(kPointTarget, "markdown document: a secondary press in the open block");
      c.emit(DocumentEvent{event::SecondaryPress{context}});
    });
  }));
}

void MarkdownDocument::go_to_heading(size_t key, Cx& cx) {
  const auto& toc = read->context.toc;
  auto found = std::find_if(toc.begin(), toc.end(), [&](const tree::TocEntry& t) { return t.offset == key; });
  if (found == toc.end()) {
    orv::log_warn(kPlaceTarget, "markdown document: a heading read away");
    return;
  }
  // From here on only the index is used: write_back moves the text, and reread can replace the
  // reading that `toc` refers to. The editor's anchor at the same index gives the heading's byte
  // after the write-back.
  size_t k = static_cast<size_t>(found - toc.begin());
  write_back(cx);
  const editor::AnchorList& anchors = source.read(cx).anchors();
  if (anchors.size() <= k) orv::stop("an anchor per heading read");
  if (!anchors[k]) {
    orv::log_warn(kPlaceTarget, "markdown document: the pressed heading changed as one wrote");
    return;
  }
  size_t b = *anchors[k];
  if (!reading_current(cx)) reread(true, cx);
  if (!reading_current(cx)) {
    orv::log_warn(kPlaceTarget, "markdown document: a heading pressed while the text is read again");
    return;
  }
  const auto& now = read->context.toc;
  // The writing may have turned the line into something else, for instance by putting it inside a
  // code fence, so the new reading has to list a heading at that byte.
  if (std::none_of(now.begin(), now.end(), [&](const tree::TocEntry& t) { return t.offset == b; })) {
    orv::log_warn(kPlaceTarget, "markdown document: the pressed heading reads as no heading now");
    return;
  }
  go_to_line(document::place_of_byte(source.read(cx).text(), b).line, cx);
}

void MarkdownDocument::toggle_task(const std::shared_ptr<const document::DocumentBlocks>& reading, size_t byte, Cx& cx) {
  if (reading != read) {
    orv::log_info(kEditTarget, "markdown document: a task box of an older reading");
    return;
  }
  const std::optional<size_t> at = carry(byte, write_back(cx));
  const std::string& s = source.read(cx).text();
  // In "- [ ] a" the byte is 3, with the brackets at 2 and 4. The two bounds come first because
  // the tests after them read the bytes on either side.
  if (!at || *at == 0 || *at + 1 >= s.size() || s[*at - 1] != '[' || s[*at + 1] != ']' ||
      (s[*at] != ' ' && s[*at] != 'x' && s[*at] != 'X')) {
    orv::log_warn(kEditTarget, "markdown document: the task box was written over");
    return;
  }
  const bool done = s[*at] == ' ';
  const size_t box = *at;
  source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    e.apply_edit(editor::TextEdit{box, box + 1, done ? "x" : " "}, c);
  });
  orv::log_info(kEditTarget, "markdown document: the task at {} is {}", box, done ? "done" : "open");
}

// Closes what was open, carries the press over that write-back and opens the block or cell it
// lands in. The new state is built aside and stored in `open` at the very end, so an early return
// after the write-back leaves nothing open.
void MarkdownDocument::open_block(bool by_index, size_t index, OpenTarget where, Cx& cx) {
  waiting_press.reset();
  std::optional<size_t> pressed_start;
  if (by_index) {
    if (index >= read->blocks.size()) {
      orv::log_warn(kEditTarget, "markdown document: a press on a block read away");
      return;
    }
    // Kept as a byte, since the write-back can change how many blocks there are and so what the
    // index means.
    pressed_start = read->blocks[index].start;
  }
  std::optional<Edit> written = write_back(cx);
  if (written) reread(true, cx);
  if (!reading_current(cx)) {
    if (written) {
      // A long text is read in the background, so the press is carried over the edit now and kept
      // for carry_out_waiting_press. Its place is given up when the edit replaced the bytes it
      // pointed at.
      std::optional<size_t> start = pressed_start ? carry(*pressed_start, written) : std::optional<size_t>(0);
      if (auto* b = std::get_if<target::Byte>(&where)) {
        auto at = carry(b->offset, written);
        if (!at) start.reset();
        else b->offset = *at;
      } else if (auto* c = std::get_if<target::Cell>(&where)) {
        if (auto* b = std::get_if<document::CellByte>(&c->point)) {
          auto at = carry(b->offset, written);
          if (!at) start.reset();
          else b->offset = *at;
        }
      }
      if (!start) {
        orv::log_warn(kEditTarget, "markdown document: the pressed block was written over");
        return;
      }
      orv::log_info(kEditTarget, "markdown document: a block opens once its text is read");
      // `echoes` notices are still to come and will each raise text_revision by one, so the sum is
      // the revision once they are through. At revision 7 with one pending the stamp is 8; a
      // further edit makes it 9 and the press lapses.
      waiting_press = WaitingPress{by_index, *start, where, text_revision + echoes};
    } else {
      orv::log_warn(kEditTarget, "markdown document: pressed while the text is read again");
    }
    return;
  }
  const std::string& s = source.read(cx).text();
  size_t n = s.size();
  OpenState next;
  std::optional<size_t> caret;
  std::string opened;
  if (!by_index) {
    next.kind = OpenBlock::Block;
    next.start = next.end = n;
    next.appended = true;
    if (const auto* b = std::get_if<target::Byte>(&where)) {
      auto at = carry(b->offset, written);
      if (!at || *at != n) {
        orv::log_warn(kEditTarget, "markdown document: the pressed byte left its block");
        return;
      }
    }
    caret = 0;
  } else {
    // The block is looked up again by its carried start, as the reading may be new. When the
    // write-back covered that start, no block matches.
    auto start = carry(*pressed_start, written);
    const document::Block* block = nullptr;
    for (const document::Block& b : read->blocks) {
      if (start && b.start == *start) block = &b;
    }
    if (!block) {
      orv::log_warn(kEditTarget, "markdown document: the pressed block changed as one wrote");
      return;
    }
    bool byte_target = std::holds_alternative<target::Byte>(where);
    // A table opens one cell at a time, except for a press given as a byte, which opens its whole
    // source like any other block. A cell press by byte is carried over the write-back before the
    // search.
    if (block->kind == BlockKind::Table && !byte_target) {
      document::CellPoint point = document::FirstCell{};
      if (std::holds_alternative<target::Last>(where)) point = document::LastCell{};
      if (const auto* c = std::get_if<target::Cell>(&where)) {
        point = c->point;
        if (auto* b = std::get_if<document::CellByte>(&point)) {
          auto at = carry(b->offset, written);
          if (!at) {
            orv::log_warn(kEditTarget, "markdown document: the pressed cell was written over");
            return;
          }
          b->offset = *at;
        }
      }
      auto cell = document::find_table_cell(s, block->start, block->end, point);
      if (!cell) {
        orv::log_warn(kEditTarget, "markdown document: no cell {} in the block", point_text(point));
        return;
      }
      next.kind = OpenBlock::Cell;
      next.cell = cell->at;
      next.start = cell->content_start;
      next.end = cell->content_end;
      caret = cell->caret;
    } else {
      next.kind = OpenBlock::Block;
      next.start = block->start;
      next.end = block->end;
      if (std::holds_alternative<target::First>(where)) {
        caret = 0;
      } else if (const auto* b = std::get_if<target::Byte>(&where)) {
        auto at = carry(b->offset, written);
        if (!at || *at < block->start || *at > block->end) {
          orv::log_warn(kEditTarget, "markdown document: the pressed byte left its block");
          return;
        }
        caret = *at - block->start;
      } else {
        caret = block->end - block->start;
      }
    }
  }
  // UTF-8 bytes of the form 10xxxxxx continue a character. Cutting the text in front of one would
  // split it and leave the input with broken text, so both ends have to lie elsewhere or at the
  // end of the text.
  auto boundary = [&](size_t at) { return at == n || (at < n && (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80); };
  if (!boundary(next.start) || !boundary(next.end)) orv::stop("an open range lies on character boundaries");
  opened = s.substr(next.start, next.end - next.start);
  bool multi_line = next.kind == OpenBlock::Block;
  next.input = cx.new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) {
    TextInput in = TextInput(*window_, c).with_markdown_highlights();
    if (multi_line) in.multi_line = std::pair<uint64_t, uint64_t>{1, std::numeric_limits<uint64_t>::max()};
    in.set_text(opened, c);
    if (caret) in.select_range({*caret, *caret}, c);
    return in;
  });
  window_->input().focus(next.input->read(cx).focus_handle());
  next.input_events = cx.subscribe<TextInputEvent>(
      *next.input, [](MarkdownDocument& d, orv_gui::Entity<TextInput>, const TextInputEvent& e, Cx& c) {
        d.on_input_event(e, c);
      });
  if (next.kind == OpenBlock::Cell) {
    orv::log_info(kEditTarget, "markdown document: cell {} at {} opens", cell_at_text(next.cell),
                  range_text(next.start, next.end));
  } else {
    orv::log_info(kEditTarget, "markdown document: block {} opens", range_text(next.start, next.end));
  }
  open = std::move(next);
  cx.notify();
}

void MarkdownDocument::carry_out_waiting_press(Cx& cx) {
  if (!waiting_press || !reading_current(cx)) return;
  WaitingPress press = std::move(*waiting_press);
  waiting_press.reset();
  if (text_revision != press.stamp) {
    orv::log_info(kEditTarget, "markdown document: a waiting block lapsed with its text");
    return;
  }
  if (!press.by_index) {
    open_block(false, 0, press.target, cx);
    return;
  }
  const auto& blocks = read->blocks;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].start == press.start) {
      open_block(true, i, press.target, cx);
      return;
    }
  }
  // The kept start may belong to a table inside a quote or a list, where no block begins; then the
  // block that holds the cell's byte is opened.
  if (const auto* cell = std::get_if<target::Cell>(&press.target))
    if (const auto* at = std::get_if<document::CellByte>(&cell->point))
      for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].start <= at->offset && at->offset <= blocks[i].end) return open_block(true, i, press.target, cx);
  orv::log_warn(kEditTarget, "markdown document: the waiting block was read away");
}

// Puts the open input's text into the source and closes it. The returned edit tells callers how to
// carry older offsets; none means that there is nothing to carry, because nothing was open, the
// text was the same or the editor refused it.
std::optional<Edit> MarkdownDocument::write_back(Cx& cx) {
  // `open` is emptied before any update, so a nested call, such as one from the input's blur,
  // finds nothing to write a second time. `taken` keeps alive the input that `in` refers to.
  OpenState taken = std::move(open);
  open = OpenState{};
  if (taken.kind == OpenBlock::Nothing) return std::nullopt;
  closed_focus = taken.input->read(cx).focus_handle();
  overlay_watch.reset();
  cx.notify();
  const TextInput& in = taken.input->read(cx);
  std::string typed = in.text();
  size_t head = in.head();
  std::string s = source.read(cx).text();
  std::string written;
  size_t caret = taken.start;
  if (taken.appended) {
    // The separator counts towards the caret only when it is written.
    std::string_view sep = typed.empty() ? std::string_view() : appended_separator(s);
    written = typed.empty() ? std::string() : std::string(sep) + typed;
    caret += sep.size() + head;
  } else if (taken.kind == OpenBlock::Cell) {
    document::CellLineFacts facts = document::cell_line_facts(s, taken.start, taken.end);
    written = document::written_cell_text(typed, facts);
    caret += document::written_caret_offset(typed, head, facts);
  } else {
    written = typed;
    caret += head;
  }
  auto place_caret = [&](size_t at) {
    source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
      at = std::min<size_t>(at, e.text().size());
      e.select_range({at, at}, c);
    });
  };
  // An unchanged block makes no edit and so no notice to wait for in `echoes`, but the source's
  // caret still goes to where the input's stood.
  if (s.compare(taken.start, taken.end - taken.start, written) == 0) {
    place_caret(caret);
    return std::nullopt;
  }
  orv::log_info(kEditTarget, "markdown document: block {} written back", range_text(taken.start, taken.end));
  // Raised before the edit, so that its notice is known as the document's own whenever it arrives,
  // and lowered again below when no edit went in.
  ++echoes;
  bool taken_in = source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    e.apply_edit(editor::TextEdit{taken.start, taken.end, written}, c);
    return e.text().compare(taken.start, written.size(), written) == 0;
  });
  if (!taken_in) {
    --echoes;
    orv::log_error(kEditTarget, "markdown document: the editor refused a write-back");
    return std::nullopt;
  }
  place_caret(caret);
  return Edit{taken.start, taken.end, written.size()};
}

void MarkdownDocument::discard_open_block(Cx& cx) {
  if (open.kind == OpenBlock::Nothing) return;
  closed_focus = open.input->read(cx).focus_handle();
  overlay_watch.reset();
  // Nothing reaches the source, so there is no edit to carry offsets over and no notice to count.
  open = OpenState{};
  orv::log_info(kDocumentTarget, "markdown document: the open block closed unwritten");
  cx.notify();
}

void MarkdownDocument::on_input_event(TextInputEvent e, Cx& cx) {
  switch (e) {
    case TextInputEvent::Change:
      ++input_edits;
      cx.emit(DocumentEvent{event::TextChanged{}});
      break;
    case TextInputEvent::Submit:
      // Submit closes a cell but leaves a block open. The write-back comes before the focus moves,
      // so that the blur this causes finds nothing open.
      if (open.kind == OpenBlock::Cell) {
        write_back(cx);
        window_->input().focus(focus_handle);
      }
      break;
    case TextInputEvent::Focus: break;
    case TextInputEvent::Blur:
      // Losing the focus normally ends the edit; an open overlay is the exception, and in that
      // case nothing is written back here.
      if (overlay_open(cx)) lend_focus_to_overlay(cx);
      else write_back(cx);
      break;
  }
}

// Builds the text as if the open block were already written back, with the selection in that text.
// For a cell the input's positions are mapped to the stored form first. run_command and
// finish_command both call it, so moved_under compares like with like.
CommandText MarkdownDocument::command_text(const orv_gui::App& cx) const {
  const editor::CodeEditor& e = source.read(cx);
  const std::string& s = e.text();
  CommandText out;
  if (open.kind == OpenBlock::Nothing) {
    if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
    out.text = s;
    out.selection_start = e.cursors().back().start();
    out.selection_end = e.cursors().back().end();
  } else {
    const TextInput& in = open.input->read(cx);
    auto [a, b] = in.selected_range();
    std::string prefix;
    std::string suffix;
    if (open.appended) {
      // Unlike in open_span the separator counts even while nothing is typed. With the source "a"
      // and an empty appended block, block_start and the caret are both 3 before the normalising
      // below, on a line of their own.
      prefix = s + std::string(appended_separator(s));
    } else {
      prefix = s.substr(0, open.start);
      suffix = s.substr(open.end);
    }
    std::string middle = in.text();
    if (open.kind == OpenBlock::Cell) {
      document::CellLineFacts facts = open_cell_facts(s);
      a = document::written_caret_offset(in.text(), a, facts);
      b = document::written_caret_offset(in.text(), b, facts);
      middle = document::written_cell_text(in.text(), facts);
    }
    out.block_start = prefix.size();
    out.selection_start = out.block_start + std::min(a, b);
    out.selection_end = out.block_start + std::max(a, b);
    out.text = prefix + middle + suffix;
  }
  auto [ns, ne] = document::normalise_caret(out.text, out.selection_start, out.selection_end);
  out.selection_start = ns;
  out.selection_end = ne;
  return out;
}

uint8_t MarkdownDocument::block_command(document::BlockCommand c, Cx& cx) {
  return run_command(DocumentCommand::block(c), cx);
}
uint8_t MarkdownDocument::table_command(document::TableCommand c, Cx& cx) {
  return run_command(DocumentCommand::table(c), cx);
}
uint8_t MarkdownDocument::format_command(document::InlineFormat f, Cx& cx) {
  return run_command(DocumentCommand::format(f), cx);
}
uint8_t MarkdownDocument::delete_image(uint64_t position, Cx& cx) {
  return run_command(DocumentCommand::delete_image(position), cx);
}

uint8_t MarkdownDocument::insert_table(Cx& cx) {
  if (mode == ViewMode::Preview) return static_cast<uint8_t>(Refusal::Preview);
  write_back(cx);
  const editor::CodeEditor& e = source.read(cx);
  if (e.cursors().empty()) orv::stop("an editor keeps a cursor");
  const std::string& s = e.text();
  size_t caret = document::normalise_caret(s, e.cursors().back().start(), e.cursors().back().start()).first;
  size_t ls = document::line_start(s, caret);
  size_t le = document::line_end(s, caret);
  std::string b = document::document_line_break(s);
  std::vector<std::vector<std::string>> rows(3, std::vector<std::string>(3));
  std::vector<tree::Alignment> aligns(3, tree::Alignment::None);
  std::string table = document::write_table(rows, aligns, document::TableCaret{0, 0, 0}, "", b).text;
  auto holds_text = [&](size_t from, size_t to) { return !all_white(std::string_view(s).substr(from, to - from)); };
  // On a line with text the table goes after its end with an empty line between; on a blank line
  // it takes that line's place, with one break if the line before holds text. For "abc" with "\n"
  // as its break, `from` is 3 and table_start 5.
  size_t from = le;
  std::string before;
  if (holds_text(ls, le)) {
    before = b + b;
  } else {
    from = ls;
    auto prev = document::previous_line_start(s, ls);
    if (prev && holds_text(*prev, document::line_end(s, *prev))) before = b;
  }
  std::string_view after_line = std::string_view(s).substr(le);
  bool ends = le == s.size() || after_line.starts_with(b + b);
  std::string after = ends ? std::string() : b;
  const size_t table_start = from + before.size();
  size_t at = table_start + 2;
  // In the visual mode the first head cell opens, so the next typing fills it: the change notice
  // of this edit must then not count as someone else's.
  const bool opens = mode == ViewMode::Visual;
  if (opens) ++echoes;
  bool taken = source.update(cx, [&](editor::CodeEditor& ed, editor::CodeEditor::Cx& c) {
    if (!ed.apply_edit(editor::TextEdit{from, le, before + table + after}, c)) return false;
    ed.select_range({at, at}, c);
    return true;
  });
  if (opens && !taken) --echoes;
  orv::log_info(kDocumentTarget, "markdown document: a table goes in");
  if (opens && taken) open_inserted_table(table_start, at, cx);
  return document::kDone;
}

void MarkdownDocument::open_inserted_table(size_t table_start, size_t cell, Cx& cx) {
  const target::Cell first{document::CellByte{cell}};
  reread(true, cx);
  if (!reading_current(cx)) {
    // A long text is read in the background: the cell opens once its reading lands.
    waiting_press = WaitingPress{true, table_start, first, text_revision + echoes};
    return;
  }
  const auto& blocks = read->blocks;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].start == table_start) return open_block(true, i, first, cx);
  // A table inside a quote or a list is part of a block that starts before it.
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].start <= cell && cell <= blocks[i].end) return open_block(true, i, first, cx);
  orv::log_warn(kEditTarget, "markdown document: the waiting block was read away");
}

// Starts a command and answers at once. kDone means that the job was accepted: it runs on `taken`
// in the background, and a later refusal comes as a Refused event from finish_command.
// command_running lets one command through at a time, because a second plan would be built on a
// text the first is about to change.
uint8_t MarkdownDocument::run_command(const DocumentCommand& c, Cx& cx) {
  std::string name = document::command_name(c);
  if (mode == ViewMode::Preview) return static_cast<uint8_t>(Refusal::Preview);
  CommandText taken = command_text(cx);
  if (taken.text.size() > kReadLimit) {
    orv::log_info(kDocumentTarget, "markdown document: {} refused: {} bytes", name, taken.text.size());
    return static_cast<uint8_t>(Refusal::TooLong);
  }
  if (command_running) {
    orv::log_info(kDocumentTarget, "markdown document: {} refused: one runs", name);
    return static_cast<uint8_t>(Refusal::Busy);
  }
  orv::log_info(kDocumentTarget, "markdown document: {} reads {} bytes apart", name, taken.text.size());
  command_running = true;
  command_task_ = cx.spawn([taken, c, name](orv_gui::WeakEntity<MarkdownDocument> self,
                                            orv_gui::AsyncApp app) -> orv_gui::Task<void> {
    auto job = app.background_spawn([taken, c] { return document::run_command_job(taken, c); });
    Planned result = co_await job;
    const bool into_cell = c.family == document::CommandFamily::Table;
    (void)app.update_entity(self, [&](MarkdownDocument& d, Cx& cx2) { d.finish_command(name, taken, result, into_cell, cx2); });
  });
  return document::kDone;
}

void MarkdownDocument::finish_command(const std::string& name, const CommandText& taken, const Planned& result,
                                      bool into_cell, Cx& cx) {
  // Cleared before any check, so that a refusal does not leave the later commands busy.
  command_running = false;
  uint8_t outcome = document::kDone;
  // The text is checked before the result is looked at, as neither a plan nor a refusal drawn from
  // an older text applies to the present one.
  if (mode == ViewMode::Preview) outcome = static_cast<uint8_t>(Refusal::Preview);
  else if (moved_under(command_text(cx), taken, open.kind != OpenBlock::Nothing)) outcome = static_cast<uint8_t>(Refusal::Changed);
  else if (!result) outcome = static_cast<uint8_t>(result.error());
  else outcome = apply_edits(name, *result, taken, into_cell, cx);
  if (outcome == document::kDone) return;
  auto refusal = static_cast<Refusal>(outcome);
  orv::log_info(kDocumentTarget, "markdown document: {} refused: {}", name, document::refusal_name(refusal));
  cx.emit(DocumentEvent{event::Refused{refusal}});
}

// Applies a plan inside the open input when it fits there, which keeps the block open; otherwise
// writes the block back and edits the source at the same offsets.
uint8_t MarkdownDocument::apply_edits(const std::string& name, const EditPlan& plan, const CommandText& taken,
                                      bool into_cell, Cx& cx) {
  orv::log_info(kDocumentTarget, "markdown document: {}", name);
  if (open.kind != OpenBlock::Nothing) {
    size_t b = taken.block_start;
    const std::string& typed = open.input->read(cx).text();
    size_t n = typed.size();
    // A cell's written form can differ from what was typed, and then offsets in the command's text
    // do not point at the same bytes in the input.
    bool stored_as_typed =
        open.kind != OpenBlock::Cell || document::written_cell_text(typed, open_cell_facts(source.read(cx).text())) == typed;
    // Signed, as deletions make the block shorter. For a block at 10 with 5 bytes and the edit of
    // 12..14 into 4 bytes, `delta` is 2 and the caret may reach byte 17.
    long long delta = 0;
    bool inside = true;
    for (const document::BlockEdit& e : plan.edits) {
      inside = inside && e.start >= b && e.end <= b + n;
      delta += static_cast<long long>(e.text.size()) - static_cast<long long>(e.end - e.start);
    }
    inside = inside && plan.caret_start >= b &&
             static_cast<long long>(plan.caret_end) <= static_cast<long long>(b + n) + delta;
    if (stored_as_typed && inside) {
      open.input->update(cx, [&](TextInput& in, orv_gui::Context<TextInput>& c) {
        // An empty plan only moves the selection.
        if (!plan.edits.empty()) {
          // The edits become one replacement, so the input changes once; this needs them sorted
          // and apart. For "word" at 10 with "**" put in at 10 and at 14, `replacement` is
          // "**word**" over input bytes 0..4.
          size_t from = plan.edits.front().start;
          size_t to = plan.edits.back().end;
          std::string replacement;
          size_t at = from;
          for (const document::BlockEdit& e : plan.edits) {
            replacement.append(taken.text, at, e.start - at);
            replacement += e.text;
            at = e.end;
          }
          in.replace_range({from - b, to - b}, replacement, false, c);
        }
        in.select_range({plan.caret_start - b, plan.caret_end - b}, c);
      });
      return document::kDone;
    }
    orv::log_info(kDocumentTarget, "markdown document: {} reaches past the open block", name);
    write_back(cx);
    // The plan's offsets count in taken.text, so the source has to equal it byte for byte before
    // the edits may go there.
    if (source.read(cx).text() != taken.text) {
      orv::log_error(kDocumentTarget, "markdown document: {}: the write-back is not the text read", name);
      return static_cast<uint8_t>(Refusal::Changed);
    }
  }
  // In the visual mode a table command leaves its cell open, so the next typing fills it: the
  // change notice of the edit must then not count as someone else's.
  const bool reopen = into_cell && mode == ViewMode::Visual;
  const bool edits = !plan.edits.empty();
  // A plan without edits sends no change notice, so counting one would hide a later change from
  // outside.
  if (reopen && edits) ++echoes;
  const bool applied = source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
    bool made = true;
    if (edits) {
      std::vector<editor::TextEdit> batch;
      for (const document::BlockEdit& be : plan.edits) batch.push_back(editor::TextEdit{be.start, be.end, be.text});
      made = e.apply_edit_batch(std::move(batch), c);
    }
    size_t len = e.text().size();
    e.select_range({std::min(plan.caret_start, len), std::min(plan.caret_end, len)}, c);
    return made;
  });
  if (reopen && edits && !applied) --echoes;
  // The first edit's start stands for the table's start; where no block begins there, the block
  // that holds the caret is opened instead. Without edits the search begins at block_start.
  if (reopen) open_inserted_table(edits ? plan.edits.front().start : taken.block_start, plan.caret_start, cx);
  return document::kDone;
}

}  // namespace orv_tavu_component::documents::model
