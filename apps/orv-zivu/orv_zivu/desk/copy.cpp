// Copying the active document's selection in the clipboard's forms, and pasting plain text: the
// desk hands the copy module its active document, its clipboard work and its notices.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/copy/clip.hpp>
#include <orv_zivu/copy/copy_as.hpp>
#include <orv_zivu/copy/report.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <string>
#include <vector>

namespace orv_zivu::desk {

namespace {

// Feature notices go through the desk's one way of showing them.
void show_notice(const Desk& d, const features::NoticeRequest& n, orv_gui::App& cx) { d.show_feature_notice(n, cx); }

void show_report(const Desk& d, const output::HtmlOutput& report, orv_gui::App& cx) {
  auto formula = [&](const output::FormulaNote& f) {
    std::string line = std::to_string(f.line);
    return std::string(*orv_ui::i18n::text(cx, "zivu.export.formula", {{"line", line}, {"error", f.message}}));
  };
  for (const features::NoticeRequest& n : copy::report_notices(report, formula)) show_notice(d, n, cx);
}

copy::ClipScope clip_scope(const Desk& d, const orv_gui::App& cx) {
  copy::ClipScope scope;
  if (const OfficeTab* tab = d.office.current_tab(); tab && tab->view) {
    const view::ZivuView& v = tab_view(*tab).read(cx);
    scope.document = v.document();
    scope.view_focus = v.focus_handle();
  }
  scope.own_focus = d.office.focus;
  return scope;
}

}  // namespace

void Desk::copy_as(std::uint8_t kind, Cx& cx) {
  std::optional<copy::CopySource> source;
  if (const OfficeTab* tab = office.current_tab(); tab && tab->view) {
    const auto& doc = tab_view(*tab).read(cx).document().read(cx);
    source = copy::CopySource{copy::copied_text(doc.text(cx), doc.selected_text(cx)), std::nullopt};
    // Pictures with relative addresses are found beside the document's file.
    if (const auto& path = tab->session.path()) source->folder = path->parent_path();
  }
  copy::copy_as_action(
      *this, &Desk::copy_running, kind, std::move(source), cx,
      [](Desk& d, const features::NoticeRequest& n, Cx& c) { show_notice(d, n, c); },
      [](Desk& d, const output::HtmlOutput& report, Cx& c) { show_report(d, report, c); });
}

void Desk::copy_from_view(Cx& cx) {
  if (!window) return;
  if (auto n = copy::copy_from_view(clip_scope(*this, cx), *window, cx)) show_notice(*this, *n, cx);
}

void Desk::paste_into_view(orv_gui::Window& w, Cx& cx) {
  if (auto n = copy::paste_into_view(clip_scope(*this, cx), w, cx)) show_notice(*this, *n, cx);
}

void Desk::copy_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
