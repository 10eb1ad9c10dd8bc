/*
 * Stops the program, reporting the exception that escaped a task's coroutine.
 */
#include <orv_gui/runtime/task.hpp>

#include <fmt/core.h>

namespace orv_gui::detail {

void task_threw(std::exception_ptr e) {
  // Stays as the text when the thrown object is no std::exception.
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  orv::stop(fmt::format("a task ended with an exception: {}", what));
}

}  // namespace orv_gui::detail
