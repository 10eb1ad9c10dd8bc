// The worker lock of a window: every background step on a document's files or engine holds it, so
// the steps of all tabs run one at a time. Foreground code never takes it, but for the window's
// start-up reads, which come before any step.
#pragma once

#include <memory>
#include <mutex>

namespace orv_office {

struct WorkerLockState {
  std::mutex mutex;
  bool broken = false;
};

class WorkerLock {
 public:
  WorkerLock();

  // Held for the whole step. A holder that leaves by an exception breaks the lock, so that no
  // later step goes on over files that may be half written.
  class Guard {
   public:
    explicit Guard(const WorkerLock& lock);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    std::shared_ptr<WorkerLockState> state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Blocks until the lock is free; a broken lock stops the program with "the worker lock".
  Guard hold() const { return Guard(*this); }

  // Clones share one lock.
  bool same_as(const WorkerLock& o) const { return state_ == o.state_; }

 private:
  std::shared_ptr<WorkerLockState> state_;
};

}  // namespace orv_office
