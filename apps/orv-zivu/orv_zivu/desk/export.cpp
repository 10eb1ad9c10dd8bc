// Exporting and printing the active tab: the export panel with its format choice, and the print
// command.
#include <orv_zivu/desk/dialog_button.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/buttons/segmented.hpp>

#include <orv/log.hpp>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;

void Desk::open_export(Cx& cx) {
  orv_office::guard_export(
      office,
      [&](TabId id) {
        export_target = id;
        export_format = 0;
        cx.notify();
      },
      cx);
}

void Desk::print_command(Cx& cx) {
  if (!office.current_tab()) return notify_no_document(cx);
  orv::log_info(kDeskTarget, "zivu: printing is not built yet");
}

void Desk::export_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window&, Cx& cx) {
  if (export_format == kExportClosed) return;
  static constexpr std::string_view kFormats[] = {"page", "linked", "pdf", "text"};
  auto weak = cx.weak_entity();
  auto dismiss = desk_dismiss(weak, [](Desk& d, orv_gui::Window&, Cx& dc) {
    d.export_format = kExportClosed;
    dc.notify();
  });
  std::vector<kit::buttons::segmented::Segment> segments;
  for (std::string_view f : kFormats)
    segments.push_back({std::string(f), desk_text(cx, std::string("zivu.export.") + std::string(f)), kit::icons::IconName::None});
  kit::buttons::segmented::SegmentedControl formats(orv_gui::ElementId("zivu-export-format"), std::move(segments));
  formats = decltype(formats)(std::move(formats)
                                  .selected(std::string(kFormats[std::min<size_t>(export_format, 3)]))
                                  .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&,
                                                    orv_gui::App& c) {
                                    for (std::uint8_t i = 0; i < 4; ++i) {
                                      if (value != kFormats[i]) continue;
                                      (void)weak.update(c, [&](Desk& d, Cx& dc) {
                                        d.export_format = i;
                                        dc.notify();
                                      });
                                    }
                                  }));
  out.push_back(orv_gui::AnyElement(
      Dialog(orv_gui::ElementId("zivu-export"), desk_text(cx, "zivu.export"), dismiss)
          .child(orv_gui::AnyElement(std::move(formats)))
          .button(desk_button("office-dialog-cancel", desk_text(cx, "office.cancel"), ButtonVariant::Ghost, weak,
                              [](Desk&, orv_gui::Window&, Cx&) {}))
          .button(desk_button("zivu-export-go", desk_text(cx, "zivu.export.go"), ButtonVariant::Primary, weak,
                              [](Desk& d, orv_gui::Window&, Cx& dc) {
                                d.notice(desk_text(dc, "office.error.engine", {{"error", "exporting is not built yet"}}), kFailure,
                                         dc);
                              }))));
}

}  // namespace orv_zivu::desk
