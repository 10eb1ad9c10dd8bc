// Exporting and printing the active tab: the export panel drawn from its state, with its format
// choice and its button, and the print command; the flow itself lives in orv_zivu/export.
#include <orv_zivu/desk/dialog_button.hpp>
#include <orv_zivu/export/flow.hpp>
#include <orv_zivu/export/print.hpp>
#include <orv_zivu/menus/selectors.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/feedback/messages.hpp>
#include <orv_tavu_component/motion/progress.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;

namespace {

std::string export_text(const orv_gui::App& cx, std::string_view key) { return *orv_ui::i18n::text(cx, key, {}); }

}  // namespace

// Takes what an export needs from the tab's view: its text and the edit count that goes with it. A
// tab whose view is missing or of another kind gives nothing.
std::optional<exporting::ExportSource> Desk::export_source(const orv_office::OfficeTab& tab, orv_gui::App& cx) {
  auto view = tab.view.downcast<view::ZivuView>();
  if (!view) return std::nullopt;
  const view::ZivuView& v = view->read(cx);
  exporting::ExportSource source;
  {
    // The text is read under the lock, and the inner block ends the lock right after that, so it
    // is not held while the rest of the source is filled in.
    auto guard = v.shared_text()->lock();
    source.text = guard.text();
  }
  source.revision = v.edit_count();
  return source;
}

void Desk::export_progress_strips(std::vector<orv_gui::AnyElement>& out, Cx& cx) {
  auto weak = cx.weak_entity();
  for (const exporting::RunningExport& e : running_exports.list) {
    // An export can be running without being shown; it gets no strip but stays in the list.
    if (!e.shown) continue;
    const std::string id = exporting::progress_element_id(e.id);
    // The callback keeps the export's number and not a reference to its entry, because the list
    // may have changed by the time of the click.
    auto cancel = std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
        [weak, n = e.id](orv_gui::Window&, orv_gui::App& c) {
          (void)weak.update(c, [&](Desk& d, Cx& dc) { exporting::cancel_export(d, n, dc); });
        });
    // An empty fraction means that the share done is not known. The bar is then made without a
    // value; with 0.4, for example, it is made with that value.
    const std::optional<float> fraction = exporting::shown_fraction(e.progress->seen());
    const orv_gui::ElementId bar_id(id + "-bar");
    auto bar = fraction ? kit::motion::progress::ProgressBar(bar_id, *fraction) : kit::motion::progress::ProgressBar(bar_id);
    // As the update banner carries its download: the bar along the strip's lower edge.
    out.push_back(orv_gui::AnyElement(
        orv_gui::div()
            .with_style([](orv_gui::StyleRefinement& s) {
              // The relative position makes this box the frame for the absolutely placed bar
              // below; without it the bar would align to some outer box.
              s.position = orv_gui::Position::Relative;
              s.flex_direction = orv_gui::FlexDirection::Column;
              s.width = orv_gui::full();
            })
            .child(kit::feedback::messages::Banner(orv_gui::ElementId(id), kit::feedback::Tone::Info,
                                                   exporting::progress_line(cx, e))
                       .action(export_text(cx, "office.cancel"), cancel))
            .child(orv_gui::div()
                       .with_style([](orv_gui::StyleRefinement& s) {
                         // Taken out of the column's flow and pinned to three edges, the bar spans
                         // the strip's full width over its lower edge and adds nothing to its
                         // height.
                         s.position = orv_gui::Position::Absolute;
                         s.inset.left = orv_gui::px(0);
                         s.inset.right = orv_gui::px(0);
                         s.inset.bottom = orv_gui::px(0);
                       })
                       .child(std::move(bar)))));
  }
}

void Desk::open_export(Cx& cx) { exporting::open_export_panel(*this, cx); }

void Desk::print_command(Cx& cx) {
  // A print job set on the desk takes precedence; the portal's is used only when none is set.
  exporting::print_tab(*this, print_job ? print_job : exporting::portal_print_job(), cx);
}

void Desk::export_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window&, Cx& cx) {
  if (!export_panel) return;
  auto weak = cx.weak_entity();
  // Dismissing the dialog and pressing its cancel button go through the same function, so there is
  // one way for the panel's state to end.
  auto dismiss = desk_dismiss(weak, [](Desk& d, orv_gui::Window&, Cx& dc) { exporting::dismiss_export_panel(d, dc); });
  kit::buttons::segmented::SegmentedControl formats(orv_gui::ElementId(std::string(menus::kExportFormatSelector)),
                                                   menus::export_format_segments(cx));
  // The chosen segment is set from the panel's format at each draw. A click only passes the value
  // on to the desk, so the selection moves when the panel's state does.
  formats = decltype(formats)(
      std::move(formats)
          .selected(std::string(exporting::format_row(export_panel->format).value))
          .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& c) {
            (void)weak.update(c, [&](Desk& d, Cx& dc) { exporting::on_export_format_choice(d, value, dc); });
          }));
  // Both buttons run their step first and the dialog's close afterwards. For the export button
  // this means that export_folder starts while the panel's state, with the chosen format, is still
  // there.
  out.push_back(orv_gui::AnyElement(
      Dialog(orv_gui::ElementId("zivu-export"), export_text(cx, "zivu.export"), dismiss)
          .child(orv_gui::AnyElement(std::move(formats)))
          .button(desk_button("zivu-export-cancel", export_text(cx, "office.cancel"), ButtonVariant::Ghost, weak,
                              [](Desk& d, orv_gui::Window&, Cx& dc) { exporting::dismiss_export_panel(d, dc); }))
          .button(desk_button("zivu-export-go", export_text(cx, "zivu.export.go"), ButtonVariant::Primary, weak,
                              [](Desk& d, orv_gui::Window&, Cx& dc) { exporting::export_folder(d, dc); }))));
}

}  // namespace orv_zivu::desk
