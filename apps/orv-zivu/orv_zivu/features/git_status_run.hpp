// Runs the Git queries and the history click in the UI framework: git on the background
// executor, its answer kept on the foreground thread only while it is still the active tab's.
#pragma once

#include <orv_zivu/features/git_status.hpp>

#include <orv_gui/runtime.hpp>

#include <filesystem>
#include <optional>
#include <utility>

namespace orv_zivu::features {

// The active tab and its file as the owner sees them when an answer arrives.
struct GitActive {
  std::optional<TabId> tab;
  std::optional<std::filesystem::path> path;
};

// Refreshes the Git state of `owner`'s active tab: `keeper` is the member that holds the state
// and `active(owner)` gives the active tab. There is no time-out; several queries may run, and
// each answer is judged when it comes. When the state changed, `changed(owner)` runs and the
// owner is notified.
template <typename T, typename Active, typename Changed>
void refresh_git(T& owner, GitKeeper T::*keeper, orv_gui::Context<T>& cx, Active active, Changed changed) {
  GitActive now = active(owner);
  bool had = (owner.*keeper).state().has_value();
  std::optional<GitQuery> query = (owner.*keeper).refresh(now.tab, now.path);
  if (!query) {
    if (had != (owner.*keeper).state().has_value()) {
      changed(owner);
      cx.notify();
    }
    return;
  }
  cx.spawn([query = std::move(*query), keeper, active, changed](orv_gui::WeakEntity<T> self, orv_gui::AsyncApp app) mutable
               -> orv_gui::Task<void> {
       auto path = query.path;
       auto work = app.background_spawn([path] { return git_status_task(path); });
       GitState answer = co_await std::move(work);
       (void)app.update_entity(self, [&](T& me, orv_gui::Context<T>& c) {
         GitActive then = active(me);
         if (!(me.*keeper).show(then.tab, then.path, query, std::move(answer))) return;
         changed(me);
         c.notify();
       });
     })
      .detach();
}

template <typename T, typename Active>
void refresh_git(T& owner, GitKeeper T::*keeper, orv_gui::Context<T>& cx, Active active) {
  refresh_git(owner, keeper, cx, std::move(active), [](T&) {});
}

// The badge's click for the five file states: the history application on the file, or a notice
// through `notify(owner, notice, cx)` when it is missing or does not start.
template <typename T, typename Notify>
void open_history(T& owner, orv_gui::Context<T>& cx, std::filesystem::path path, Notify notify) {
  if (std::optional<NoticeRequest> blocked = history_blocked()) {
    notify(owner, *blocked, cx);
    return;
  }
  cx.spawn([path = std::move(path), notify](orv_gui::WeakEntity<T> self, orv_gui::AsyncApp app) mutable
               -> orv_gui::Task<void> {
       auto work = app.background_spawn([path] { return launch_history(path); });
       orv::Result<> launched = co_await std::move(work);
       if (launched) co_return;
       NoticeRequest failed = history_failed(launched.error());
       (void)app.update_entity(self, [&](T& me, orv_gui::Context<T>& c) { notify(me, failed, c); });
     })
      .detach();
}

}  // namespace orv_zivu::features
