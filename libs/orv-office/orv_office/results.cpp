/*
 * Reports how printing and exports ended, and clears away the copy made for printing. The print
 * task removes that copy before it looks at the job's answer, so a failed print does not keep its
 * file either. An export ends in one failure notice, or in a log line, a toast and its report's
 * notices.
 */
#include <orv_office/results.hpp>

#include <orv_office/files.hpp>

#include <orv_ui/shell/root.hpp>

#include <system_error>

namespace orv_office {

void print_failed_notice(const Office& office, const orv::Error& error, orv_gui::App& cx) {
  std::string text = error.text();
  office_notice(office, office_text(cx, "office.print.failed", {{"error", text}}), NoticeKind::Failure, cx);
}

void remove_print_copy(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // A copy that is already gone sets no error code, so it is not logged.
  if (ec) {
    orv::log_error(kLogTarget, "office: the print copy {} stays: {}",
                   path.string(), orv::Error::from_errno(ec.value()).message());
  }
}

void export_done(const Office& office, orv::Result<ExportOutput> result, orv_gui::App& cx) {
  if (!result) {
    std::string text = result.error().text();
    if (result.error().kind() == orv::ErrorKind::AlreadyExists)
      office_notice(office, office_text(cx, "zivu.export.folder_taken", {{"name", text}}), NoticeKind::Failure, cx);
    else
      office_notice(office, office_text(cx, "zivu.export.failed", {{"error", text}}), NoticeKind::Failure, cx);
    return;
  }
  std::string name = files::file_name_text(result->path);
  SharedString done = office_text(cx, "zivu.export.done", {{"name", name}});
  orv::log_info(kLogTarget, "{}: {}", kAppId, *done);
  // The root is held weakly: once it is gone the toast is skipped, while the log line and the
  // report still run.
  if (auto root = office.root.upgrade()) {
    root->update(cx, [&](orv_ui::shell::Root& r, orv_gui::Context<orv_ui::shell::Root>& rc) {
      orv_ui::shell::show_open_toast(r, done, orv_ui::shell::ToastTone::Success, result->path.string(), rc);
    });
  }
  if (result->report) result->report(office, cx);
}

}  // namespace orv_office
