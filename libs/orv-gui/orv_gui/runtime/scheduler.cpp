#include <orv_gui/runtime/scheduler.hpp>

#include <orv_gui/runtime/pool_limit.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv_gui {

namespace {
// The cap of limit_pool_threads; none while zero.
std::atomic<size_t> g_pool_cap{0};

size_t pool_size() {
  unsigned n = std::thread::hardware_concurrency();
  const size_t size = std::clamp<size_t>(n == 0 ? 2 : n, 2, 8);
  const size_t cap = g_pool_cap.load(std::memory_order_relaxed);
  return cap == 0 ? size : std::min(size, cap);
}

// A pool thread yields to the window's thread on a busy machine: block reading, layout,
// highlighting and saves wait behind the keys, never the other way round. Best effort: a
// system that refuses leaves the thread as it was.
void lower_pool_thread() {
  (void)pthread_setname_np(pthread_self(), "orv-pool");
  sched_param none{};
  (void)sched_setscheduler(0, SCHED_BATCH, &none);
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, tid);
  if (errno == 0) (void)setpriority(PRIO_PROCESS, tid, std::min(19, now + kPoolNice));
}
}  // namespace

Scheduler::Scheduler(Clock clock) : clock_(std::move(clock)) {}

Scheduler::~Scheduler() { close(); }

void Scheduler::post(Runnable r) {
  std::function<void()> hook;
  {
    std::lock_guard lock(fg_mutex_);
    if (closed_) return;
    fg_queue_.push_back(std::move(r));
    hook = wake_hook_;
  }
  fg_cv_.notify_one();
  if (hook) hook();
}

void Scheduler::set_wake_hook(std::function<void()> hook) {
  std::lock_guard lock(fg_mutex_);
  wake_hook_ = std::move(hook);
}

size_t Scheduler::run_queued() {
  // The batch is a member so that its blocks are reused from turn to turn.
  std::deque<Runnable> batch = std::move(spare_);
  {
    std::lock_guard lock(fg_mutex_);
    batch.swap(fg_queue_);
  }
  size_t n = batch.size();
  for (auto& r : batch) r();
  batch.clear();
  spare_ = std::move(batch);
  return n;
}

size_t Scheduler::queued() const {
  std::lock_guard lock(fg_mutex_);
  return fg_queue_.size();
}

void Scheduler::wait_for_post(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(fg_mutex_);
  fg_cv_.wait_until(lock, until, [&] { return !fg_queue_.empty() || closed_; });
}

Scheduler::TimerKey Scheduler::add_timer(Instant deadline, Runnable fire) {
  TimerKey key{deadline, timer_seq_++};
  timers_.emplace(key, std::move(fire));
  return key;
}

void Scheduler::cancel_timer(const TimerKey& key) { timers_.erase(key); }

std::optional<Instant> Scheduler::next_deadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

bool Scheduler::fire_next_due() {
  if (timers_.empty() || timers_.begin()->first.first > now()) return false;
  auto node = timers_.extract(timers_.begin());
  node.mapped()();
  return true;
}

void Scheduler::spawn_background(Runnable job, std::string where) {
  {
    std::lock_guard lock(bg_mutex_);
    uint64_t id = bg_seq_++;
    bg_sites_.emplace(id, std::move(where));
    bg_queue_.push_back(Job{id, std::move(job)});
    if (!deterministic_) grow_pool_locked();
  }
  bg_cv_.notify_one();
}

// A thread is started only for a job no waiting or starting thread will take, up to the pool's
// size: a start that queues a few jobs does not wait for eight thread starts.
void Scheduler::grow_pool_locked() {
  if (pool_.size() >= pool_size() || idle_ + starting_ >= bg_queue_.size()) return;
  ++starting_;
  pool_.emplace_back([this](std::stop_token st) { pool_main(st); });
}

void Scheduler::set_deterministic_background(bool on) {
  {
    std::lock_guard lock(bg_mutex_);
    deterministic_ = on;
    if (!on)
      while (pool_.size() < pool_size() && idle_ + starting_ < bg_queue_.size()) grow_pool_locked();
  }
  bg_cv_.notify_all();
}

void limit_pool_threads(Scheduler& s, std::optional<size_t> threads) {
  g_pool_cap.store(threads ? std::max<size_t>(*threads, 1) : 0, std::memory_order_relaxed);
  // Setting the mode it is in starts the threads the queued jobs wait for (none when stepped).
  if (!threads) s.set_deterministic_background(s.deterministic_background());
}

bool Scheduler::deterministic_background() const {
  std::lock_guard lock(bg_mutex_);
  return deterministic_;
}

bool Scheduler::step_background() {
  Job job;
  {
    std::lock_guard lock(bg_mutex_);
    if (bg_queue_.empty()) return false;
    job = std::move(bg_queue_.front());
    bg_queue_.pop_front();
  }
  job.run();
  finish_job(job.id);
  return true;
}

size_t Scheduler::background_in_flight() const {
  std::lock_guard lock(bg_mutex_);
  return bg_sites_.size();
}

std::vector<std::string> Scheduler::background_sites() const {
  std::lock_guard lock(bg_mutex_);
  std::vector<std::string> out;
  for (auto& [id, where] : bg_sites_) out.push_back(where);
  return out;
}

void Scheduler::finish_job(uint64_t id) {
  std::lock_guard lock(bg_mutex_);
  bg_sites_.erase(id);
}

void Scheduler::pool_main(std::stop_token st) {
  lower_pool_thread();
  bool started = false;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(bg_mutex_);
      if (!std::exchange(started, true)) --starting_;
      ++idle_;
      // Deterministic mode leaves the queue to the test thread.
      bg_cv_.wait(lock, st, [&] { return !bg_queue_.empty() && !deterministic_; });
      --idle_;
      if (st.stop_requested()) return;
      job = std::move(bg_queue_.front());
      bg_queue_.pop_front();
    }
    job.run();
    finish_job(job.id);
  }
}

void Scheduler::drop_kept() {
  // Cancelling a task may end others; take the map out first so that unkeep finds nothing.
  while (!kept_.empty()) {
    auto kept = std::move(kept_);
    kept_.clear();
    kept.clear();
  }
}

void Scheduler::close() {
  drop_kept();
  std::deque<Runnable> dropped;
  {
    std::lock_guard lock(fg_mutex_);
    closed_ = true;
    dropped.swap(fg_queue_);
    wake_hook_ = nullptr;
  }
  fg_cv_.notify_all();
  dropped.clear();
  timers_.clear();
  std::vector<std::jthread> pool;
  {
    std::lock_guard lock(bg_mutex_);
    pool.swap(pool_);
  }
  for (auto& t : pool) t.request_stop();
  bg_cv_.notify_all();
  pool.clear();  // joins; a job still running finishes first
  std::deque<Job> jobs;
  {
    std::lock_guard lock(bg_mutex_);
    jobs.swap(bg_queue_);
    bg_sites_.clear();
  }
}

}  // namespace orv_gui
