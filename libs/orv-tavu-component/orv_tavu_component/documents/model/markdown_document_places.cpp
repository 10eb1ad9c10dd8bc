// The document's place in the view (the top line and its restore after a mode change), presses
// turned into openings, leaving a block with Up and Down, the open block's focus lent to an
// overlay, and what comes from the clipboard and the folder.
#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::documents::model {

namespace {

// The line holding the text's end, used as the upper limit for rows kept from a longer text.
uint64_t last_line(std::string_view text) { return document::place_of_byte(text, text.size()).line; }
uint64_t line_at(std::string_view text, size_t byte) { return document::place_of_byte(text, byte).line; }

bool shows_source(ViewMode m) { return m == ViewMode::Source || m == ViewMode::Split; }

}  // namespace

// A row still waiting to be shown wins over the scroll position, which has not reached it yet.
// Otherwise the editor answers in the source modes, and in the others the line is estimated from
// how far the top block is scrolled.
uint64_t MarkdownDocument::top_line(const orv_gui::App& cx) const {
  const std::string& s = source.read(cx).text();
  if (place_sync) return std::min(place_sync->row, last_line(s));
  if (shows_source(mode)) return source.read(cx).top_line();
  const orv_gui::ListOffset top = block_list->logical_scroll_top();
  const auto& blocks = read->blocks;
  // The item past the last block has no lines of its own.
  if (top.item >= blocks.size()) return last_line(s);
  const document::Block& b = blocks[top.item];
  // Block offsets belong to the text that was read, which may differ from the editor's, so lines
  // are counted in read->source.
  const uint64_t first = line_at(read->source, b.start);
  const uint64_t last = line_at(read->source, b.end);
  // At least one pixel, so that an item without height does not divide by zero.
  const float h = std::max(1.0f, block_list->item_top(top.item + 1) - block_list->item_top(top.item));
  const uint64_t span = last - first;
  const double into = std::round(static_cast<double>(top.offset_in_item) / h * static_cast<double>(span + 1));
  return first + std::min<uint64_t>(into > 0 ? static_cast<uint64_t>(into) : 0, span);
}

// Runs in two steps. The first scrolls to the editor line or to the top of the block; the second,
// on the next frame, moves inside the block by its measured height and clears place_sync.
void MarkdownDocument::restore_place(Cx& cx) {
  if (!place_sync || place_sync->state != SyncState::Waiting) return;
  const std::string& s = source.read(cx).text();
  const uint64_t row = std::min(place_sync->row, last_line(s));
  const uint64_t generation = place_sync->generation;
  std::optional<size_t> item;
  float fraction = 0;
  if (shows_source(mode)) {
    source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx&) { e.scroll_to_line(row, orv_gui::ScrollStrategy::Pin); });
    place_sync->state = SyncState::Done;
  } else {
    // The state stays Waiting, so a later call tries again once the reading has caught up.
    if (!reading_current(cx)) return;
    const auto& blocks = read->blocks;
    if (blocks.empty()) {
      place_sync->state = SyncState::NoBlock;
    } else {
      const size_t at = document::line_start_byte(s, row);
      size_t i = 0;
      // Takes the last block starting at or before the row's first byte, relying on ascending
      // starts. A row above the first block falls to block 0.
      for (size_t k = 0; k < blocks.size() && blocks[k].start <= at; ++k) i = k;
      block_list->scroll_to({i, 0});
      const uint64_t first = line_at(s, blocks[i].start);
      const uint64_t last = line_at(s, blocks[i].end);
      fraction = row > first ? static_cast<float>(row - first) / static_cast<float>(last - first + 1) : 0.0f;
      item = i;
      place_sync->state = SyncState::Done;
    }
  }
  cx.notify();
  // The item is measured by the frame that shows it; the step inside it waits for that frame.
  window_->on_next_frame([self = self_, generation, item, fraction](orv_gui::Window&, orv_gui::App& app) {
    (void)self.update(app, [&](MarkdownDocument& d, Cx& c) {
      // A newer request has its own generation and its own callback, so this one must neither
      // scroll nor clear it.
      if (!d.place_sync || d.place_sync->generation != generation) return;
      if (item && !shows_source(d.mode)) {
        if (auto b = d.block_list->item_bounds(*item)) d.block_list->scroll_to({*item, fraction * b->size.height});
      }
      d.place_sync.reset();
      // Forgetting the last centring key lets typewriter centring scroll again from the restored
      // place.
      d.centred.reset();
      c.notify();
    });
  });
}

void MarkdownDocument::press_block(size_t index, size_t start, size_t end, const render::Press& press, Cx& cx) {
  const std::string& s = read->source;
  // The range comes from the drawing that was pressed, so it is checked against the text now in
  // force before press_target uses it.
  if (start > end || end > s.size()) {
    orv::log_warn(kPointTarget, "markdown document: a press on a block read away");
    return;
  }
  open_block(true, index, press_target(press, s, start, end), cx);
}

// Steps out only from the input's edge line. A cell first tries the cell above or below in its
// table, then the neighbouring block. False, as at the document's first or last block, leaves the
// key unhandled.
bool MarkdownDocument::leave_block(bool down, Cx& cx) {
  if (open.kind == OpenBlock::Nothing || open.appended) return false;
  const forms::text::TextInput& in = open.input->read(cx);
  const auto caret = in.caret_bounds(in.head());
  const auto edge = in.caret_bounds(down ? in.text().size() : 0);
  // Compares the caret's height on screen with that of the text's start or end, within half a
  // pixel, so a wrapped line counts as several. Without a layout for either position nothing is
  // left.
  if (!caret || !edge || std::abs(caret->origin.y - edge->origin.y) > 0.5f) return false;
  const auto& blocks = read->blocks;
  size_t i = 0;
  for (size_t k = 0; k < blocks.size() && blocks[k].start <= open.start; ++k) i = k;
  if (i >= blocks.size()) return false;
  if (open.kind == OpenBlock::Cell) {
    auto next = document::step_cell(read->source, blocks[i].start, blocks[i].end, open.cell,
                                    down ? document::CellStep::Down : document::CellStep::Up);
    if (next) {
      open_block(true, i, target::Cell{*next}, cx);
      return true;
    }
  }
  if (!down) {
    if (i == 0) return false;
    // Going up puts the caret at the end of the block above, going down at the start of the block
    // below.
    open_block(true, i - 1, target::Last{}, cx);
  } else {
    if (i + 1 >= blocks.size()) return false;
    open_block(true, i + 1, target::First{}, cx);
  }
  return true;
}

// True while a takeover recorded for this window is still alive and not closed; records of other
// windows do not count.
bool MarkdownDocument::overlay_open(const orv_gui::App& cx) const {
  const auto* list = cx.try_global<primitives::TakeoverList>();
  if (!list) return false;
  return std::any_of(list->records.begin(), list->records.end(), [&](const primitives::TakenFocus& r) {
    auto t = r.takeover.upgrade();
    return r.window == window_->id() && t && !t->read(cx).closed;
  });
}

void MarkdownDocument::lend_focus_to_overlay(Cx& cx) {
  if (open.kind == OpenBlock::Nothing) return;
  auto focused = window_->input().focused();
  if (!focused) return;
  orv::log_info(kEditTarget, "markdown document: an overlay borrows the open block's focus");
  watch_overlay(*focused, cx);
}

// Follows the focus from holder to holder. Each blur ends in one of three ways: the input has the
// focus back and the watch stops, another element holds it while an overlay is open and is watched
// next, or the open text is written back.
void MarkdownDocument::watch_overlay(const orv_gui::FocusHandle& lent_to, Cx&) {
  overlay_watch = window_->input().on_blur(lent_to, [self = self_](orv_gui::App& app) {
    (void)self.update(app, [&](MarkdownDocument& d, Cx& c) {
      if (d.open.kind == OpenBlock::Nothing) return;
      auto now = d.window_->input().focused();
      if (now && *now == d.open.input->read(c).focus_handle()) {
        d.overlay_watch.reset();
        return;
      }
      if (now && d.overlay_open(c)) {
        d.watch_overlay(*now, c);
        return;
      }
      d.write_back(c);
    });
  });
}

// The event gets its own copy of the bytes; nothing is inserted into the text here.
bool MarkdownDocument::paste_picture(Cx& cx) {
  auto item = forms::text::field_clipboard(cx).read();
  if (!item || !item->picture) return false;
  orv::log_info(kAttachTarget, "markdown document: a picture pasted");
  cx.emit(ExternalContent{external::PastedPicture{
      std::vector<uint8_t>(item->picture->bytes.begin(), item->picture->bytes.end()), item->picture->format,
      item->picture->id}});
  return true;
}

void MarkdownDocument::paste(Cx& cx) {
  // A clipboard holding both a picture and text gives only the picture.
  if (paste_picture(cx)) return;
  auto item = forms::text::field_clipboard(cx).read();
  if (!item || !item->text) {
    orv::log_info(kVisualTarget, "markdown document: nothing to paste");
    return;
  }
  insert_text(*item->text, cx);
}

void MarkdownDocument::set_folder(std::filesystem::path where, Cx& cx) {
  // Copied here because the next line moves the path away. Both pointers are replaced rather than
  // changed in place, so a holder of the old ones keeps the old folder.
  folder = std::make_shared<const std::filesystem::path>(where);
  pictures_ = std::make_shared<const render::DocumentPictures>(render::DocumentPictures{std::move(where)});
  cx.notify();
}

void MarkdownDocument::set_link_handler(render::LinkCallback handler) {
  on_link = std::make_shared<const render::LinkCallback>(std::move(handler));
}

}  // namespace orv_tavu_component::documents::model
