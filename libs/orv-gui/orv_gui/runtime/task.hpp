// Task<T>: the coroutine type of the foreground executor. A task is lazy until it is spawned or
// awaited; a spawned task starts in a later turn of the foreground queue. Dropping the handle of a
// spawned task cancels it: its frame is destroyed and no continuation of it runs again. A task
// awaiting it learns of it: `co_await t.join()` resumes with "cancelled", a plain `co_await t` ends
// the awaiting task too (its frame goes, releasing what it held, and its own awaiter learns of it
// the same way). Awaiters
// that can complete later (timers, channels, background results) wake their task through a Waker,
// which only resumes the task if it is still suspended at that very await.
#pragma once

#include <orv_gui/runtime/scheduler.hpp>

#include <orv/result.hpp>
#include <orv/stop.hpp>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orv_gui {

template <typename T = void>
class Task;

namespace detail {

class TaskCore;

// Wakes one suspension of one task. fire() runs on the foreground thread; wake() may be called
// from any thread and posts fire() to the task's foreground queue.
struct Waker {
  std::weak_ptr<TaskCore> root;
  uint64_t seq = 0;
  std::coroutine_handle<> handle;
  std::shared_ptr<Scheduler> scheduler;

  void fire() const;
  void wake() &&;
  // The awaited task was cancelled: resume the awaiter with it, or cancel the awaiter's task.
  void wake_cancelled(bool resume) &&;
  void cancel_root() const;
};

// State shared by a task's handle and its frame. For a spawned task it is also the root of the
// chain of frames it awaits inline, and every resumption of that chain goes through resume().
class TaskCore : public std::enable_shared_from_this<TaskCore> {
 public:
  TaskCore() = default;
  TaskCore(const TaskCore&) = delete;
  TaskCore& operator=(const TaskCore&) = delete;
  virtual ~TaskCore() { destroy_frame(); }

  std::coroutine_handle<> frame;
  TaskCore* root = nullptr;          // this for a spawned task, the awaiting chain's root otherwise
  std::shared_ptr<Scheduler> scheduler;  // set on roots
  std::shared_ptr<void> keep_alive;  // the callable whose captures the frame refers to
  std::coroutine_handle<> continuation;  // the awaiting frame of an inline-awaited task
  std::optional<Waker> joiner;       // the task awaiting a spawned task
  bool joiner_takes_cancel = false;  // the joiner awaits through join(): a cancel resumes it
  std::shared_ptr<TaskCore> joined;  // on a root: the spawned task it awaits, kept until it resumes
  orv::SourcePlace where{nullptr, 0};
  uint64_t seq = 0;
  bool started = false;
  bool done = false;
  bool taken = false;
  bool running = false;
  bool cancel_pending = false;
  bool cancelled = false;
  bool detached = false;

  bool is_root() const { return root == this; }

  void destroy_frame() {
    if (frame) std::exchange(frame, {}).destroy();
    keep_alive.reset();
    joined.reset();
  }

  // Resumes a frame of this root's chain; a cancel that arrived meanwhile is honoured after it.
  void resume(std::coroutine_handle<> h) {
    auto keep = shared_from_this();
    running = true;
    h.resume();
    running = false;
    if (cancel_pending) {
      cancel_pending = false;
      destroy_frame();
    }
    if ((done || cancelled) && detached) {
      detached = false;
      scheduler->unkeep(this);
    }
  }

  void cancel() {
    if (done || cancelled) return;
    auto keep = shared_from_this();
    cancelled = true;
    if (running) cancel_pending = true;
    else destroy_frame();
    // Whoever awaits this task would otherwise wait for ever.
    if (joiner) {
      Waker w = std::move(*joiner);
      joiner.reset();
      std::move(w).wake_cancelled(joiner_takes_cancel);
    }
    if (detached && !running) {
      detached = false;
      scheduler->unkeep(this);
    }
  }
};

inline void Waker::fire() const {
  auto r = root.lock();
  if (!r || r->cancelled || r->seq != seq || !r->frame) return;
  ORV_ASSERT(!r->running, "a task was woken while it was running");
  r->resume(handle);
}

inline void Waker::wake() && {
  auto s = std::move(scheduler);
  if (!s) return;
  s->post([w = Waker{std::move(root), seq, handle, nullptr}] { w.fire(); });
}

inline void Waker::cancel_root() const {
  auto r = root.lock();
  if (!r || r->cancelled || r->seq != seq || !r->frame) return;
  r->cancel();
}

inline void Waker::wake_cancelled(bool resume) && {
  auto s = std::move(scheduler);
  if (!s) return;
  s->post([w = Waker{std::move(root), seq, handle, nullptr}, resume] {
    if (resume) w.fire();
    else w.cancel_root();
  });
}

// A waker for the suspension that is about to happen in `h`, whose chain has `root`.
inline Waker make_waker(std::coroutine_handle<> h, TaskCore* root) {
  ORV_ASSERT(root != nullptr && root->scheduler != nullptr, "a task awaited outside an executor");
  ++root->seq;
  return Waker{root->weak_from_this(), root->seq, h, root->scheduler};
}

template <typename P>
TaskCore* root_of(std::coroutine_handle<P> h) {
  return h.promise().core->root;
}

struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    TaskCore* core = h.promise().core;
    core->done = true;
    if (core->continuation) return std::exchange(core->continuation, {});
    if (core->joiner) {
      Waker w = std::move(*core->joiner);
      core->joiner.reset();
      std::move(w).wake();
    }
    return std::noop_coroutine();
  }
  void await_resume() noexcept {}
};

[[noreturn]] void task_threw(std::exception_ptr e);

inline orv::Error task_cancelled() { return orv::Error(orv::ErrorKind::Other, "cancelled"); }

template <typename T>
class TaskState : public TaskCore {
 public:
  std::optional<T> value;
};
template <>
class TaskState<void> : public TaskCore {};

struct PromiseBase {
  TaskCore* core = nullptr;
  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  // Failures are values here; an exception that escapes a task is a broken rule.
  void unhandled_exception() noexcept { task_threw(std::current_exception()); }
};

template <typename T>
struct Promise : PromiseBase {
  Task<T> get_return_object();
  template <typename U>
  void return_value(U&& v) {
    static_cast<TaskState<T>*>(core)->value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object();
  void return_void() noexcept {}
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState<T>> st) : st_(std::move(st)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      drop();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  ~Task() { drop(); }

  // A task that has already finished with `v` (for hooks that have nothing left to wait for).
  template <typename U = T>
    requires(!std::is_void_v<U>)
  static Task ready(U v) {
    auto st = std::make_shared<detail::TaskState<T>>();
    st->value.emplace(std::move(v));
    st->started = st->done = true;
    return Task(std::move(st));
  }
  static Task ready()
    requires std::is_void_v<T>
  {
    auto st = std::make_shared<detail::TaskState<T>>();
    st->started = st->done = true;
    return Task(std::move(st));
  }

  bool valid() const { return st_ != nullptr; }
  bool is_ready() const { return st_ && st_->done; }
  bool is_spawned() const { return st_ && st_->root == st_.get(); }

  // Lets a spawned task run to its end with no handle; nothing cancels it until the app goes.
  void detach() && {
    if (!st_) return;
    ORV_ASSERT(st_->started && (st_->is_root() || st_->done), "only a spawned task can be detached");
    if (!st_->done && !st_->cancelled) {
      st_->detached = true;
      st_->scheduler->keep(st_.get(), st_);
    }
    st_.reset();
  }

  detail::TaskState<T>* state() const { return st_.get(); }

  // Raw pointers only: g++ 12 may destroy a temporary awaiter twice (`co_return co_await ...`);
  // the awaiting root keeps a joined task's state alive instead.
  struct AwaiterBase {
    detail::TaskState<T>* st;
    bool takes_cancel;
    detail::TaskCore* joined_by = nullptr;

    bool await_ready() {
      ORV_ASSERT(!st->taken, "a task was awaited after it finished");
      return st->done;
    }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) {
      if (!st->started) {
        // Inline: the awaited frame joins the awaiting chain and hands control back when done.
        st->started = true;
        st->root = detail::root_of(h);
        st->continuation = h;
        return st->frame;
      }
      detail::TaskCore* root = detail::root_of(h);
      if (st->cancelled) {
        if (takes_cancel) return h;
        root->cancel();  // running: the frame goes as soon as this step returns
        return std::noop_coroutine();
      }
      ORV_ASSERT(!st->joiner, "a task was awaited by two tasks at once");
      st->joiner = detail::make_waker(h, root);
      st->joiner_takes_cancel = takes_cancel;
      root->joined = st->shared_from_this();
      joined_by = root;
      return std::noop_coroutine();
    }
    // Reads the outcome, then lets the joined state go (it may be the last hold on it).
    template <typename R, typename Read>
    R finish(Read read) {
      auto keep = joined_by ? std::exchange(joined_by->joined, {}) : nullptr;
      return read();
    }
  };

  struct Awaiter : AwaiterBase {
    T await_resume() {
      return this->template finish<T>([this]() -> T {
        this->st->taken = true;
        if constexpr (!std::is_void_v<T>) return std::move(*this->st->value);
      });
    }
  };

  // The outcome of a task that may be cancelled while awaited: its value, or "cancelled".
  struct JoinAwaiter : AwaiterBase {
    orv::Result<T> await_resume() {
      return this->template finish<orv::Result<T>>([this]() -> orv::Result<T> {
        if (this->st->cancelled) return orv::fail(detail::task_cancelled());
        this->st->taken = true;
        if constexpr (std::is_void_v<T>) return {};
        else return std::move(*this->st->value);
      });
    }
  };

  Awaiter operator co_await() & {
    ORV_ASSERT(st_ != nullptr, "an empty task was awaited");
    return Awaiter{{st_.get(), false}};
  }
  Awaiter operator co_await() && {
    ORV_ASSERT(st_ != nullptr, "an empty task was awaited");
    return Awaiter{{st_.get(), false}};
  }
  JoinAwaiter join() {
    ORV_ASSERT(st_ != nullptr, "an empty task was awaited");
    return JoinAwaiter{{st_.get(), true}};
  }

 private:
  void drop() {
    if (!st_) return;
    // An inline-awaited frame is torn down with its state; a spawned one is cancelled.
    if (st_->is_root() && !st_->detached) st_->cancel();
    st_.reset();
  }

  std::shared_ptr<detail::TaskState<T>> st_;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() {
  auto st = std::make_shared<TaskState<T>>();
  st->frame = std::coroutine_handle<Promise<T>>::from_promise(*this);
  core = st.get();
  return Task<T>(std::move(st));
}

inline Task<void> Promise<void>::get_return_object() {
  auto st = std::make_shared<TaskState<void>>();
  st->frame = std::coroutine_handle<Promise<void>>::from_promise(*this);
  core = st.get();
  return Task<void>(std::move(st));
}

// Makes `t` the root of its own chain on `s`; its first step runs in a later turn of the queue.
template <typename T>
Task<T> start_root(const std::shared_ptr<Scheduler>& s, Task<T> t, orv::SourcePlace where,
                   std::shared_ptr<void> keep_alive = nullptr) {
  auto* st = t.state();
  ORV_ASSERT(st != nullptr, "an empty task was spawned");
  if (st->started) {
    ORV_ASSERT(st->done, "a task was spawned twice");
    return t;
  }
  st->root = st;
  st->scheduler = s;
  st->started = true;
  st->where = where;
  if (keep_alive) st->keep_alive = std::move(keep_alive);
  s->post([w = make_waker(st->frame, st)] { w.fire(); });
  return t;
}

}  // namespace detail

// Suspends the task and queues its continuation behind the work already on the foreground queue.
struct YieldNow {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::TaskCore* root = detail::root_of(h);
    ORV_ASSERT(root != nullptr && root->scheduler != nullptr, "a task awaited outside an executor");
    ++root->seq;
    root->scheduler->post([w = detail::Waker{root->weak_from_this(), root->seq, h, nullptr}] { w.fire(); });
  }
  void await_resume() const noexcept {}
};
inline YieldNow yield_now() { return {}; }

// Waits on the framework clock; dropping the waiting task removes the timer.
class Timer {
 public:
  Timer(std::shared_ptr<Scheduler> s, Instant deadline) : s_(std::move(s)), deadline_(deadline) {}
  Timer(Timer&& o) noexcept : s_(std::move(o.s_)), deadline_(o.deadline_), key_(std::exchange(o.key_, {})) {}
  Timer& operator=(Timer&&) = delete;
  ~Timer() {
    if (key_ && s_) s_->cancel_timer(*key_);
  }

  Instant deadline() const { return deadline_; }

  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::Waker w = detail::make_waker(h, detail::root_of(h));
    w.scheduler = nullptr;
    key_ = s_->add_timer(deadline_, [w = std::move(w)] { w.fire(); });
  }
  void await_resume() noexcept { key_.reset(); }

 private:
  std::shared_ptr<Scheduler> s_;
  Instant deadline_;
  std::optional<Scheduler::TimerKey> key_;
};

}  // namespace orv_gui
