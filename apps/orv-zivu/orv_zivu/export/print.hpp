// Printing a tab: the tab is set out as a PDF in its work folder with the export writer, and that
// file goes to the office's print job, which by default is the desktop's print dialog.
#pragma once

#include <orv_zivu/export/flow.hpp>

#include <orv_platform/print/async.hpp>

#include <orv_office/results.hpp>

#include <fmt/core.h>

#include <cstdint>
#include <filesystem>

namespace orv_zivu::exporting {

// The next value of the process's print counter, from 0.
std::uint64_t take_print_number();
// "print-{n}.pdf" in the work folder.
std::filesystem::path print_file_path(const std::filesystem::path& work_folder, std::uint64_t n);

// Runs a job of the print layer on the awaiting foreground task: each of its steps is handed to
// the task, which runs it there. Dropping the task ends the job where it waits.
orv_gui::Task<orv::Result<bool>> await_print_layer_job(orv_platform::print::Job<orv::Result<bool>> job);

// The office's print job through the desktop's print portal.
orv_office::PrintJob portal_print_job();

// The background half: the PDF for printing, with the report of what it left out.
orv::Result<orv_office::PrintCopy> set_out_print_copy(const ExportInput& input);

namespace detail {
template <ExportsDocuments D>
orv_gui::Task<void> print_task(ExportInput input, orv_office::PrintJob job, orv_gui::WeakEntity<D> desk,
                               orv_gui::AsyncApp cx) {
  auto writing = cx.background_spawn([input = std::move(input)] { return set_out_print_copy(input); });
  orv::Result<orv_office::PrintCopy> result = co_await writing;
  (void)cx.update_entity(desk, [&](D& d, orv_gui::Context<D>& c) {
    orv_office::print_copy_ready(d, std::move(result), std::move(job), c);
  });
}
}  // namespace detail

// office::Print: sets the current tab out as "print-{n}.pdf" and hands it to `job`.
template <ExportsDocuments D>
void print_tab(D& desk, orv_office::PrintJob job, orv_gui::Context<D>& cx) {
  auto id = orv_office::guard_document(desk.office, cx);
  if (!id) return;
  const orv_office::OfficeTab* tab = desk.office.find_tab(*id);
  if (!tab) return;
  std::optional<ExportSource> source = desk.export_source(*tab, cx);
  if (!source) return;
  const std::filesystem::path file = print_file_path(tab->work_folder, take_print_number());
  orv::log_info(kExportTarget, "zivu: prints tab {}", tab->view.entity_id());
  ExportInput input = export_input(ExportFormat::Pdf, std::move(*source), *tab, file);
  cx.spawn([input = std::move(input), job = std::move(job)](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) mutable {
      return detail::print_task<D>(std::move(input), std::move(job), std::move(self), std::move(a));
    })
      .detach();
}

}  // namespace orv_zivu::exporting
