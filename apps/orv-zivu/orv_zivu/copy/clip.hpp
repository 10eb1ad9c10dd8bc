// Copy as Markdown and paste as plain text: the document's Markdown source to the clipboard and
// the clipboard's text into the document, both as they are. When the keyboard focus is on some
// other field of the window, the field's own copy or paste runs instead.
#pragma once

#include <orv_zivu/features/notice_request.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/window.hpp>

#include <optional>
#include <string_view>

namespace orv_zivu::copy {

inline constexpr std::string_view kClipTarget = "orv_zivu::clip";

using Document = orv_tavu_component::documents::model::MarkdownDocument;

// What the window's copy and paste look at: the active tab's document (none without a live one),
// the focus handle of the view that shows it, and the window's own focus handle.
struct ClipScope {
  std::optional<orv_gui::Entity<Document>> document;
  std::optional<orv_gui::FocusHandle> view_focus;
  std::optional<orv_gui::FocusHandle> own_focus;
};

// Whether a copy or paste belongs to the document rather than to another focused element.
bool focus_in_document(const ClipScope& scope, const orv_gui::Window& window, const orv_gui::App& cx);

// Builds the action registered under `name` and dispatches it to the focused element; an unknown
// name is logged.
void dispatch_action_by_name(std::string_view name, orv_gui::Window& window);

// The listeners' work; each returns the notice to show, if any.
std::optional<features::NoticeRequest> copy_from_view(const ClipScope& scope, orv_gui::Window& window, orv_gui::App& cx);
std::optional<features::NoticeRequest> paste_into_view(const ClipScope& scope, orv_gui::Window& window, orv_gui::App& cx);

}  // namespace orv_zivu::copy
