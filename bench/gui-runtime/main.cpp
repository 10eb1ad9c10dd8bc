// bench-gui-runtime: one million entity updates with a subscriber, and one million foreground
// task hops, each against a plain std::function queue doing the same calls in the same run.
#include <orv_gui/runtime.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
// Also the divisor in best_ns_per_op, so every timed callable has to perform exactly this many
// operations or its per-operation figure is off.
constexpr int kCount = 1'000'000;
constexpr int kRounds = 5;

// Keeps the fastest of kRounds runs, which drops rounds slowed by other load. Whatever the
// callable sets up and tears down is inside the timed span, spread over kCount operations.
template <typename F>
double best_ns_per_op(F&& run) {
  double best = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    auto start = Clock::now();
    run();
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCount;
    best = std::min(best, ns);
  }
  return best;
}

struct Bumped {
  int n;
};
struct Counter : orv_gui::EventEmitter<Bumped> {
  int n = 0;
};

// The baseline queue: what a hand-written event loop would do with the same calls.
struct PlainQueue {
  std::deque<std::function<void()>> q;
  void run() {
    while (!q.empty()) {
      // Moved out and popped before the call, so the closure outlives its slot while it runs and
      // may push more work, which this same loop then picks up.
      auto f = std::move(q.front());
      q.pop_front();
      f();
    }
  }
};

double plain_updates() {
  return best_ns_per_op([] {
    PlainQueue queue;
    Counter c;
    long sum = 0;
    std::function<void(const Bumped&)> subscriber = [&](const Bumped& b) { sum += b.n; };
    for (int i = 0; i < kCount; ++i) {
      queue.q.push_back([&] {
        ++c.n;
        Bumped ev{c.n};
        // The event is captured by value because the closure that made it has returned by the time
        // this one runs.
        queue.q.push_back([&, ev] { subscriber(ev); });
      });
      queue.run();
    }
    if (sum == 0) fmt::print("");
  });
}

double entity_updates() {
  return best_ns_per_op([] {
    orv_gui::TestAppContext t;
    orv_gui::App& cx = t;
    auto counter = cx.new_entity<Counter>([](orv_gui::Context<Counter>&) { return Counter{}; });
    long sum = 0;
    auto sub = cx.subscribe<Bumped>(counter, [&](orv_gui::Entity<Counter>, const Bumped& b, orv_gui::App&) { sum += b.n; });
    for (int i = 0; i < kCount; ++i) {
      counter.update(cx, [](Counter& c, orv_gui::Context<Counter>& ccx) {
        ++c.n;
        ccx.emit(Bumped{c.n});
      });
    }
    // The events carry 1 to kCount, so the sum must be 500,000,500,000; a lost or repeated one
    // shows here. The cast comes first because the product overflows int.
    if (sum != static_cast<long>(kCount) * (kCount + 1) / 2) fmt::print("wrong sum {}\n", sum);
  });
}

double plain_hops() {
  return best_ns_per_op([] {
    PlainQueue queue;
    int left = kCount;
    std::function<void()> step = [&] {
      // With a count of 3, left goes 2, 1, 0 and the last call queues nothing, giving three runs
      // in all.
      if (--left > 0) queue.q.push_back(step);
    };
    queue.q.push_back(step);
    queue.run();
  });
}

double task_hops() {
  return best_ns_per_op([] {
    orv_gui::TestAppContext t;
    int hops = 0;
    auto task = t.app().spawn([&](orv_gui::AsyncApp) -> orv_gui::Task<void> {
      for (int i = 0; i < kCount; ++i) {
        co_await orv_gui::yield_now();
        ++hops;
      }
    });
    // The hops happen in here, so the count is only meaningful afterwards.
    t.drain_until_idle();
    if (hops != kCount) fmt::print("wrong hop count {}\n", hops);
  });
}

}  // namespace

int main() {
  double pu = plain_updates();
  double eu = entity_updates();
  double ph = plain_hops();
  double th = task_hops();
  fmt::print("entity updates with a subscriber: {:.1f} ns each, std::function queue {:.1f} ns, ratio {:.2f}\n", eu, pu,
             eu / pu);
  fmt::print("foreground task hops: {:.1f} ns each, std::function queue {:.1f} ns, ratio {:.2f}\n", th, ph, th / ph);
  return 0;
}
