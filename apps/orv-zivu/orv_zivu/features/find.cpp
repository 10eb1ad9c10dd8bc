/*
 * Keeps a find layer's hits in step with the document and acts on them. A refresh searches the
 * whole text and stores byte ranges; stepping and replacing work on those stored ranges, so a
 * refresh has to follow every change of text or query before they are used again. A replacement
 * refreshes by itself, then moves on to the next hit. Each path hands its hits to the source
 * editor for highlighting, and the bar is built from the same layer state.
 */
#include <orv_zivu/features/find.hpp>

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <memory>

namespace orv_zivu::features {

namespace kit = orv_tavu_component;
using kit::documents::document::BlockEdit;
using kit::documents::model::MarkdownDocument;
using kit::forms::text::TextInput;

namespace {

FindField new_field(orv_gui::Window& window, orv_gui::App& cx) {
  return cx.new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) { return TextInput(window, c); });
}

// Selects and scrolls to the current hit in whatever mode the document is in.
void reveal_current(const FindLayer& layer, const FindDocument& doc, orv_gui::App& cx) {
  if (!layer.current) return;
  // Safe to index because a refresh clears `current` once it no longer fits the hits.
  const FoundRange hit = layer.hits[*layer.current];
  doc.update(cx, [&](MarkdownDocument& d, MarkdownDocument::Cx& dc) { d.reveal_range(hit.start, hit.end, dc); });
}

}  // namespace

FindLayer open_find_layer(TabId tab, orv_gui::Window& window, orv_gui::App& cx) {
  FindLayer layer;
  layer.query = new_field(window, cx);
  layer.tab = tab;
  window.input().focus(layer.query.read(cx).focus_handle());
  orv::log_info(kFindTarget, "zivu: find opens on tab {}", tab);
  return layer;
}

void refresh_find(FindLayer& layer, const FindDocument& doc, orv_gui::App& cx) {
  const std::string query = layer.query.read(cx).text();
  const std::string text = doc.read(cx).text(cx);
  auto found = kit::documents::document::find_matches(
      text, query, {layer.options.match_case, layer.options.word, layer.options.regex});
  if (found) {
    layer.hits = std::move(*found);
    layer.error.reset();
  } else {
    // Old ranges must not outlive a failed pattern; with no hits, the call at the end also removes
    // their highlights.
    layer.hits.clear();
    layer.error = found.error().text();
  }
  // Only the index is checked: with 4 hits left, index 3 stays, though it may now mean another
  // place, and index 4 is cleared.
  if (layer.current && *layer.current >= layer.hits.size()) layer.current.reset();
  show_find_hits(doc, layer.hits, layer.current, cx);
}

void find_in_document(FindLayer& layer, const FindDocument& doc, bool forward, orv_gui::App& cx) {
  const std::size_t n = layer.hits.size();
  if (n == 0) return;
  // With 3 hits, forward from 2 gives (2 + 1) % 3 = 0, and back from 0 gives (0 + 3 - 1) % 3 = 2.
  // Adding n before subtracting keeps the unsigned value from wrapping below zero.
  if (layer.current) layer.current = forward ? (*layer.current + 1) % n : (*layer.current + n - 1) % n;
  else layer.current = forward ? 0 : n - 1;
  show_find_hits(doc, layer.hits, layer.current, cx);
  reveal_current(layer, doc, cx);
}

std::optional<NoticeRequest> replace_in_document(FindLayer& layer, const FindDocument& doc, bool all, orv_gui::App& cx) {
  // Without a replacement field the text is empty, so replacing deletes the hit.
  const std::string replacement = layer.replacement ? layer.replacement->read(cx).text() : std::string();
  std::vector<BlockEdit> edits;
  if (all) {
    if (layer.hits.empty()) return std::nullopt;
    // Every range refers to the text before any replacement, so the edits go over together in one
    // call rather than one by one.
    for (const FoundRange& hit : layer.hits) edits.push_back({hit.start, hit.end, replacement});
  } else {
    if (!layer.current) {
      find_in_document(layer, doc, true, cx);
      return std::nullopt;
    }
    const FoundRange hit = layer.hits[*layer.current];
    edits.push_back({hit.start, hit.end, replacement});
  }
  // Taken before `edits` is moved away. A hit at bytes 10 to 13 replaced by 5 bytes gives 15, the
  // first offset behind the new text; this is used only when a single hit is replaced.
  const std::size_t after = edits.front().start + replacement.size();
  const bool done = doc.update(cx, [&](MarkdownDocument& d, MarkdownDocument::Cx& dc) { return d.replace_ranges(std::move(edits), dc); });
  // On a refusal the hits and the current one stay as they were.
  if (!done) return NoticeRequest{NoticeKind::Information, "zivu.preview.read_only", {}};
  refresh_find(layer, doc, cx);
  if (all || layer.hits.empty()) return std::nullopt;
  // The next hit after the replaced text, so a replacement holding the query is not found again.
  layer.current = 0;
  for (std::size_t i = 0; i < layer.hits.size(); ++i) {
    if (layer.hits[i].start >= after) {
      layer.current = i;
      break;
    }
  }
  show_find_hits(doc, layer.hits, layer.current, cx);
  reveal_current(layer, doc, cx);
  return std::nullopt;
}

bool find_holds_keys(const FindLayer& layer, const orv_gui::Window& window, const orv_gui::App& cx) {
  const auto held = window.input().focused();
  // With no focus anywhere the layer still counts as holding the keys.
  if (!held) return true;
  if (*held == layer.query.read(cx).focus_handle()) return true;
  return layer.replacement && *held == layer.replacement->read(cx).focus_handle();
}

void show_replace_row(FindLayer& layer, bool shown, orv_gui::Window& window, orv_gui::App& cx) {
  layer.replace_shown = shown;
  // Hiding leaves the field in place, so its text is there again when the row next shows.
  if (shown && !layer.replacement) layer.replacement = new_field(window, cx);
}

void show_find_hits(const FindDocument& doc, const std::vector<FoundRange>& hits, std::optional<std::size_t> current,
                    orv_gui::App& cx) {
  const kit::theme::Palette& p = kit::theme::Theme::global(cx).colors.palette;
  kit::theme::Hsla now = p.warning;
  // The current hit gets the full warning colour at 45% opacity; the others use the palette's
  // subtle one.
  now.a = 0.45f;
  std::vector<kit::editor::Background> list;
  list.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i)
    list.push_back({hits[i].start, hits[i].end, current && *current == i ? now : p.warning_subtle});
  const auto source = doc.read(cx).source;
  // The list is sent even when empty, which is how old highlights go away.
  source.update(cx, [&](kit::editor::CodeEditor& e, kit::editor::CodeEditor::Cx& ec) { e.set_backgrounds(std::move(list), ec); });
}

orv_gui::AnyElement find_layer_element(const FindLayer& layer, FindBarActions actions, orv_gui::Window& window,
                                       orv_gui::App& cx) {
  // The bar's setters hand the bar itself back, so it is built in one chain rather than assigned
  // to itself.
  std::optional<kit::editor::find::FindWidget> built;
  built.emplace("zivu-find", layer.query, layer.current ? std::optional<std::uint64_t>(*layer.current) : std::nullopt,
                layer.hits.size());
  // `options` refers to the widget inside `built`, so the two optional setters below change that
  // same object before it is moved into `bar`.
  kit::editor::find::FindWidget&& options = std::move(*built).options(layer.options);
  if (layer.error) (void)std::move(options).message(std::make_shared<const std::string>(*layer.error));
  if (layer.replace_shown && layer.replacement) (void)std::move(options).replace_input(*layer.replacement);
  kit::editor::find::FindWidget bar = std::move(options)
                                          .on_options(std::move(actions.options))
                                          .on_step(std::move(actions.step))
                                          .on_replace(std::move(actions.replace))
                                          .on_toggle_replace(std::move(actions.toggle_replace))
                                          .on_close(std::move(actions.close));
  return orv_gui::AnyElement(orv_gui::div()
                                 .id("zivu-find-layer")
                                 .with_style([](orv_gui::StyleRefinement& s) {
                                   s.position = orv_gui::Position::Absolute;
                                   // Only two edges are pinned; the other two stay unset.
                                   s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{
                                       orv_gui::rem(0.5f), orv_gui::rem(1.0f), std::nullopt, std::nullopt};
                                 })
                                 .child(std::move(bar).render(window, cx)));
}

}  // namespace orv_zivu::features
