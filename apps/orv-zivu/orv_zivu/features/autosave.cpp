/*
 * Turns counted changes of a tab into autosave decisions and reports how each autosave ended to
 * the tab's policy. A change is stamped first, a later tick asks for the step, and a started save
 * leaves its change number in the book. While that entry stands, further ticks for the tab do
 * nothing; recording the outcome removes it.
 */
#include <algorithm>
#include <orv_zivu/features/autosave.hpp>

namespace orv_zivu::features {

using orv_files::session::SessionState;

orv_files::policy::Instant policy_now(orv_gui::Instant now) {
  return orv_files::policy::Instant(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(now.time_since_epoch()));
}

std::optional<std::uint64_t> AutosaveBook::in_flight(orv_office::TabId tab) const {
  auto it = flights_.find(tab);
  if (it == flights_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint64_t> AutosaveBook::finish(orv_office::TabId tab) {
  auto it = flights_.find(tab);
  if (it == flights_.end()) return std::nullopt;
  std::uint64_t change = it->second;
  flights_.erase(it);
  return change;
}

bool count_change(orv_office::Office& office, orv_office::TabId tab, orv_gui::Instant now) {
  orv_office::OfficeTab* record = office.find_tab(tab);
  if (!record) return false;
  record->recovery.autosave.note_change(policy_now(now));
  return true;
}

AutosaveStep autosave_step(orv_office::Office& office, const AutosaveBook& book, orv_office::TabId tab,
                           orv_gui::Instant now) {
  orv_office::OfficeTab* record = office.find_tab(tab);
  if (!record || book.in_flight(tab) || record->saving) return AutosaveStep::Nothing;
  // A save asked for meanwhile waits behind the running one; the tick leaves it be.
  if (std::any_of(office.save_waiters.begin(), office.save_waiters.end(),
                  [&](const orv_office::PendingSave& p) { return p.tab == tab; }))
    return AutosaveStep::Nothing;
  auto& policy = record->recovery.autosave;
  auto [due, change] = policy.due(policy_now(now));
  if (!due) return AutosaveStep::Nothing;
  // An edit undone before the tick lands here: the policy is told at once, and no file is written.
  if (!record->edited && record->session.state() == SessionState::Saved) {
    policy.note_saved(change, true);
    return AutosaveStep::MarkSaved;
  }
  return AutosaveStep::Save;
}

void record_autosave_outcome(orv_office::Office& office, AutosaveBook& book, orv_office::TabId tab) {
  orv_office::OfficeTab* record = office.find_tab(tab);
  if (!record) {
    // The tab is gone with its policy, so only the book entry is dropped.
    book.finish(tab);
    return;
  }
  // The entry must outlast a running save, and the last test makes the dereference below valid.
  if (record->saving || record->session.state() == SessionState::Saving || !book.in_flight(tab)) return;
  std::uint64_t change = *book.finish(tab);
  // Reports the number stored at the start, so changes typed during the save are not counted as
  // written.
  record->recovery.autosave.note_saved(change, record->session.state() != SessionState::SaveFailed);
}

}  // namespace orv_zivu::features
