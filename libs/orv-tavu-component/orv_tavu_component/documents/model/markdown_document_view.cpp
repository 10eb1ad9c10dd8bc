// How the document draws itself in its four modes, and how it answers the keys, presses, pastes
// and drops that reach it: the block list with one frame per block and the open block's input in
// its place, the source editor, both side by side, or the blocks alone.
#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/documents/model/block_text_style.hpp>
#include <orv_tavu_component/documents/render/blocks.hpp>
#include <orv_tavu_component/documents/render/hit_points.hpp>
#include <orv_tavu_component/documents/render/styled_text.hpp>
#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/primitives/bounds_probe.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv_tavu_component::documents::model {

namespace {

using orv_gui::Div;
using orv_gui::StyleRefinement;

// A block whose drawing has not reported its height yet counts as this tall.
constexpr float kEstimatedItemHeight = 40;
// The least a table builds beyond the view, px.
constexpr float kListMargin = 80;
// Frames the view spends bringing a moved caret into sight.
constexpr uint32_t kFollowTries = 12;

// Split counts as showing the source, so a focus handed on in the split view goes to the source
// editor and not to the document's own handle.
bool shows_source(ViewMode m) { return m == ViewMode::Source || m == ViewMode::Split; }

// Values are rem, so the room grows with the window's root size: 0.25 is 4 px at a root of 16 px.
// The order top, right, bottom, left has to match the fields of Edges, which are filled by
// position.
orv_gui::Edges<std::optional<orv_gui::Length>> pad(float top, float right, float bottom, float left) {
  return {orv_gui::rem(top), orv_gui::rem(right), orv_gui::rem(bottom), orv_gui::rem(left)};
}

orv_gui::Corners<std::optional<orv_gui::Length>> radius(const theme::Theme& t) {
  // 6 px at a root of 16 px, times the theme's scale: a scale of 0.5 gives 3 px, a scale of 0
  // square corners.
  const orv_gui::Length r = orv_gui::rem(6.0f / 16.0f * t.radius_scale);
  return {r, r, r, r};
}

// A full-size container centring a full-height column, as wide as the look's measure at most.
orv_gui::AnyElement measure_column(orv_gui::AnyElement element, const DocumentLook& look) {
  // The column asks for the full width and is cut by max_width, so without a measure it simply
  // fills its container. The font set here is inherited by the blocks below, unless one names its
  // own, as render_block_source does.
  Div column = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    if (look.measure) s.max_width = orv_gui::rem(*look.measure);
    if (look.font) s.text.font_family = *look.font;
  });
  return orv_gui::div()
      .with_style([](StyleRefinement& s) {
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.justify_content = orv_gui::JustifyContent::Center;
      })
      .child(std::move(column).child(std::move(element)));
}

// A right press in the open block or cell: what lies at the pressed character, for the context menu.
orv_gui::Listener<orv_gui::MouseDownEvent> secondary_press_in_input(orv_gui::WeakEntity<MarkdownDocument> self) {
  return [self](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
    if (e.button != orv_gui::MouseButton::Right) return;
    // An open cell lies inside its block's interactive frame, whose own press listener would
    // otherwise answer the same press as one on the whole block.
    ec.stop_propagation();
    ec.prevent_default();
    (void)self.update(*ec.app, [&](MarkdownDocument& d, MarkdownDocument::Cx& c) {
      // The listener may outlive the open block; with nothing open there is no input to read, so
      // the press is passed on without a position.
      if (d.open.kind == OpenBlock::Nothing) return d.secondary_press_open(std::nullopt, c);
      d.secondary_press_open(d.open.input->read(c).index_for_position(e.position), c);
    });
  };
}

}  // namespace

// Runs at the start of render, before anything is drawn, for work that had to wait until the next
// frame. The steps may change the focus, the scroll place and what is open, all of which the rest
// of render reads.
void MarkdownDocument::carry_out_waiting_work(orv_gui::Window& window, Cx& cx) {
  if (closed_focus) {
    // Taken out and cleared before it is looked at, so the request is spent on this frame whether
    // or not the focus moves.
    orv_gui::FocusHandle closed = std::move(*closed_focus);
    closed_focus.reset();
    // The focus passes on only if the closed input still holds it and no other block has opened
    // since; otherwise this would pull it away from wherever it has gone meanwhile.
    if (open.kind == OpenBlock::Nothing && window.input().is_focused(closed)) {
      orv::log_info(kEditTarget, "markdown document: a dropped block's focus passes to the document");
      if (shows_source(mode)) window.input().focus(source.read(cx).focus_handle());
      else window.input().focus(focus_handle);
    }
  }
  restore_place(cx);
  carry_out_waiting_match(cx);
  carry_out_waiting_press(cx);
}

// Works across frames: the block is centred by the bounds of the last layout, then the padding for
// the coming one is set. Half a view of padding before the first block and after the last lets
// even those two reach the middle.
void MarkdownDocument::centre_typewriter(Cx& cx) {
  // Also the index of the trailing item, as the list holds one item more than there are blocks.
  const size_t n = read->blocks.size();
  const orv_gui::Bounds view = block_list->viewport_bounds();
  if (mode == ViewMode::Visual && look.typewriter) {
    const size_t i = caret_block_index(cx);
    if (auto b = block_list->item_bounds(i)) {
      float top = b->origin.y;
      float height = b->size.height;
      // The padding is part of the first and the trailing item, and is taken off so that the block
      // alone is centred. With a view of 600 and a padding of 300, a first block 40 high is an
      // item 340 high: its top becomes 300, its middle 320, and the list scrolls by 20.
      if (i == 0) {
        top += typewriter_pad;
        height -= typewriter_pad;
      }
      if (i == n) height -= typewriter_pad;
      // The list is moved only when this key changes. Centring on every frame would undo any
      // scrolling by hand. Heights go in rounded, as measured_item compares them the same way.
      CentredKey key{i, text_revision, input_edits, rounded_px(height), rounded_px(view.size.height), rounded_px(typewriter_pad)};
      if (centred != key) {
        block_list->scroll_by((top + height / 2) - (view.origin.y + view.size.height / 2));
        centred = key;
      }
    }
  }
  // Outside the visual typewriter the padding goes back to 0, which is why render calls this in
  // the split and preview modes too.
  const float next = mode == ViewMode::Visual && look.typewriter ? view.size.height / 2 : 0.0f;
  if (next != typewriter_pad || std::isnan(next) || std::isnan(typewriter_pad)) {
    typewriter_pad = next;
    // Only these two items carry the padding, so only their heights are forgotten and measured
    // again. In an empty document both are item 0. The recorded heights need a slot for the
    // trailing item as well, at index n.
    const std::array<size_t, 2> ends = {0, n};
    block_list->remeasure(ends);
    item_heights->natural[0].reset();
    item_heights->natural[n].reset();
  }
}

// What follow_caret compares from frame to frame: a change in any field counts as a move of the
// caret. The input's text version is part of it, so an edit counts even where the head ends up at
// the same offset. With no block open, the head of the source's last cursor stands in.
CaretKey MarkdownDocument::caret_key(const orv_gui::App& cx) const {
  CaretKey key{open.kind, caret_block_index(cx), open.start, 0, 0, 0, text_revision};
  if (open.kind != OpenBlock::Nothing) {
    const forms::text::TextInput& in = open.input->read(cx);
    key.input_text = in.text_version();
    key.input_head = in.head();
  } else if (!source.read(cx).cursors().empty()) {
    key.source_head = source.read(cx).cursors().back().head;
  }
  return key;
}

// Spread over several frames. `followed` is the caret last seen, `follow_after_frame` the frame
// that must have passed before positions can be read, and `follow_tries` the calls spent on this
// move. An empty `follow_after_frame` means that nothing is being followed.
void MarkdownDocument::follow_caret(Cx& cx) {
  if (mode != ViewMode::Visual || look.typewriter) {
    // Forgetting the caret makes the next visual frame count as a first one, so a return to this
    // mode does not scroll. The typewriter places the caret's block by itself.
    followed.reset();
    follow_after_frame.reset();
    return;
  }
  const CaretKey key = caret_key(cx);
  if (followed != key) {
    // The first frame of a document shows where it was put, not where its caret is.
    if (followed) {
      // Each new move starts with a full count, even while an earlier one is still being followed.
      follow_after_frame = window_->frames_drawn();
      follow_tries = 0;
    }
    followed = key;
  }
  if (!follow_after_frame) return;
  // Heights still settling, or a caret no scrolling reaches: the view stops trying.
  if (++follow_tries > kFollowTries) {
    // Calls 1 to 12 go on and the 13th gives up. Calls that only wait for a frame count too, so a
    // layout that never arrives cannot keep the window drawing for good.
    follow_after_frame.reset();
    return;
  }
  // Positions are read from the last frame: one laid out before the move knows nothing of it.
  if (window_->frames_drawn() <= *follow_after_frame) return window_->request_animation_frame();
  // The list places its items from its own top-left corner; the caret is in window pixels.
  const orv_gui::Bounds list = *blocks_on_window;
  const std::optional<orv_gui::Bounds> item = block_list->item_bounds(key.block);
  // An item the list has not placed has no bounds to measure by: the list jumps to the item's top
  // first, and the next frame does the fine adjustment.
  if (!item || list.size.height <= 0) {
    block_list->scroll_to({key.block, 0});
    follow_after_frame = window_->frames_drawn();
    return window_->request_animation_frame();
  }
  float top = list.origin.y + item->origin.y;
  // An item taller than the list can't fit, so only its first view's worth is asked for. For an
  // item of 1200 in a list of 500, the bottom is taken at top + 500.
  float bottom = top + std::min(item->size.height, list.size.height);
  if (open.kind != OpenBlock::Nothing) {
    const forms::text::TextInput& in = open.input->read(cx);
    const auto& laid = in.last_layout();
    // A layout of older text would give the caret's former place. The wait leaves
    // `follow_after_frame` set, so the next call looks again, within the limit on tries.
    if (!laid || laid->text_version != in.text_version()) return window_->request_animation_frame();
    if (auto caret = in.caret_bounds(in.head())) {
      // The caret's own line replaces the item's edges, so that a tall open block scrolls to the
      // line being edited and not to its top. Without caret bounds the item's edges stand.
      top = caret->origin.y;
      bottom = top + caret->size.height;
    }
  }
  // A little room beyond the caret, where the view is tall enough for it.
  const float margin = std::min(8.0f, std::max(0.0f, (list.size.height - (bottom - top)) / 2));
  float by = 0;
  // A positive distance moves towards the end. For a list from 100 to 700 and a caret whose bottom
  // is at 720, the distance is 720 + 8 - 700 = 28. The top is looked at only when the bottom
  // already fits.
  if (bottom + margin > list.origin.y + list.size.height) by = bottom + margin - (list.origin.y + list.size.height);
  else if (top - margin < list.origin.y) by = top - margin - list.origin.y;
  // Less than half a pixel counts as arrived. Asking for an exact 0 could keep rounding
  // differences scrolling until the tries run out.
  if (std::abs(by) < 0.5f) {
    follow_after_frame.reset();
    return;
  }
  block_list->scroll_by(by);
  // Heights measured on the way may move the caret again: the next frame looks once more.
  follow_after_frame = window_->frames_drawn();
  window_->request_animation_frame();
}

orv_gui::AnyElement MarkdownDocument::render(orv_gui::Window& window, Cx& cx) {
  // Must come first: the theme, the block list and the mode's body below are all built from the
  // state this leaves behind.
  carry_out_waiting_work(window, cx);
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  Div root = orv_gui::div()
                 .id("markdown-document")
                 .with_style([&](StyleRefinement& s) {
                   s.width = orv_gui::full();
                   s.height = orv_gui::full();
                   s.flex_direction = orv_gui::FlexDirection::Column;
                   s.background = theme::to_gui(p.surface);
                   s.text.font_family = t.ui_font;
                   s.text.font_weight = 400;
                 })
                 .on_file_drop([self = self_](const orv_gui::FileDropEvent& e, orv_gui::EventContext& ec) {
                   (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) {
                     orv::log_info(kVisualTarget, "markdown document: {} files dropped", e.paths.size());
                     // The document inserts nothing itself: it announces the files with the place
                     // they fell, which is empty in the preview mode, and whoever listens decides.
                     c.emit(ExternalContent{external::DroppedFiles{e.paths, d.drop_place(e.position, c)}});
                   });
                 });
  // A basis and a least size of 0 let the body become smaller than its content. Otherwise a long
  // document would stretch the body past the window instead of scrolling inside it.
  auto fill = [](StyleRefinement& s) {
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.flex_basis = orv_gui::px(0);
    s.min_height = orv_gui::px(0);
    s.min_width = orv_gui::px(0);
    s.flex_direction = orv_gui::FlexDirection::Column;
  };
  auto padded = [&](StyleRefinement& s) {
    fill(s);
    s.padding = pad(0.75f, 0.5f, 0.75f, 0.5f);
  };
  switch (mode) {
    case ViewMode::Visual: {
      centre_typewriter(cx);
      // Both can scroll the list, but never in the same frame: with the typewriter on,
      // follow_caret only clears its state.
      follow_caret(cx);
      Div body = orv_gui::div()
                     .id("visual")
                     .key_context("MarkdownDocument")
                     .track_focus(focus_handle)
                     .with_style(padded)
                     // Taken on the way down: an open block's input has no use for these keys.
                     .on_key_down(
                         [self = self_](const orv_gui::KeyEvent& e, orv_gui::EventContext& ec) {
                           bool taken = false;
                           (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) { taken = d.visual_key(e.keystroke, c); });
                           // Only a key that visual_key took is stopped; the rest go on down to
                           // the open block's input.
                           if (taken) ec.stop_propagation();
                         },
                         orv_gui::Phase::Capture)
                     .on_key_down([self = self_](const orv_gui::KeyEvent& e, orv_gui::EventContext& ec) {
                       // Answered on the way up, unlike the keys above, so the open input sees
                       // Escape first. With a modifier held, or with nothing open, the key goes on
                       // to the handlers outside.
                       if (e.keystroke.key != "escape" || e.keystroke.modifiers.any()) return;
                       (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) {
                         if (d.open.kind == OpenBlock::Nothing) return;
                         ec.stop_propagation();
                         // The input's text goes back to the source before the focus leaves it for
                         // the document, where the visual keys still work with no block open.
                         d.write_back(c);
                         d.window_->input().focus(d.focus_handle);
                       });
                     });
      body = add_action_handlers(std::move(body), cx);
      return std::move(root).child(with_scrollbar(std::move(body).child(measure_column(render_blocks_list(cx), look))));
    }
    case ViewMode::Source: {
      Div body = orv_gui::div().id("source").with_style(fill);
      body = add_action_handlers(std::move(body), cx);
      return std::move(root).child(std::move(body).child(measure_column(orv_gui::view_element(orv_gui::AnyView(source)), look)));
    }
    case ViewMode::Split: {
      // The mode is not Visual here, so this only takes off the padding the typewriter may have
      // left.
      centre_typewriter(cx);
      auto pane = [](StyleRefinement& s) {
        s.flex_grow = 1;
        s.flex_shrink = 1;
        // The same basis of 0 and the same growth on both sides give two equal halves, whatever
        // each side contains.
        s.flex_basis = orv_gui::px(0);
        s.min_width = orv_gui::px(0);
        s.height = orv_gui::full();
        s.flex_direction = orv_gui::FlexDirection::Column;
      };
      Div row = orv_gui::div().id("split").with_style([&](StyleRefinement& s) {
        fill(s);
        s.flex_direction = orv_gui::FlexDirection::Row;
      });
      // The source stands on the left and the blocks on the right; drop_place relies on this order
      // when it tells the panes apart by the list's left edge.
      return std::move(root).child(std::move(row)
                                       .child(orv_gui::div().id("split-source").with_style(pane).child(orv_gui::AnyView(source)))
                                       .child(orv_gui::div().id("split-preview").with_style(pane).child(
                                           measure_column(render_blocks_list(cx), look))));
    }
    case ViewMode::Preview: {
      centre_typewriter(cx);
      Div body = orv_gui::div().id("preview").track_focus(focus_handle).with_style(padded);
      return std::move(root).child(with_scrollbar(std::move(body).child(measure_column(render_blocks_list(cx), look))));
    }
  }
  // Every case above returns, so this is reached only by a mode that none of them names.
  return root;
}

// Gives a byte offset in the source. An empty result means that this mode has no place for a drop,
// and UINT64_MAX stands for the end of the text.
std::optional<uint64_t> MarkdownDocument::drop_place(orv_gui::Point at, orv_gui::App& cx) const {
  if (mode == ViewMode::Preview) return std::nullopt;
  // In the split view the point's pane decides; the list lies in the right one.
  const bool on_list = mode == ViewMode::Visual || (mode == ViewMode::Split && at.x >= blocks_on_window->left());
  if (!on_list) {
    const editor::CodeEditor& e = source.read(cx);
    const std::optional<uint64_t> line = e.line_at_y(at.y);
      // Below the last line: the text's end.
    return line ? e.buffer().line_end(*line) : UINT64_MAX;
  }
  const auto& blocks = read->blocks;
  const size_t n = blocks.size();
  if (n == 0) return UINT64_MAX;
  // The point's place down the list's content (the list lays out in its own space, so its place
  // in the window is the one it was drawn at), and the item there; the trailing one is n.
  const orv_gui::ListOffset top = block_list->logical_scroll_top();
  // If the topmost item starts at 900 and is scrolled by 50, a point 150 below the list's top edge
  // lies at 900 + 50 + 150 = 1100 in the content.
  const float y = block_list->item_top(top.item) + top.offset_in_item + (at.y - blocks_on_window->top());
  // Finds the last item whose top is not below the point; a point above everything stays at item
  // 0. The middle is rounded up because `lo = mid` must make progress: with lo 3 and hi 4,
  // rounding down would pick 3 for ever.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (block_list->item_top(mid) <= y) lo = mid;
    else hi = mid - 1;
  }
  // The gap nearest the point: before the block over its upper half, after it over the lower.
  size_t gap = lo;
  // An item from 1000 to 1100 has its middle at 1050: a drop at 1060 goes after it, one at 1040
  // before it. On the trailing item the gap is already n, the last one there is.
  if (lo < n && y >= (block_list->item_top(lo) + block_list->item_top(lo + 1)) / 2) gap = lo + 1;
  // Front matter stays the text's first block.
  if (gap == 0 && blocks[0].kind == document::BlockKind::FrontMatter) gap = 1;
  // A gap is named by the end of the block above it, so whatever text separates the two blocks
  // comes after the drop.
  return gap == 0 ? 0 : blocks[gap - 1].end;
}

// Answers whether the key was taken, which decides whether the open input still sees it. It takes
// the page keys, and the secondary modifier with Home or End.
bool MarkdownDocument::visual_key(const orv_gui::Keystroke& key, Cx& cx) {
  static const orv_gui::Keystroke page_down = orv_gui::fixed_keystrokes("pagedown").front();
  static const orv_gui::Keystroke page_up = orv_gui::fixed_keystrokes("pageup").front();
  static const orv_gui::Keystroke end = orv_gui::fixed_keystrokes("secondary-end").front();
  static const orv_gui::Keystroke start = orv_gui::fixed_keystrokes("secondary-home").front();
  if (mode != ViewMode::Visual) return false;
  if (key == page_down || key == page_up) {
    // A page less a line or so, so that the line at the edge stays in sight.
    const orv_gui::Bounds view = block_list->viewport_bounds();
    const float height = view.size.height;
    // A view of 600 moves by 560. A view of 60 would move by only 20, so half its height, 30, is
    // used instead.
    const float step = std::max(height - kEstimatedItemHeight, height / 2);
    const bool down = key == page_down;
    // The caret goes with the page: to the block at its place in the view, or to its block's end.
    float caret_in_view = 0;
    if (open.kind != OpenBlock::Nothing) {
      const forms::text::TextInput& in = open.input->read(cx);
      if (auto c = in.caret_bounds(in.head()))
        caret_in_view = std::clamp(c->origin.y - blocks_on_window->origin.y, 0.0f, height);
    }
    block_list->scroll_by(down ? step : -step);
    const size_t n = read->blocks.size();
    // A paragraph being added at the end is not among the blocks yet, so with one open the page
    // keys only scroll.
    if (open.kind != OpenBlock::Nothing && !open.appended && n > 0) {
      const orv_gui::ListOffset top = block_list->logical_scroll_top();
      const float y = block_list->item_top(top.item) + top.offset_in_item + caret_in_view;
      // The same search as in drop_place, but ending at n - 1: the trailing item is no block and
      // can't be opened by index.
      size_t lo = 0, hi = n - 1;
      while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (block_list->item_top(mid) <= y) lo = mid;
        else hi = mid - 1;
      }
      if (lo != caret_block_index(cx)) {
        // Paging down enters the new block at its beginning and paging up at its end, so the caret
        // keeps going the way of the page.
        open_block(true, lo, down ? OpenTarget{target::First{}} : OpenTarget{target::Last{}}, cx);
      } else {
        // The page ended within the same block: the caret goes to the end of its text, or to its
        // start, and the block stays open.
        open.input->update(cx, [&](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& c) {
          in.move_to(down ? in.text().size() : 0, c);
        });
      }
    }
    cx.notify();
    return true;
  }
  if (key != end && key != start) return false;
  const size_t n = read->blocks.size();
  // An empty document has no block to open by index; this is the same call that a press on the
  // room at the end makes.
  if (n == 0) open_block(false, 0, target::Last{}, cx);
  else if (key == end) open_block(true, n - 1, target::Last{}, cx);
  else open_block(true, 0, target::First{}, cx);
  // The trailing item is the list's end: held at the bottom, the last block's end shows above it
  // whatever heights its items turn out to have once drawn.
  if (key == end) block_list->scroll_to_end();
  else block_list->scroll_to(orv_gui::ListOffset{0, 0});
  cx.notify();
  return true;
}

// The body has to hold the drawing of `block_list`, as the bar reads that list. The relative
// position makes the body the frame the bar is laid over, and the bar counts as engaged while the
// pointer is over the body.
orv_gui::Div MarkdownDocument::with_scrollbar(orv_gui::Div body) {
  // The bar lies over the body's right edge, beyond the text column however narrow the look makes it.
  return Div(std::move(body)
                 .with_style([](StyleRefinement& s) { s.position = orv_gui::Position::Relative; })
                 .on_hover_change([self = self_](bool over, orv_gui::EventContext& ec) {
                   (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) {
                     // A redraw is asked for only when the pointer enters or leaves.
                     if (d.pointer_over_ == over) return;
                     d.pointer_over_ = over;
                     c.notify();
                   });
                 })
                 .child(layout::scroll::ListScrollbar(orv_gui::ElementId("blocks-scroll"), block_list).engaged(pointer_over_)));
}

orv_gui::AnyElement MarkdownDocument::render_blocks_list(Cx& cx) {
  // One focus handle per block and one for the trailing item. The vector only grows here, so
  // existing items keep their handles when the document gets shorter.
  if (frame_focus_.size() < read->blocks.size() + 1) frame_focus_.resize(read->blocks.size() + 1);
  auto heights = item_heights;
  // Gives the height an item's drawing last reported, whatever the width, or the estimate before
  // the first report. measured_item records the real height and asks the list to call this again.
  auto measure = [heights](size_t i, float) {
    if (i < heights->natural.size() && heights->natural[i]) return *heights->natural[i];
    return kEstimatedItemHeight;
  };
  // The list builds items when it needs them, so the closure holds a handle and not the document
  // itself. If the update can't run, the item comes out empty.
  auto build = [self = self_, app = cx.to_async()](size_t i) -> orv_gui::AnyElement {
    orv_gui::AnyElement out;
    (void)app.update_entity(self, [&](MarkdownDocument& d, Cx& c) { out = d.render_visual_blocks(i, c); });
    return out;
  };
  // The probe records where the list was laid out in the window. follow_caret, drop_place and
  // visual_key read it to convert between window and list positions, so they work with the place
  // of the last layout.
  return primitives::BoundsProbe(orv_gui::list("blocks", block_list, std::move(measure), std::move(build)).with_style([](StyleRefinement& s) {
                                   s.width = orv_gui::full();
                                   s.height = orv_gui::full();
                                   // A word wider than the column wraps inside it rather than run out of sight.
                                   s.text.overflow_wrap = orv_gui::OverflowWrap::Anywhere;
                                 }),
                                 [on_window = blocks_on_window](orv_gui::Bounds b, orv_gui::ElementContext&) { *on_window = b; });
}

orv_gui::AnyElement MarkdownDocument::render_open_frame(orv_gui::StyleRefinement text_style, orv_gui::App& cx) const {
  (void)cx;
  return orv_gui::div()
      .id("open-block")
      .with_style([&](StyleRefinement& s) {
        // The block's text style goes in first, so that the padding and border set after it win.
        // These match the frame of a closed block, whose border is also 1 wide and transparent, so
        // the text does not shift when the block opens.
        s.refine(text_style);
        s.padding = pad(0.25f, 0.75f, 0.25f, 0.75f);
        s.border_widths = theme::borders(1);
        s.border_color = orv_gui::Hsla::transparent();
        s.flex_direction = orv_gui::FlexDirection::Column;
      })
      .on_mouse_down(secondary_press_in_input(self_))
      .child(orv_gui::AnyView(*open.input));
}

// Called by the list for 0 to n inclusive, where n is the trailing item. Each item is wrapped by
// measured_item, which reports its real height back to the list.
orv_gui::AnyElement MarkdownDocument::render_visual_blocks(size_t index, Cx& cx) {
  const size_t n = read->blocks.size();
  // Repeated here because interactive_frame indexes the handles without a check, up to and
  // including n, and the list builds items on its own schedule.
  if (frame_focus_.size() < n + 1) frame_focus_.resize(n + 1);
  Div item = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    // In an empty document item 0 is also the trailing one and gets both paddings.
    if (index == 0) s.padding.top = orv_gui::px(typewriter_pad);
    if (index == n) s.padding.bottom = orv_gui::px(typewriter_pad);
  });
  if (index < n) item = Div(std::move(item).child(render_block_item(index, cx)));
  else if (std::optional<orv_gui::AnyElement> end = render_end_item(cx)) item = Div(std::move(item).child(std::move(*end)));
  return measured_item(std::move(item), index);
}

// A frame that opens its block on a press that no text took, or on a keyboard click.
Div MarkdownDocument::interactive_frame(Div frame, bool by_index, size_t i, Cx& cx) {
  frame = Div(std::move(frame)
              .track_focus(frame_focus_[i])
              .with_style([&](StyleRefinement& s) {
                s.cursor = orv_gui::CursorStyle::IBeam;
                s.border_widths = theme::borders(1);
                s.border_color = orv_gui::Hsla::transparent();
              })
              .on_mouse_down([self = self_, by_index, i](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
                // A middle press goes on untouched, and so does a left press marked as
                // first_activating: neither opens anything.
                if (e.button == orv_gui::MouseButton::Middle) return;
                if (e.button == orv_gui::MouseButton::Left && e.first_activating) return;
                ec.stop_propagation();
                ec.prevent_default();
                (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) {
                  // The frame knows no character under the pointer, so the caret goes to the
                  // block's end. A press on the drawn text comes through block_press_hook, which
                  // knows the place.
                  if (e.button == orv_gui::MouseButton::Left) return d.open_block(by_index, i, target::Last{}, c);
                  // The room at the end has no block to show a menu for, so the press ends here.
                  if (!by_index) return;
                  const bool focused = d.window_->input().is_focused(d.focus_handle);
                  d.secondary_press_block(true, i, std::nullopt, PressFacts{}, focused, c);
                });
              })
              .on_click([self = self_, by_index, i](const orv_gui::ClickEvent& e, orv_gui::EventContext& ec) {
                // A pointer's click was already answered when the button went down; answering it
                // here too would open the block twice.
                if (!e.keyboard) return;
                ec.stop_propagation();
                (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) { d.open_block(by_index, i, target::Last{}, c); });
              }));
  theme::Hsla hover = theme::Theme::global(cx).colors.palette.hover;
  // Half the theme's strength, so that the hover tint stays faint behind a whole block of text.
  hover.a *= 0.5f;
  frame = theme::apply_hover_background(std::move(frame), hover);
  return theme::apply_focus_ring(std::move(frame), cx);
}

// The item past the last block: a paragraph being added there, or in the visual mode the room
// whose press adds one.
std::optional<orv_gui::AnyElement> MarkdownDocument::render_end_item(Cx& cx) {
  const theme::Theme& t = theme::Theme::global(cx);
  // The added paragraph is drawn here because it has no entry among the blocks until it is written
  // back.
  if (open.kind != OpenBlock::Nothing && open.appended)
    return render_open_frame(block_text_style(document::BlockKind::Paragraph, 0, true, t, look.scale), cx);
  // In the other modes nothing is added by a press, so the trailing item stays empty.
  if (mode != ViewMode::Visual) return std::nullopt;
  Div more = orv_gui::div().id("more").with_style([&](StyleRefinement& s) {
    s.min_height = orv_gui::rem(2);
    s.corner_radii = radius(t);
  });
  // The index is the one past the last block, which is the trailing item's slot among the focus
  // handles; `false` says that it names no block.
  return orv_gui::AnyElement(interactive_frame(std::move(more), false, read->blocks.size(), cx));
}

// Block `index` in its frame: its open text input, or its drawing (its source where it draws none).
orv_gui::AnyElement MarkdownDocument::render_block_item(size_t index, Cx& cx) {
  const theme::Theme& t = theme::Theme::global(cx);
  const document::Block& block = read->blocks[index];
  // Matched by both ends of the byte range, not by index: if a new reading gives the block another
  // range, it is drawn like any other and not replaced by the input.
  const bool open_here = open.kind == OpenBlock::Block && !open.appended && open.start == block.start && open.end == block.end;
  if (open_here) return render_open_frame(block_text_style(block.kind, block.level, block.display.has_value(), t, look.scale), cx);
  const bool visual = mode == ViewMode::Visual;
  std::shared_ptr<const render::PressCallback> hook;
  // Without a hook a press on the drawing places no caret, which keeps the blocks of the split and
  // preview modes read-only.
  if (visual) hook = block_press_hook(index);
  const bool dimmed = look.focus && visual && index != caret_block_index(cx);
  render::OpenCellSlot slot;
  // The cell's range has to lie within the block's: a cell at 140 to 152 belongs to a block at 100
  // to 260. The block is still drawn, with the input in the cell's place.
  const bool cell_here = open.kind == OpenBlock::Cell && block.start <= open.start && open.end <= block.end;
  if (cell_here) {
    // The slot lives in this call and is handed on by address, so the drawing has to be built
    // before the function returns.
    slot.at = render::CellAt{open.cell.table, open.cell.row, open.cell.column};
    slot.element = render_open_cell(cx);
  }
  orv_gui::AnyElement content = block.display ? render_block_drawing(index, hook, cell_here ? &slot : nullptr, cx)
                                              : render_block_source(block, hook, cx);
  Div frame = orv_gui::div().id(orv_gui::ElementId("block", static_cast<int64_t>(index))).with_style([&](StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.padding = pad(0.25f, 0.75f, 0.25f, 0.75f);
    s.corner_radii = radius(t);
    if (dimmed) s.opacity = 0.35f;
  });
  if (visual) frame = interactive_frame(std::move(frame), true, index, cx);
  return std::move(frame).child(std::move(content));
}

// A press on block `index`'s drawing: the left button places the caret there, another asks for
// the block's menu with what lies under the pointer.
std::shared_ptr<const render::PressCallback> MarkdownDocument::block_press_hook(size_t index) const {
  const document::Block& block = read->blocks[index];
  // The hook keeps the reading it was drawn from. A press is then resolved against the text that
  // was on screen, and `index` stays valid for it even if the document has read its text again
  // since.
  return std::make_shared<const render::PressCallback>(
      [self = self_, reading = read, start = block.start, end = block.end, index](
          const render::Press& press, orv_gui::MouseButton button, orv_gui::Window&, orv_gui::App& app) {
        (void)self.update(app, [&](MarkdownDocument& d, Cx& c) {
          if (button == orv_gui::MouseButton::Left) return d.press_block(index, start, end, press, c);
          // Filled only where the press resolves to a character, in the text or in a table cell;
          // anything else leaves it empty, and the menu gets the block alone.
          std::optional<size_t> byte;
          OpenTarget at = press_target(press, reading->source, start, end);
          if (const auto* b = std::get_if<target::Byte>(&at)) byte = b->offset;
          if (const auto* cell = std::get_if<target::Cell>(&at))
            if (const auto* cb = std::get_if<document::CellByte>(&cell->point)) byte = cb->offset;
          const document::Block& pressed = reading->blocks[index];
          // The facts are copied out of the press, with the picture looked up in the block's
          // drawing, or without one for a block that draws nothing.
          PressFacts facts{press.link, pressed_picture(press, pressed.display ? &*pressed.display : nullptr),
                           press.source ? std::optional<std::string>(*press.source) : std::nullopt};
          const bool focused = d.window_->input().is_focused(d.focus_handle);
          d.secondary_press_block(true, index, byte, std::move(facts), focused, c);
        });
      });
}

orv_gui::AnyElement MarkdownDocument::render_block_drawing(size_t index, std::shared_ptr<const render::PressCallback> hook,
                                                           render::OpenCellSlot* open_cell, Cx& cx) {
  const theme::Theme& t = theme::Theme::global(cx);
  const document::Block& block = read->blocks[index];
  const float base = base_size_rem(t, look.scale);
  render::RenderContext rc;
  rc.pictures = pictures_;
  rc.on_link = on_link;
  rc.on_toc = on_toc;
  rc.on_press = std::move(hook);
  // Task boxes answer only in the visual mode. A box is given relative to its block, so a box at
  // 14 in a block starting at 120 toggles the source at 134. The reading goes along because that
  // offset is true only for its text.
  if (mode == ViewMode::Visual)
    rc.on_task = std::make_shared<const render::TaskCallback>(
        [self = self_, reading = read, start = block.start](uint64_t box, orv_gui::App& app) {
          (void)self.update(app, [&](MarkdownDocument& d, Cx& c) { d.toggle_task(reading, start + box, c); });
        });
  rc.open_cell = open_cell;
  rc.base_id = orv_gui::ElementId("render", static_cast<int64_t>(index));
  rc.zoom = look.scale;
  rc.in_table = false;
  rc.size_step = 2;
  const bool may_hold_tables = block.kind == document::BlockKind::Table || block.kind == document::BlockKind::List ||
                               block.kind == document::BlockKind::Quote || block.kind == document::BlockKind::Alert ||
                               block.kind == document::BlockKind::Footnote;
  // Only these kinds can have a table in them; for the rest the view is left unset.
  if (may_hold_tables) rc.view = table_view_window(index, base);
  return orv_gui::div()
      .id(rc.base_id)
      .with_style([&](StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        // This gap and the line height of 1.6 below are also the numbers table_view_window
        // estimates a row with, so they have to change together.
        s.row_gap = orv_gui::rem(0.75f);
        s.text.font_size = orv_gui::rem(base);
        s.text.line_height = orv_gui::LineHeight::times(1.6f);
        s.text.color = theme::to_gui(t.colors.palette.fg);
      })
      .children(render::render_blocks(rc, *block.display, cx));
}

// The stretch of item `index` its tables build rows for, once the list has placed the item:
// half a viewport around the view, so that a scroll shows built rows before its frame.
std::optional<render::ViewWindow> MarkdownDocument::table_view_window(size_t index, float base_rem) {
  auto placed = block_list->item_bounds(index);
  if (!placed) return std::nullopt;
  const orv_gui::Bounds viewport = block_list->viewport_bounds();
  // Half of a view of 600 is 300; a view of 100 would give 50, so there the floor of 80 applies.
  const float margin = std::max(kListMargin, viewport.size.height / 2);
  const float rem_px = window_->rem_size();
  // Kept with the item heights and not made anew each frame, so what the tables record lasts from
  // one frame to the next. measured_item writes the item's top into the same object.
  std::shared_ptr<render::ItemTables>& tables = item_heights->tables[index];
  if (!tables) tables = std::make_shared<render::ItemTables>();
  // The first two values are the view's edges measured from the item's top. For a view of 600 at 0
  // and an item placed at -1000, they are 700 and 1900 with a margin of 300. The fifth is an
  // estimate of a row: at a root of 16 and a base of 1, 16 * 2.35 + 1 = 38.6.
  return render::ViewWindow{viewport.top() - placed->top() - margin,
                            viewport.top() - placed->top() + viewport.size.height + margin,
                            viewport.size.width,
                            rem_px,
                            rem_px * (base_rem * 1.6f + 0.75f) + 1.0f,
                            tables};
}

// A block the reading drew nothing for shows its source in the code font.
orv_gui::AnyElement MarkdownDocument::render_block_source(const document::Block& block,
                                                          std::shared_ptr<const render::PressCallback> hook, Cx& cx) const {
  const theme::Theme& t = theme::Theme::global(cx);
  // A copy of the block's bytes under shared ownership, so the press area can keep using it after
  // this call. Its offsets count from the block's start, as the 0 passed below says.
  auto text = std::make_shared<const std::string>(read->source.substr(block.start, block.end - block.start));
  // Shared by the drawn text and the press area, which is how a press can be matched to a
  // character of this layout.
  auto placement = std::make_shared<render::TextPlacement>();
  Div bare = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.text.font_family = t.code_font;
    s.text.font_size = orv_gui::rem(base_size_rem(t, look.scale));
    s.text.color = theme::to_gui(t.colors.palette.fg_muted);
  });
  bare = Div(std::move(bare).child(render::StyledText(*text, {}).placement(placement)));
  return render::press_area_block_text(std::move(bare), std::move(hook), false, 0, text, false, placement);
}

// The list measures an item by the height its drawing reports; a change is measured again.
orv_gui::AnyElement MarkdownDocument::measured_item(Div item, size_t index) const {
  const size_t n = read->blocks.size();
  // The typewriter centred the caret's block on the height it had then; another height centres again.
  std::optional<uint64_t> centred_on;
  // The typewriter's padding is left out, because centre_typewriter keyed the block on its height
  // without it.
  float pads = (index == 0 ? typewriter_pad : 0.0f) + (index == n ? typewriter_pad : 0.0f);
  if (mode == ViewMode::Visual && look.typewriter && centred && centred->block == index) centred_on = centred->height;
  return primitives::BoundsProbe(
      std::move(item), [heights = item_heights, list = block_list, index, centred_on, pads](orv_gui::Bounds b,
                                                                                         orv_gui::ElementContext& ecx) {
        // Comes before the early returns: scrolling moves an item without changing its height, and
        // its tables still need the new top.
        if (auto it = heights->tables.find(index); it != heights->tables.end()) it->second->item_top = b.top();
        // Nothing is scrolled during layout. The frame asked for here lets centre_typewriter see
        // the new height, find its key changed and centre again.
        if (centred_on && rounded_px(b.size.height - pads) != *centred_on) ecx.window().request_animation_frame();
        auto placed = list->item_bounds(index);
        // The half pixel of tolerance ends the loop of measuring, laying out and reporting once
        // the heights agree.
        if (!placed || std::abs(placed->size.height - b.size.height) <= 0.5f) return;
        // The heights may have been set up for fewer items than this element was built for; such a
        // late report is dropped.
        if (index >= heights->natural.size()) return;
        // Recorded before the list is told, because remeasuring reads the height back from here.
        heights->natural[index] = b.size.height;
        const std::array<size_t, 1> one = {index};
        list->remeasure(one);
        ecx.window().request_animation_frame();
      });
}

orv_gui::AnyElement MarkdownDocument::render_open_cell(orv_gui::App& cx) const {
  const theme::Theme& t = theme::Theme::global(cx);
  return orv_gui::div()
      .id("open-cell")
      .with_style([&](StyleRefinement& s) {
        s.corner_radii = radius(t);
        s.background = theme::to_gui(t.colors.palette.sunken);
        // The input takes the whole width of its cell, so a press beside short text still lands in
        // it.
        s.width = orv_gui::full();
      })
      .on_mouse_down(secondary_press_in_input(self_))
      .child(orv_gui::AnyView(*open.input));
}

// Actions seen in the capture phase reach the document before the open input, those in the bubble
// phase after it. A handler that answers false declines, and the input then gets the action as if
// the document were not there.
orv_gui::Div MarkdownDocument::add_action_handlers(orv_gui::Div root, Cx& cx) {
  namespace md = actions::markdown_document;
  namespace ia = actions::input;
  namespace ea = actions::editor;
  using Run = bool (*)(MarkdownDocument&, Cx&);
  const orv_gui::WeakEntity<MarkdownDocument> self = cx.weak_entity();
  // Each handler answers whether it took the action; one that did not lets it go on.
  auto on = [&]<typename A>(A, orv_gui::Phase phase, Run run) {
    root = Div(std::move(root).on_action<A>(
        [self, run](const A&, orv_gui::EventContext& ec) {
          // Stays false if the update can't run, and the action is then declined as well.
          bool taken = false;
          (void)self.update(*ec.app, [&](MarkdownDocument& d, Cx& c) { taken = run(d, c); });
          if (!taken) ec.decline();
        },
        phase));
  };
  auto undo = [](MarkdownDocument& d, Cx& c) {
    // Typing in the open block has to reach the source first: the history belongs to the source
    // editor, and undoing before that would step over those edits.
    d.write_back(c);
    d.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.undo(ec); });
    d.window_->input().focus(d.focus_handle);
    return true;
  };
  auto redo = [](MarkdownDocument& d, Cx& c) {
    d.write_back(c);
    d.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.redo(ec); });
    d.window_->input().focus(d.focus_handle);
    return true;
  };
  // Takes the action only when paste_picture says so; any other paste goes on to the input or the
  // editor.
  auto picture = [](MarkdownDocument& d, Cx& c) { return d.paste_picture(c); };
  using orv_gui::Phase;
  if (mode == ViewMode::Visual) {
    on(md::Undo{}, Phase::Bubble, undo);
    on(md::Redo{}, Phase::Bubble, redo);
    // Caught before the open input can answer with a history of its own, so that the visual mode
    // has a single one, the source's.
    on(ia::Undo{}, Phase::Capture, undo);
    on(ia::Redo{}, Phase::Capture, redo);
    on(md::Paste{}, Phase::Bubble, [](MarkdownDocument& d, Cx& c) {
      d.paste(c);
      return true;
    });
    on(ia::Paste{}, Phase::Capture, picture);
    // Enter, Up and Down are offered to the document first. Where it has no use for them, as when
    // the caret only moves within the block, false hands the key to the input.
    on(ia::Enter{}, Phase::Capture, [](MarkdownDocument& d, Cx& c) { return d.list_enter_in_block(c); });
    on(ia::Up{}, Phase::Capture, [](MarkdownDocument& d, Cx& c) { return d.leave_block(false, c); });
    on(ia::Down{}, Phase::Capture, [](MarkdownDocument& d, Cx& c) { return d.leave_block(true, c); });
    on(md::Indent{}, Phase::Bubble, [](MarkdownDocument& d, Cx& c) {
      d.indent_or_outdent(true, c);
      return true;
    });
    on(md::Outdent{}, Phase::Bubble, [](MarkdownDocument& d, Cx& c) {
      d.indent_or_outdent(false, c);
      return true;
    });
  } else if (mode == ViewMode::Source) {
    // In the source mode the editor handles its own undo, redo and ordinary pastes; only pictures
    // and the list keys are added around it.
    on(ea::Paste{}, Phase::Capture, picture);
    root = source_list_keys(std::move(root), cx);
  }
  return root;
}

}  // namespace orv_tavu_component::documents::model
