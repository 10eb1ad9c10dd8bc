// Channels between threads and foreground tasks: an unbounded multi-producer queue that a task
// awaits or drains without waiting, and a one-shot answer that a task or a plain thread awaits.
#pragma once

#include <orv_gui/runtime/task.hpp>

#include <orv/oneshot.hpp>
#include <orv/result.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orv_gui {

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex m;
  std::deque<T> queue;
  size_t senders = 1;
  bool receiver_alive = true;
  std::optional<Waker> waiter;

  void wake_locked(std::unique_lock<std::mutex>& lock) {
    if (!waiter) return;
    Waker w = std::move(*waiter);
    waiter.reset();
    lock.unlock();
    std::move(w).wake();
  }
};
}  // namespace detail

// The send half; copies count as further senders. The channel closes when the last one goes.
template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {}
  Sender(const Sender& o) : st_(o.st_) {
    if (st_) {
      std::lock_guard lock(st_->m);
      ++st_->senders;
    }
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender o) noexcept {
    std::swap(st_, o.st_);
    return *this;
  }
  ~Sender() {
    if (!st_) return;
    std::unique_lock lock(st_->m);
    if (--st_->senders == 0) st_->wake_locked(lock);
  }

  // Fails with "the receiver is gone" once the receiving half was dropped.
  orv::Result<> send(T value) const {
    std::unique_lock lock(st_->m);
    if (!st_->receiver_alive) return orv::fail(orv::ErrorKind::Other, "the receiver is gone");
    st_->queue.push_back(std::move(value));
    st_->wake_locked(lock);
    return {};
  }

  bool is_closed() const {
    std::lock_guard lock(st_->m);
    return !st_->receiver_alive;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> st_;
};

// The receive half, for one foreground task.
template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) = delete;
  ~Receiver() {
    if (!st_) return;
    std::deque<T> dropped;
    std::lock_guard lock(st_->m);
    st_->receiver_alive = false;
    dropped.swap(st_->queue);
    st_->waiter.reset();
  }

  // The next value, or nothing once every sender is gone and the queue is empty.
  struct RecvAwaiter {
    detail::ChannelState<T>* st;
    bool await_ready() {
      std::lock_guard lock(st->m);
      return !st->queue.empty() || st->senders == 0;
    }
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> h) {
      std::lock_guard lock(st->m);
      if (!st->queue.empty() || st->senders == 0) return false;
      st->waiter = detail::make_waker(h, detail::root_of(h));
      return true;
    }
    std::optional<T> await_resume() {
      std::lock_guard lock(st->m);
      if (st->queue.empty()) return std::nullopt;
      T v = std::move(st->queue.front());
      st->queue.pop_front();
      return v;
    }
  };
  RecvAwaiter recv() { return RecvAwaiter{st_.get()}; }

  // Every value already queued, without waiting.
  std::vector<T> drain() {
    std::lock_guard lock(st_->m);
    std::vector<T> out;
    out.reserve(st_->queue.size());
    for (auto& v : st_->queue) out.push_back(std::move(v));
    st_->queue.clear();
    return out;
  }

  std::optional<T> try_recv() {
    std::lock_guard lock(st_->m);
    if (st_->queue.empty()) return std::nullopt;
    T v = std::move(st_->queue.front());
    st_->queue.pop_front();
    return v;
  }

  // True once every sender is gone (values may still be queued).
  bool senders_gone() const {
    std::lock_guard lock(st_->m);
    return st_->senders == 0;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> st_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto st = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(st), Receiver<T>(st)};
}

// The refusal a one-shot receiver meets when its sender went without an answer.
inline orv::Error oneshot_cancelled() { return orv::Error(orv::ErrorKind::Other, "cancelled"); }

template <typename T>
class OneshotSender {
 public:
  explicit OneshotSender(orv::OneshotSender<T> inner) : inner_(std::move(inner)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) noexcept = default;

  // Sends the one answer; fails with "the receiver is gone" when nobody waits for it any more.
  orv::Result<> send(T value) && {
    if (!std::move(inner_).send(std::move(value))) return orv::fail(orv::ErrorKind::Other, "the receiver is gone");
    return {};
  }

  bool receiver_gone() const { return inner_.receiver_gone(); }

 private:
  orv::OneshotSender<T> inner_;
};

template <typename T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(orv::OneshotReceiver<T> inner) : inner_(std::move(inner)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;

  // From a foreground task: the answer, or "cancelled" when the sender went without one.
  struct Awaiter {
    orv::OneshotReceiver<T>* inner;
    bool await_ready() { return inner->ready(); }
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> h) {
      return inner->wake_when_ready([w = detail::make_waker(h, detail::root_of(h))]() mutable { std::move(w).wake(); });
    }
    orv::Result<T> await_resume() { return take(*inner); }
  };
  Awaiter operator co_await() { return Awaiter{&inner_}; }

  // From a plain thread (never the foreground one): waits in real time for at most `timeout`;
  // a time-out fails with kind timed out, a dropped sender with "cancelled".
  orv::Result<T> wait_for(std::chrono::nanoseconds timeout) {
    if (!inner_.wait_for(timeout)) return orv::fail(orv::ErrorKind::TimedOut, "timed out");
    return take(inner_);
  }

 private:
  static orv::Result<T> take(orv::OneshotReceiver<T>& inner) {
    std::optional<T> v = inner.take();
    if (!v) return orv::fail(oneshot_cancelled());
    return std::move(*v);
  }
  orv::OneshotReceiver<T> inner_;
};

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto [tx, rx] = orv::oneshot<T>();
  return {OneshotSender<T>(std::move(tx)), OneshotReceiver<T>(std::move(rx))};
}

}  // namespace orv_gui
