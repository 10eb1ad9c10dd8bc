// The engine stop watch: after the engine reported a failure for a tab, the office waits for the
// worker lock and asks whether the engine ended; the first reason it gives is recorded once.
// The editor's own text engine has no life of its own and always answers that it did not end.
#pragma once

#include <orv_office/office.hpp>

#include <orv_gui/runtime/app.hpp>

#include <orv/log.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv_office {

inline constexpr std::string_view kStoppedTarget = "orv_office::stopped";

// Asked under the worker lock: the reason the engine ended, or none.
using EngineEnded = std::function<std::optional<std::string>()>;
// The editor's engine: it never ends on its own.
std::optional<std::string> engine_never_ends();

// The wait-for-the-engine step, on a background thread: takes the worker lock, so it waits for
// every step that holds it, and lets it go at once.
std::optional<std::string> wait_for_engine(const WorkerLock& lock, const EngineEnded& ended);

// Inside an update of the `Desk`: logs "orv-zivu: the engine ended ({reason})" and keeps the first
// reason for the rest of the window's life; a later reason is dropped.
template <HasOffice D>
void record_engine_stop(D& desk, std::string reason, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  if (office.stop) return;
  orv::log_error(kStoppedTarget, "{}: the engine ended ({})", kAppId, reason);
  office.stop = StopRecord{std::move(reason), false};
  cx.notify();
}

namespace detail {
template <HasOffice D>
orv_gui::Task<void> stop_watch_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, WorkerLock lock,
                                    EngineEnded ended) {
  auto step = cx.background_spawn([lock, ended]() { return wait_for_engine(lock, ended); });
  std::optional<std::string> reason = co_await step;
  if (!reason) co_return;
  auto recorded = cx.update_entity(desk, [&](D& d, orv_gui::Context<D>& c) { record_engine_stop(d, std::move(*reason), c); });
  if (!recorded) orv::log_info(kStoppedTarget, "office: the engine ended after its window");
}
}  // namespace detail

// Inside an update of the `Desk`, after an engine failure report: unless a stop is recorded,
// starts a detached watch.
template <HasOffice D>
void engine_stop_watch(D& desk, orv_gui::Context<D>& cx, EngineEnded ended = engine_never_ends) {
  Office& office = desk.office;
  if (office.stop) return;
  cx.spawn([lock = office.worker_lock, ended = std::move(ended)](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) {
      return detail::stop_watch_task<D>(std::move(self), std::move(a), lock, ended);
    })
      .detach();
}

}  // namespace orv_office
