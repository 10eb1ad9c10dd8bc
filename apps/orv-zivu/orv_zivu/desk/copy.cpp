// Copying the active document's selection in the clipboard's forms, and pasting plain text.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/forms/text/text_input_element.hpp>

namespace orv_zivu::desk {

namespace model = orv_tavu_component::documents::model;

void Desk::copy_as(std::uint8_t kind, Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab || !tab->view) return notice(desk_text(cx, "command.blocked.no_document"), kBlocked, cx);
  const auto& doc = tab_view(*tab).read(cx).document().read(cx);
  std::string text = doc.selected_text(cx);
  if (text.empty()) text = doc.text(cx);
  orv_gui::ClipboardItem item;
  item.text = text;
  if (kind != 2) item.html = text;
  if (auto wrote = orv_tavu_component::forms::text::field_clipboard(cx).write(item); !wrote)
    notice(desk_text(cx, "office.error.engine", {{"error", wrote.error().text()}}), kFailure, cx);
}

void Desk::copy_from_view(Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  orv_gui::ClipboardItem item;
  item.text = tab_view(*tab).read(cx).document().read(cx).selected_text(cx);
  if (auto wrote = orv_tavu_component::forms::text::field_clipboard(cx).write(item); !wrote)
    notice(desk_text(cx, "office.error.engine", {{"error", wrote.error().text()}}), kFailure, cx);
}

void Desk::paste_into_view(orv_gui::Window&, Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  auto view = tab_view(*tab);
  if (view.read(cx).mode() == view::kPreview) return notice(desk_text(cx, "zivu.preview.read_only"), kInfo, cx);
  auto item = orv_tavu_component::forms::text::field_clipboard(cx).read();
  if (!item || !item->text) return notice(desk_text(cx, "zivu.paste.none"), kInfo, cx);
  auto doc = view.read(cx).document();
  doc.update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
    d.insert_text(*item->text, dc);
  });
}

void Desk::copy_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
