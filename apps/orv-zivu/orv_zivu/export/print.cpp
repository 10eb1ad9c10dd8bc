#include <orv_zivu/export/print.hpp>

#include <orv_platform/print/job.hpp>

#include <orv_gui/runtime/channel.hpp>

#include <atomic>
#include <functional>
#include <memory>

namespace orv_zivu::exporting {

namespace {
std::atomic<std::uint64_t> prints{0};
}  // namespace

std::uint64_t take_print_number() { return prints.fetch_add(1); }

std::filesystem::path print_file_path(const std::filesystem::path& work_folder, std::uint64_t n) {
  return work_folder / fmt::format("print-{}.pdf", n);
}

orv_gui::Task<orv::Result<bool>> await_print_layer_job(orv_platform::print::Job<orv::Result<bool>> job) {
  // The steps arrive from the print and bus threads; this task runs them one by one.
  auto [steps_in, steps] = orv_gui::channel<std::function<void()>>();
  auto answer = std::make_shared<std::optional<orv::Result<bool>>>();
  orv_platform::print::Post post = [steps_in = std::move(steps_in)](std::function<void()> step) {
    // Refused only once this task is gone, and the job with it.
    (void)steps_in.send(std::move(step));
  };
  job.start(std::move(post), [answer](orv::Result<bool> r) { answer->emplace(std::move(r)); });
  while (!*answer) {
    auto next = steps.recv();
    std::optional<std::function<void()>> step = co_await next;
    // The job holds a sender as long as it waits, so the queue never closes before its answer.
    if (!step) orv::stop("a print job went without an answer");
    (*step)();
  }
  orv::Result<bool> result = std::move(**answer);
  co_return result;
}

orv_office::PrintJob portal_print_job() {
  return [](std::filesystem::path path, orv_gui::AsyncApp) {
    return await_print_layer_job(orv_platform::print::print_portal_job(path.string()));
  };
}

orv::Result<orv_office::PrintCopy> set_out_print_copy(const ExportInput& input) {
  auto notes = ORV_TRY(output::write_export_files(input.format, input.text, input.document_folder, input.request));
  return orv_office::PrintCopy{input.request.destination, report_notices(std::move(notes))};
}

}  // namespace orv_zivu::exporting
