/*
 * Publishes counters through atomics without a lock, while a mutex orders cancelling against
 * setting and clearing the hook.
 */
#include <orv/progress.hpp>

#include <utility>

namespace orv {

void Progress::begin_stage(std::uint8_t stage, std::uint64_t total) {
  total_.store(total, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  // Stored last with release: a reader that sees this stage through seen()'s acquire load also
  // sees its total and reset count, or later values.
  stage_.store(stage, std::memory_order_release);
}

Progress::Seen Progress::seen() const {
  Seen s;
  s.stage = stage_.load(std::memory_order_acquire);
  s.done = done_.load(std::memory_order_relaxed);
  s.total = total_.load(std::memory_order_relaxed);
  return s;
}

void Progress::cancel() {
  std::lock_guard lock(hook_lock_);
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  // Runs under hook_lock_, so a hook calling back into cancel() or the hook setters would
  // deadlock.
  if (hook_) std::exchange(hook_, {})();
}

bool Progress::set_stop_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_lock_);
  if (cancelled_.load(std::memory_order_acquire)) return false;
  hook_ = std::move(hook);
  return true;
}

void Progress::clear_stop_hook() {
  std::lock_guard lock(hook_lock_);
  hook_ = {};
}

}  // namespace orv
