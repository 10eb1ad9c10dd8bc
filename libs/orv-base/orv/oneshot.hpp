// A one-shot answer between threads: one value, sent once from any thread, for one receiver that
// takes it, waits for it in real time, or leaves a wake-up to be called once it is there. The
// task systems above wrap it in their own awaiters.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orv {

namespace detail {
template <typename T>
struct OneshotState {
  std::mutex m;
  std::condition_variable cv;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::function<void()> wake;

  // With the lock held, once the answer is in or the sender went: the wake-up runs after the
  // lock is let go, so it may take the answer at once.
  void finish(std::unique_lock<std::mutex>& lock) {
    std::function<void()> w = std::exchange(wake, {});
    lock.unlock();
    cv.notify_all();
    if (w) w();
  }
};
}  // namespace detail

template <typename T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> st) : st_(std::move(st)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& o) noexcept {
    if (this != &o) {
      release();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  // Going without an answer wakes the receiver all the same; it then finds none.
  ~OneshotSender() { release(); }

  // The one answer; false, with the value dropped, when the receiver is gone.
  bool send(T value) && {
    auto st = std::move(st_);
    std::unique_lock lock(st->m);
    st->sender_gone = true;
    if (st->receiver_gone) return false;
    st->value.emplace(std::move(value));
    st->finish(lock);
    return true;
  }

  bool receiver_gone() const {
    std::lock_guard lock(st_->m);
    return st_->receiver_gone;
  }

 private:
  void release() {
    if (!st_) return;
    std::unique_lock lock(st_->m);
    st_->sender_gone = true;
    st_->finish(lock);
    st_.reset();
  }
  std::shared_ptr<detail::OneshotState<T>> st_;
};

template <typename T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> st) : st_(std::move(st)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;
  // A wake-up left here is never called once the receiver is gone.
  ~OneshotReceiver() {
    if (!st_) return;
    std::lock_guard lock(st_->m);
    st_->receiver_gone = true;
    st_->wake = {};
  }

  // True once the answer is in or the sender went without one.
  bool ready() const {
    std::lock_guard lock(st_->m);
    return st_->value || st_->sender_gone;
  }

  // Leaves `wake` to be called once, on the thread that answers or drops the sender; false, and
  // `wake` dropped, when that already happened. A later call replaces an earlier wake-up.
  bool wake_when_ready(std::function<void()> wake) {
    std::lock_guard lock(st_->m);
    if (st_->value || st_->sender_gone) return false;
    st_->wake = std::move(wake);
    return true;
  }

  // Waits in real time for at most `timeout`; false when it ran out first.
  bool wait_for(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(st_->m);
    return st_->cv.wait_for(lock, timeout, [&] { return st_->value || st_->sender_gone; });
  }

  // The answer, once; nothing when none came (yet, or ever).
  std::optional<T> take() {
    std::lock_guard lock(st_->m);
    return std::exchange(st_->value, std::nullopt);
  }

 private:
  std::shared_ptr<detail::OneshotState<T>> st_;
};

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto st = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(st), OneshotReceiver<T>(st)};
}

}  // namespace orv
