// What the office does when printing and export hand their results back to the `Desk`: the
// notices of success and failure, the print job once its PDF copy exists, and the removal of that
// copy afterwards.
#pragma once

#include <orv_office/deliver.hpp>
#include <orv_office/notice.hpp>
#include <orv_office/office.hpp>

#include <orv_gui/runtime/app.hpp>

#include <orv/log.hpp>
#include <orv/result.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace orv_office {

// Shows the notices of an export writer's output report (missing pictures, diagrams that did not
// draw, formulas that did not render); the export layer makes it.
using ReportNotices = std::function<void(const Office&, orv_gui::App&)>;

struct PrintCopy {
  std::filesystem::path path;  // the PDF written for printing
  ReportNotices report;
};

// The desktop's print dialog and printing for a PDF: whether it was printed, or a failure with a
// display text.
using PrintJob = std::function<orv_gui::Task<orv::Result<bool>>(std::filesystem::path, orv_gui::AsyncApp)>;

struct ExportOutput {
  std::filesystem::path path;  // the exported file
  ReportNotices report;
};

// "office.print.failed" with the failure's text, a failure notice.
void print_failed_notice(const Office& office, const orv::Error& error, orv_gui::App& cx);

// Removes the print copy whatever the job answered; a copy that stays is only logged.
void remove_print_copy(const std::filesystem::path& path);

namespace detail {
template <HasOffice D>
orv_gui::Task<void> print_task(PrintCopy copy, orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, PrintJob job) {
  auto running = job(copy.path, cx);
  orv::Result<bool> printed = co_await running;
  remove_print_copy(copy.path);
  if (printed) {
    orv::log_info(kLogTarget, "office: print done, printed {}", *printed);
    co_return;
  }
  orv::Error failure = printed.error();
  auto shown = update_desk_async(desk, cx, [&](D& d, orv_gui::Window&, orv_gui::Context<D>& c) {
    print_failed_notice(d.office, failure, c);
  });
  if (!shown) orv::log_error(kLogTarget, "office: printing failed after its window closed: {}", shown.error().text());
}
}  // namespace detail

// Inside an update of the `Desk`, when the PDF copy for printing is written (or failed): a failure
// shows "office.print.failed"; a copy first shows its report's notices, then the print job runs
// on a detached foreground task.
template <HasOffice D>
void print_copy_ready(D& desk, orv::Result<PrintCopy> result, PrintJob job, orv_gui::Context<D>& cx) {
  const Office& office = desk.office;
  if (!result) {
    print_failed_notice(office, result.error(), cx);
    return;
  }
  if (result->report) result->report(office, cx);
  cx.spawn([copy = std::move(*result), job = std::move(job)](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) {
      return detail::print_task<D>(copy, std::move(self), std::move(a), job);
    })
      .detach();
}

// Inside an update of the `Desk`, when an export ended: "already exists" shows the folder-taken
// notice, any other failure "zivu.export.failed"; success logs and shows "Exported {name}" as a
// success toast with an action that opens the file, then the report's notices.
void export_done(const Office& office, orv::Result<ExportOutput> result, orv_gui::App& cx);

}  // namespace orv_office
