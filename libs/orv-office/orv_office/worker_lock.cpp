/*
 * Implements a mutex shared by all copies of a lock, with a lasting mark for a failed step.
 */
#include <orv_office/worker_lock.hpp>

#include <orv/stop.hpp>

#include <exception>

namespace orv_office {

WorkerLock::WorkerLock() : state_(std::make_shared<WorkerLockState>()) {}

// state_ is declared before lock_, so the mutex outlives the unlocking.
WorkerLock::Guard::Guard(const WorkerLock& lock)
    : state_(lock.state_), lock_(state_->mutex), exceptions_(std::uncaught_exceptions()) {
  if (state_->broken) orv::stop("the worker lock");
}

WorkerLock::Guard::~Guard() {
  // Comparing counts lets a guard created during another unwinding end normally: 1 at the start
  // and 1 at the end breaks nothing, 0 then 1 does. The mutex is still held here.
  if (std::uncaught_exceptions() > exceptions_) state_->broken = true;
}

}  // namespace orv_office
