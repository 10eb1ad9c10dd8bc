/*
 * Keeps one progress pointer for each thread, which a scope object sets and the functions below
 * read, so that it need not be passed down through the writers. With none set, stages are ignored
 * and steps go ahead.
 */
#include <orv_zivu/output/progress.hpp>

#include <orv_pdf_engine/client.hpp>

namespace orv_zivu::output {
namespace {

thread_local orv::Progress* current_export_progress = nullptr;

}  // namespace

// The old pointer is saved before it is replaced and restored by the destructor, so nested scopes
// must end in reverse order, on the thread that opened them.
ExportProgressScope::ExportProgressScope(orv::Progress* progress) : outer_(current_export_progress) {
  current_export_progress = progress;
}

ExportProgressScope::~ExportProgressScope() { current_export_progress = outer_; }

orv::Progress* export_progress() { return current_export_progress; }

void begin_export_stage(ExportStage stage) {
  if (current_export_progress) current_export_progress->begin_stage(static_cast<std::uint8_t>(stage));
}

bool export_step() {
  if (!current_export_progress) return true;
  if (current_export_progress->cancelled()) return false;
  current_export_progress->step();
  return true;
}

orv::Result<void> unless_cancelled() {
  if (current_export_progress && current_export_progress->cancelled())
    return orv::fail(orv::ErrorKind::Other, "{}", orv_pdf_engine::kCancelled);
  return {};
}

}  // namespace orv_zivu::output
