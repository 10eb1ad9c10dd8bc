/*
 * Carries an export from the foreground to the background writer and back. A tab's state is first
 * gathered into an ExportInput holding text, paths and revision, so the writing works from that
 * record and not from the tab. The writer's notes come back with the destination as the result's
 * report, and the remaining functions find a tab by its view and show the failure and cancel
 * notices.
 */
#include <orv_zivu/export/flow.hpp>

namespace orv_zivu::exporting {

ExportInput export_input(ExportFormat format, ExportSource source, const orv_office::OfficeTab& tab,
                         std::filesystem::path destination) {
  ExportInput input;
  input.format = format;
  input.text = std::move(source.text);
  const auto& path = tab.session.path();
  // A tab without a path leaves the folder unset, so relative picture addresses have no base.
  if (path) input.document_folder = path->parent_path();
  input.request.destination = std::move(destination);
  input.request.temporary_base = tab.work_folder;
  input.request.open_document = path;
  input.request.revision = source.revision;
  return input;
}

orv::Result<orv_office::ExportOutput> run_export(const ExportInput& input, orv::Progress* progress) {
  auto notes =
      ORV_TRY(output::write_export_files(input.format, input.text, input.document_folder, input.request, progress));
  return orv_office::ExportOutput{input.request.destination, report_notices(std::move(notes))};
}

const orv_office::OfficeTab* tab_of_view(const orv_office::Office& office, const orv_gui::AnyEntity& view) {
  if (!view) return nullptr;
  // The save panel answers later, when the tab may be gone; null then ends the export quietly. The
  // pointer leads into office.tabs, so use it before the tabs change.
  for (const auto& tab : office.tabs)
    if (tab.view && tab.view.entity_id() == view.entity_id()) return &tab;
  return nullptr;
}

void export_failed_notice(const orv_office::Office& office, std::string_view error, orv_gui::App& cx) {
  orv_office::office_notice(office, orv_office::office_text(cx, "zivu.export.failed", {{"error", error}}),
                            orv_office::NoticeKind::Failure, cx);
}

}  // namespace orv_zivu::exporting

namespace orv_zivu::exporting {

void export_cancelled_notice(const orv_office::Office& office, std::string_view name, orv_gui::App& cx) {
  orv_office::office_notice(office, orv_office::office_text(cx, "zivu.export.cancelled", {{"name", name}}),
                            orv_office::NoticeKind::Info, cx);
}

}  // namespace orv_zivu::exporting
