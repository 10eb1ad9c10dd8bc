// The asynchronous form of a print job without the UI framework: `Job<T>`, a lazy coroutine that
// its caller starts with a way to run closures on the caller's own thread, and the one-shot
// channel's awaiter, whose answer, sent from any thread, resumes the awaiting job there.
#pragma once

#include <orv/oneshot.hpp>
#include <orv/stop.hpp>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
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

template <typename T>
class OneshotSender {
 public:
  explicit OneshotSender(orv::OneshotSender<T> inner) : inner_(std::move(inner)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) = delete;

  // The one answer; false, with the value dropped, when the receiver is gone.
  bool send(T value) && { return std::move(inner_).send(std::move(value)); }

 private:
  orv::OneshotSender<T> inner_;
};

template <typename T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(orv::OneshotReceiver<T> inner) : inner_(std::move(inner)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;
  ~OneshotReceiver() {
    if (alive_) alive_->store(false);
  }

  struct Awaiter {
    OneshotReceiver* rx;
    bool await_ready() { return rx->inner_.ready(); }
    // The wake-up runs on the job's thread and does nothing once the receiver (and so the
    // job's frame) is gone.
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> h) {
      return rx->inner_.wake_when_ready([post = h.promise().post, alive = rx->alive_, h] {
        (*post)([alive, h] {
          if (alive->load()) h.resume();
        });
      });
    }
    std::optional<T> await_resume() { return rx->inner_.take(); }
  };
  // Inside a job: the answer, or nothing when the sender went without one.
  Awaiter operator co_await() & { return Awaiter{this}; }

 private:
  orv::OneshotReceiver<T> inner_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto [tx, rx] = orv::oneshot<T>();
  return {OneshotSender<T>(std::move(tx)), OneshotReceiver<T>(std::move(rx))};
}

}  // namespace orv_platform::print
