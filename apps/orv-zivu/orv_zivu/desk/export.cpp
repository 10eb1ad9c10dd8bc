// Exporting and printing the active tab: the export panel drawn from its state, with its format
// choice and its button, and the print command; the flow itself lives in orv_zivu/export.
#include <orv_zivu/desk/dialog_button.hpp>
#include <orv_zivu/export/flow.hpp>
#include <orv_zivu/export/print.hpp>
#include <orv_zivu/menus/selectors.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/buttons/segmented.hpp>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;

namespace {

std::string export_text(const orv_gui::App& cx, std::string_view key) { return *orv_ui::i18n::text(cx, key, {}); }

}  // namespace

std::optional<exporting::ExportSource> Desk::export_source(const orv_office::OfficeTab& tab, orv_gui::App& cx) {
  auto view = tab.view.downcast<view::ZivuView>();
  if (!view) return std::nullopt;
  const view::ZivuView& v = view->read(cx);
  exporting::ExportSource source;
  {
    auto guard = v.shared_text()->lock();
    source.text = guard.text();
  }
  source.revision = v.edit_count();
  return source;
}

void Desk::open_export(Cx& cx) { exporting::open_export_panel(*this, cx); }

void Desk::print_command(Cx& cx) {
  exporting::print_tab(*this, print_job ? print_job : exporting::portal_print_job(), cx);
}

void Desk::export_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window&, Cx& cx) {
  if (!export_panel) return;
  auto weak = cx.weak_entity();
  auto dismiss = desk_dismiss(weak, [](Desk& d, orv_gui::Window&, Cx& dc) { exporting::dismiss_export_panel(d, dc); });
  kit::buttons::segmented::SegmentedControl formats(orv_gui::ElementId(std::string(menus::kExportFormatSelector)),
                                                   menus::export_format_segments(cx));
  formats = decltype(formats)(
      std::move(formats)
          .selected(std::string(exporting::format_row(export_panel->format).value))
          .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& c) {
            (void)weak.update(c, [&](Desk& d, Cx& dc) { exporting::on_export_format_choice(d, value, dc); });
          }));
  out.push_back(orv_gui::AnyElement(
      Dialog(orv_gui::ElementId("zivu-export"), export_text(cx, "zivu.export"), dismiss)
          .child(orv_gui::AnyElement(std::move(formats)))
          .button(desk_button("zivu-export-cancel", export_text(cx, "office.cancel"), ButtonVariant::Ghost, weak,
                              [](Desk& d, orv_gui::Window&, Cx& dc) { exporting::dismiss_export_panel(d, dc); }))
          .button(desk_button("zivu-export-go", export_text(cx, "zivu.export.go"), ButtonVariant::Primary, weak,
                              [](Desk& d, orv_gui::Window&, Cx& dc) { exporting::export_folder(d, dc); }))));
}

}  // namespace orv_zivu::desk
