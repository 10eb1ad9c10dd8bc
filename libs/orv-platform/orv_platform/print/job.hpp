// A print job: one PDF file printed through the desktop's print dialog. Its blocking PDF work runs
// on short-lived detached "orv-print" threads, the dialog on the portal connection's thread; the
// job itself runs on the thread that awaits it and never blocks it.
#pragma once

#include <orv_platform/print/async.hpp>
#include <orv_platform/print/page_setup.hpp>

#include <orv/log.hpp>
#include <orv/result.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orv_platform::print {

// True when the portal took the job, false when the user cancelled; the caller keeps the file.
Job<orv::Result<bool>> print_portal_job(std::string path);

// The displayed size of every page of the PDF at `path`, in page order.
orv::Result<std::vector<Size>> measure_print_pages(const std::string& path);

namespace detail {
// Starts `body` on a new detached thread named "orv-print".
orv::Result<> start_print_thread(std::move_only_function<void()> body);
void log_caller_left();
}  // namespace detail

// Runs one blocking step on its own thread and answers what the step answered.
template <typename R>
Job<orv::Result<R>> run_print_job(std::move_only_function<orv::Result<R>()> step) {
  auto [tx, rx] = oneshot<orv::Result<R>>();
  auto started = detail::start_print_thread([step = std::move(step), tx = std::move(tx)]() mutable {
    std::optional<orv::Result<R>> answer;
    try {
      answer.emplace(step());
    } catch (...) {
      // The sender goes unsent: the job learns that the thread ended without an answer.
      return;
    }
    step = nullptr;  // the step's inputs go before the answer does
    if (!std::move(tx).send(std::move(*answer))) detail::log_caller_left();
  });
  if (!started) co_return orv::fail(std::move(started).error());
  std::optional<orv::Result<R>> answer = co_await rx;
  if (!answer) co_return orv::fail(orv::ErrorKind::Other, "the print thread ended without an answer");
  co_return std::move(*answer);
}

}  // namespace orv_platform::print
