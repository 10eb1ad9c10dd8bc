// The editor's features on the desk: the look, the side pane, the recent list and the find layer.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_files/path_list.hpp>

#include <orv/log.hpp>

namespace orv_zivu::desk {

namespace model = orv_tavu_component::documents::model;

void Desk::find_command(Cx& cx) {
  if (!office.current_tab()) return notify_no_document(cx);
  orv::log_info(kDeskTarget, "zivu: the find layer is not built yet");
}

void Desk::change_look(features::Look next, Cx& cx) {
  look = next;
  if (auto saved = features::save_look(look_path, look); !saved)
    notice(desk_text(cx, "office.error.engine", {{"error", saved.error().text()}}), kFailure, cx);
  const auto document_look = features::document_look(look);
  for (const OfficeTab& t : office.tabs) {
    if (!t.view) continue;
    auto doc = tab_view(t).read(cx).document();
    doc.update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
      d.set_look(document_look, dc);
    });
  }
  cx.notify();
}

void Desk::note_recent(const std::string& path, orv_gui::Window& w, Cx& cx) {
  open_file(path, w, cx);
  auto list = orv_files::recovery::add_to_path_list(recent_path, path);
  if (!list) {
    notice(desk_text(cx, "office.error.engine", {{"error", list.error().text()}}), kFailure, cx);
    return;
  }
  recent.clear();
  for (const auto& p : *list) recent.push_back(p.string());
}

std::optional<orv_gui::AnyView> Desk::features_side(orv_gui::Window&, Cx& cx) {
  if (!side) return std::nullopt;
  std::vector<features::SideEntry> entries;
  for (const OfficeTab& t : office.tabs) entries.push_back({t.id, *t.title, office.current == t.id});
  side->update(cx, [&](features::Side& s, orv_gui::Context<features::Side>& sc) { s.show(std::move(entries), sc); });
  return orv_gui::AnyView(*side);
}

void Desk::find_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
