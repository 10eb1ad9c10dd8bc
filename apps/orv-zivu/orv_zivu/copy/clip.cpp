/*
 * Routes copy and paste by keyboard focus. When the focus lies outside the document, the matching
 * orv_input action is dispatched; otherwise text moves between the document entity and the field
 * clipboard. Both directions share one focus test and hand back a notice request, with nullopt
 * meaning there is nothing to show.
 */
#include <orv_zivu/copy/clip.hpp>

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv/log.hpp>

#include <string>

namespace orv_zivu::copy {

namespace {

features::NoticeRequest no_document() {
  return {features::NoticeKind::Warning, "command.blocked.no_document", {}};
}

features::NoticeRequest information(std::string key) { return {features::NoticeKind::Information, std::move(key), {}}; }

}  // namespace

bool focus_in_document(const ClipScope& scope, const orv_gui::Window& window, const orv_gui::App& cx) {
  const orv_gui::WindowInput& input = window.input();
  // With nothing focused, the copy or paste falls to the document.
  if (!input.focused()) return true;
  // The document's view and everything in it edit the text: the source editor, the visual
  // surface and its open block's field.
  if (scope.view_focus && input.contains_focused(*scope.view_focus)) return true;
  if (scope.document) {
    const Document& d = scope.document->read(cx);
    if (input.contains_focused(d.source.read(cx).focus_handle()) || input.contains_focused(d.focus_handle)) return true;
  }
  // The window's own handle must hold the focus itself; a containment test would also accept other
  // fields nested under it.
  return scope.own_focus && input.is_focused(*scope.own_focus);
}

void dispatch_action_by_name(std::string_view name, orv_gui::Window& window) {
  if (auto sent = window.dispatch_action(name); !sent) orv::log_error(kClipTarget, "zivu: no action {}: {}", name, sent.error().text());
}

std::optional<features::NoticeRequest> copy_from_view(const ClipScope& scope, orv_gui::Window& window, orv_gui::App& cx) {
  if (!focus_in_document(scope, window, cx)) {
    dispatch_action_by_name("orv_input::Copy", window);
    return std::nullopt;
  }
  // The focus test can pass without a document, for example when nothing is focused, so this is
  // checked separately.
  if (!scope.document) return no_document();
  const Document& d = scope.document->read(cx);
  std::string text = d.selected_text(cx);
  // Nothing selected means the whole document is copied.
  if (text.empty()) text = d.text(cx);
  orv::log_info(kClipTarget, "zivu: {} bytes copied as Markdown", text.size());
  orv_gui::ClipboardItem item;
  item.text = std::move(text);
  if (auto wrote = orv_tavu_component::forms::text::field_clipboard(cx).write(item); !wrote)
    return features::NoticeRequest{features::NoticeKind::Error, "zivu.copy.failed", {{"error", wrote.error().text()}}};
  return std::nullopt;
}

std::optional<features::NoticeRequest> paste_into_view(const ClipScope& scope, orv_gui::Window& window, orv_gui::App& cx) {
  if (!focus_in_document(scope, window, cx)) {
    dispatch_action_by_name("orv_input::Paste", window);
    return std::nullopt;
  }
  if (!scope.document) return no_document();
  auto item = orv_tavu_component::forms::text::field_clipboard(cx).read();
  // A failed read and an item without text give the same notice.
  if (!item || !item->text) return information("zivu.paste.none");
  bool took = false;
  // The flag carries the insertion's answer out of the update; false is shown as the read-only
  // notice.
  scope.document->update(cx, [&](Document& d, Document::Cx& dc) { took = d.insert_text(*item->text, dc); });
  if (!took) return information("zivu.preview.read_only");
  return std::nullopt;
}

}  // namespace orv_zivu::copy
