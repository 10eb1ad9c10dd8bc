// Autosave ticks: every change of a tab is counted in its autosave policy and wakes a tick 1.05 s
// later; the tick asks the policy whether a save is due and then marks a tab that is back at its
// saved text as saved, or runs the suite's plain save. The window keeps the autosaves in flight.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <orv/log.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_office/lifecycle.hpp>
#include <orv_office/office.hpp>
#include <unordered_map>

namespace orv_zivu::features {

inline constexpr std::string_view kAutosaveTarget = "orv_zivu::autosave";
// A save is due a whole second after the last change; the tick comes a little after that.
inline constexpr orv_gui::Duration kAutosaveTick = std::chrono::milliseconds(1050);

// The policy's clock read from the framework's, so that a test's manual clock drives both.
orv_files::policy::Instant policy_now(orv_gui::Instant now);

// The change number each running autosave writes, by tab.
class AutosaveBook {
 public:
  std::optional<std::uint64_t> in_flight(orv_office::TabId tab) const;
  void start(orv_office::TabId tab, std::uint64_t change) { flights_[tab] = change; }
  std::optional<std::uint64_t> finish(orv_office::TabId tab);

 private:
  std::unordered_map<orv_office::TabId, std::uint64_t> flights_;
};

// Counts one change of the tab; false when the tab is not there (no tick then).
bool count_change(orv_office::Office& office, orv_office::TabId tab, orv_gui::Instant now);

enum class AutosaveStep : std::uint8_t { Nothing, MarkSaved, Save };
// What a tick does for the tab: nothing while a save of it is in flight, queued or running or
// while the policy sees nothing due; mark the change saved when the tab is back at its saved
// text; else save. MarkSaved has already been applied to the policy.
AutosaveStep autosave_step(orv_office::Office& office, const AutosaveBook& book, orv_office::TabId tab,
                           orv_gui::Instant now);

// After a save of the tab has ended, its outcome goes to the policy: a success unless the file
// session ended in its failed state. Nothing while the save still runs or none was in flight.
void record_autosave_outcome(orv_office::Office& office, AutosaveBook& book, orv_office::TabId tab);

template <orv_office::KeepsDocuments D>
void autosave_tab(D& desk, AutosaveBook& book, orv_office::TabId tab, orv_gui::Window& window,
                  orv_gui::Context<D>& cx) {
  AutosaveStep step = autosave_step(desk.office, book, tab, cx.now());
  if (step != AutosaveStep::Save) return;
  const orv_office::OfficeTab* record = desk.office.find_tab(tab);
  orv::log_info(kAutosaveTarget, "zivu: autosaves tab {}", tab);
  book.start(tab, record->recovery.autosave.latest);
  orv_office::save_document(desk, tab, orv_office::CloseScope::None, window, cx);
}

namespace detail {
template <orv_office::KeepsDocuments D, typename BookOf>
orv_gui::Task<void> autosave_tick(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp app, orv_office::TabId tab,
                                  BookOf book_of) {
  auto wait = app.timer(kAutosaveTick);
  co_await wait;
  (void)orv_office::update_desk_async(
      desk, app, [&](D& d, orv_gui::Window& w, orv_gui::Context<D>& c) { autosave_tab(d, book_of(d), tab, w, c); });
}
}  // namespace detail

// Counts the change and starts the tick; `book_of(desk)` gives the desk's autosave book. A desk
// or window gone when the tick fires ends it without a word; ticks of earlier changes are not
// cancelled, they find nothing due.
template <orv_office::KeepsDocuments D, typename BookOf>
void start_autosave(D& desk, orv_office::TabId tab, orv_gui::Context<D>& cx, BookOf book_of) {
  if (!count_change(desk.office, tab, cx.now())) return;
  cx.spawn([tab, book_of](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp app) {
      return detail::autosave_tick<D>(std::move(self), std::move(app), tab, book_of);
    }).detach();
}

}  // namespace orv_zivu::features
