// Runs a side-pane search in the UI framework: the work on the background executor, and each
// partial result and the outcome applied on the foreground thread to the search state of the
// entity that asked, which is notified so that it redraws.
#pragma once

#include <orv_zivu/features/folder_search.hpp>

#include <orv_gui/runtime.hpp>

#include <string_view>
#include <utility>

namespace orv_zivu::features {

// One message from a running search: more results, or the whole outcome at its end.
struct SearchNews {
  bool done = false;
  SearchOutcome outcome;
};

// Starts a search with the search field's text; `search` is the member of `owner` that holds the
// pane's search state. Returns at once. An owner that is gone when results arrive drops them.
template <typename T>
void run_search(T& owner, SearchState T::*search, orv_gui::Context<T>& cx, std::string_view field_text,
                const SearchDesk& desk) {
  auto ends = orv_gui::channel<SearchNews>();
  orv_gui::Sender<SearchNews> tx = std::move(ends.first);
  orv_gui::Receiver<SearchNews> rx = std::move(ends.second);
  std::optional<SearchJob> job =
      (owner.*search).start(field_text, desk, [tx](const SearchOutcome& more) { (void)tx.send(SearchNews{false, more}); });
  cx.notify();
  if (!job) return;
  const std::uint64_t generation = job->generation;
  // The job's value comes through the channel; dropping its task handle leaves the job running.
  (void)cx.background_spawn([job = std::move(*job), tx]() mutable {
    SearchOutcome outcome = search_folder_task(job.files, job.texts, job.query, job.control.get());
    (void)tx.send(SearchNews{true, std::move(outcome)});
  });
  cx.spawn([rx = std::move(rx), search, generation](orv_gui::WeakEntity<T> self, orv_gui::AsyncApp app) mutable
               -> orv_gui::Task<void> {
       while (auto news = co_await rx.recv()) {
         const bool done = news->done;
         auto applied = app.update_entity(self, [&](T& me, orv_gui::Context<T>& c) {
           SearchState& state = me.*search;
           bool shown = done ? state.finish(generation, std::move(news->outcome))
                             : state.add(generation, std::move(news->outcome));
           if (shown) c.notify();
         });
         if (!applied || done) co_return;
       }
     })
      .detach();
}

}  // namespace orv_zivu::features
