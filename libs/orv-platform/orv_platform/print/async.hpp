// The asynchronous form of a print job without the UI framework: `Job<T>`, a lazy coroutine that
// its caller starts with a way to run closures on the caller's own thread, and a one-shot channel
// whose answer, sent from any thread, resumes the awaiting job there.
#pragma once

#include <orv/stop.hpp>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orv_platform::print {

// Runs a closure on the thread that awaits a job; callable from any thread, never blocking. The
// UI start-up hands in one that posts to the foreground executor.
using Post = std::function<void(std::function<void()>)>;

template <typename T>
class Job {
 public:
  struct promise_type {
    std::optional<T> value;
    std::coroutine_handle<> continuation;  // the job awaiting this one, if any
    std::shared_ptr<const Post> post;
    std::function<void(T)> done;  // the outermost job's answer

    Job get_return_object() { return Job(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Final {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
          promise_type& p = h.promise();
          if (p.continuation) return p.continuation;
          if (p.done) std::exchange(p.done, {})(std::move(*p.value));
          return std::noop_coroutine();
        }
        void await_resume() noexcept {}
      };
      return Final{};
    }
    void return_value(T v) { value.emplace(std::move(v)); }
    void unhandled_exception() { orv::stop("an exception escaped a print job"); }
  };

  Job(Job&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Job& operator=(Job&&) = delete;
  // Dropping a job that has not answered ends it where it waits; nothing of it runs again.
  ~Job() {
    if (h_) h_.destroy();
  }

  // Runs the job on the calling thread up to its first wait; `post` brings every later step back
  // to that thread, and `done` gets the answer there.
  void start(Post post, std::function<void(T)> done) {
    ORV_ASSERT(h_ && !started_, "a print job was started twice");
    started_ = true;
    h_.promise().post = std::make_shared<const Post>(std::move(post));
    h_.promise().done = std::move(done);
    h_.resume();
  }

  struct Awaiter {
    std::coroutine_handle<promise_type> h;
    bool await_ready() { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
      h.promise().continuation = parent;
      h.promise().post = parent.promise().post;
      return h;
    }
    T await_resume() { return std::move(*h.promise().value); }
  };
  Awaiter operator co_await() && { return Awaiter{h_}; }

 private:
  explicit Job(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
  bool started_ = false;
};

namespace detail {
template <typename T>
struct OneshotState {
  std::mutex m;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::coroutine_handle<> waiter;
  std::shared_ptr<const Post> post;

  // With the lock held: hands the waiting job its wake-up, which runs on the job's thread and
  // does nothing once the receiver (and so the job's frame) is gone.
  void wake(std::unique_lock<std::mutex>& lock, const std::shared_ptr<OneshotState>& self) {
    if (!waiter) return;
    auto h = std::exchange(waiter, {});
    auto post_to = std::exchange(post, {});
    lock.unlock();
    (*post_to)([self, h] {
      {
        std::lock_guard guard(self->m);
        if (self->receiver_gone) return;
      }
      h.resume();
    });
  }
};
}  // namespace detail

template <typename T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> st) : st_(std::move(st)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) = delete;
  ~OneshotSender() {
    if (!st_) return;
    std::unique_lock lock(st_->m);
    st_->sender_gone = true;
    st_->wake(lock, st_);
  }

  // The one answer; false, with the value dropped, when the receiver is gone.
  bool send(T value) && {
    auto st = std::move(st_);
    std::unique_lock lock(st->m);
    st->sender_gone = true;
    if (st->receiver_gone) return false;
    st->value.emplace(std::move(value));
    st->wake(lock, st);
    return true;
  }

 private:
  std::shared_ptr<detail::OneshotState<T>> st_;
};

template <typename T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> st) : st_(std::move(st)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;
  ~OneshotReceiver() {
    if (!st_) return;
    std::lock_guard lock(st_->m);
    st_->receiver_gone = true;
    st_->waiter = {};
  }

  struct Awaiter {
    detail::OneshotState<T>* st;
    bool await_ready() {
      std::lock_guard lock(st->m);
      return st->value || st->sender_gone;
    }
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> h) {
      std::lock_guard lock(st->m);
      if (st->value || st->sender_gone) return false;
      st->waiter = h;
      st->post = h.promise().post;
      return true;
    }
    std::optional<T> await_resume() {
      std::lock_guard lock(st->m);
      return std::exchange(st->value, std::nullopt);
    }
  };
  // Inside a job: the answer, or nothing when the sender went without one.
  Awaiter operator co_await() & { return Awaiter{st_.get()}; }

 private:
  std::shared_ptr<detail::OneshotState<T>> st_;
};

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto st = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(st), OneshotReceiver<T>(st)};
}

}  // namespace orv_platform::print
