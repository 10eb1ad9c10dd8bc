/*
 * Counts the edits of one document and tells when the newest unsaved one is at least a whole
 * second old; `due` hands out the change number that `note_saved` takes back after the write.
 */
#include <orv_files/policy.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_files::policy {

void AutosavePolicy::note_change(Instant now) {
  ++changes;
  latest = changes;
  changed_at = now;
}

std::pair<bool, std::uint64_t> AutosavePolicy::due(Instant now) const {
  bool is_due = false;
  if (!stopped && enabled && has_file && changed_at && latest > saved) {
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - *changed_at).count();
    is_due = std::max<std::int64_t>(waited, 0) >= 1;
  }
  return {is_due, latest};
}

void AutosavePolicy::note_saved(std::uint64_t change, bool succeeded) {
  if (!succeeded) return;
  saved = std::max(saved, change);
  // An edit made during the write keeps the timer: saved 3 with latest 4 leaves `changed_at` set.
  if (changed_at && saved == latest) changed_at.reset();
}

bool AutosavePolicy::stop() {
  if (stopped || !enabled) return false;
  stopped = true;
  changed_at.reset();
  orv::log_warn(kLogTarget, "policy: autosave stopped; the user decides from here");
  return true;
}

}  // namespace orv_files::policy
