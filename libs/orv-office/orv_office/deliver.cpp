/*
 * Runs the steps that background tasks take on a tab's text, each under the worker lock for its
 * whole length.
 */
#include <orv_office/deliver.hpp>

namespace orv_office {

orv::Error documents_have_no_window() { return orv::Error(orv::ErrorKind::Other, "the documents have no window"); }

orv::Result<SaveCopy> write_save_copy_step(const WorkerLock& lock, TabText& text,
                                           const std::filesystem::path& work_folder, const std::string& format) {
  auto held = lock.hold();
  auto bytes = text.write_save_copy(work_folder, format);
  if (!bytes) return orv::fail(std::move(bytes).error());
  // Still under the same hold as the write, so bytes and fingerprint belong together.
  return SaveCopy{std::move(*bytes), text.snapshot()};
}

std::string take_snapshot_step(const WorkerLock& lock, TabText& text) {
  auto held = lock.hold();
  return text.snapshot();
}

void release_text_step(const WorkerLock& lock, std::shared_ptr<TabText> text) {
  auto held = lock.hold();
  // Reset by hand because a parameter outlives the local `held`, and the text would otherwise go
  // after the lock was released.
  text.reset();
}

}  // namespace orv_office
