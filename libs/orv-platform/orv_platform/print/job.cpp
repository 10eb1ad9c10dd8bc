/*
 * Prints a PDF as one coroutine that awaits each slow step in turn: measure the pages, open the
 * portal, show the dialog, build the sheets, hand over the file. The first failing step ends the
 * job with its error. Measuring comes first because the dialog is prepared with a sheet size taken
 * from the pages.
 */
#include <orv_platform/print/job.hpp>

#include <orv_platform/print/portal.hpp>
#include <orv_platform/print/sheets.hpp>

#include <fmt/core.h>

#include <pthread.h>

#include <system_error>
#include <thread>

namespace orv_platform::print {

namespace {
constexpr const char* kJobLog = "orv_platform::print::linux";
}  // namespace

namespace detail {

orv::Result<> start_print_thread(std::move_only_function<void()> body) {
  try {
    std::thread thread([body = std::move(body)]() mutable {
      pthread_setname_np(pthread_self(), "orv-print");
      body();
    });
    // Nobody joins the thread; its body has to report back by itself, as run_print_job does
    // through a channel.
    thread.detach();
  } catch (const std::system_error& e) {
    // A thread that cannot be created is reported by an exception, turned here into an ordinary
    // error.
    return orv::fail_errno(e.code().value());
  }
  return {};
}

void log_caller_left() { orv::log_warn("orv_platform::print", "print: the job ended after its caller left"); }

}  // namespace detail

orv::Result<std::vector<Size>> measure_print_pages(const std::string& path) { return displayed_page_sizes(path); }

Job<orv::Result<bool>> print_portal_job(std::string path) {
  // The step owns a copy of the path, since its detached thread can outlive a job that is dropped
  // while waiting.
  auto measuring = run_print_job<std::vector<Size>>([copy = path] { return measure_print_pages(copy); });
  orv::Result<std::vector<Size>> pages = co_await std::move(measuring);
  if (!pages) co_return orv::fail(std::move(pages).error());
  std::optional<Size> sheet = choose_sheet_size(*pages);
  if (!sheet) co_return orv::fail(orv::ErrorKind::InvalidData, "{} has no pages", path);
  orv::log_info(kJobLog, "print: paper {}x{} points", sheet->width, sheet->height);

  auto opening = open_portal_connection();
  orv::Result<PortalLink> link = co_await std::move(opening);
  if (!link) co_return orv::fail(std::move(link).error());
  auto preparing = portal_prepare_print(*link, sheet->width, sheet->height);
  orv::Result<std::optional<Prepared>> prepared = co_await std::move(preparing);
  if (!prepared) co_return orv::fail(std::move(prepared).error());
  // No prepared print means the user cancelled, which is an answer of false and not an error.
  if (!*prepared) {
    orv::log_info(kJobLog, "print: the dialog was cancelled");
    co_return false;
  }
  const PrintPlan& plan = (*prepared)->plan;
  orv::log_info(kJobLog, "print: {} copies, {}%, {} up", plan.copies, plan.scale * 100, plan.number_up);

  // Only the plan is moved out, after its values were logged; the token stays for the portal call
  // below.
  auto building = run_print_job<std::string>([copy = path, plan = std::move((*prepared)->plan)] { return build_print_sheets(copy, plan); });
  orv::Result<std::string> sheets = co_await std::move(building);
  if (!sheets) co_return orv::fail(std::move(sheets).error());
  orv::Result<PrintFile> file = write_print_file(*sheets);
  if (!file) co_return orv::fail(std::move(file).error());
  // The sheets are in the file now, so their memory is given back before the wait for the portal.
  sheets->clear();
  sheets->shrink_to_fit();
  auto printing = portal_print(*link, (*prepared)->token, file->fd());
  orv::Result<bool> printed = co_await std::move(printing);
  if (!printed) co_return orv::fail(std::move(printed).error());
  orv::log_info(kJobLog, "print: the portal took the job, printed {}", *printed);
  co_return *printed;
}

}  // namespace orv_platform::print
