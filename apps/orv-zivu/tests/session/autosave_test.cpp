// Autosave decisions on the office's tab records: which tick saves, which only marks the change
// saved, which does nothing, and how the end of a save reaches the policy.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <orv_zivu/features/autosave.hpp>
#include <string>

namespace orv_zivu::features {
namespace {

using namespace std::chrono_literals;
using orv_files::session::SessionState;
using orv_office::OfficeTab;

// Drives the autosave functions with made-up times, so no test waits for a real clock. A tab is
// edited and counted at this instant, then autosave_step is asked about a later one, or
// record_autosave_outcome is told that a save may have ended. The office holds the tabs with their
// policy, and the AutosaveBook holds which autosaves are in flight.
const orv_gui::Instant kStart = orv_gui::Instant(100s);

// The session itself has no file; the policy's has_file flag is what makes autosave treat the tab
// as having one.
OfficeTab file_tab(orv_office::TabId id) {
  OfficeTab tab{orv_files::session::Session::without_file()};
  tab.id = id;
  tab.recovery.autosave.enabled = true;
  tab.recovery.autosave.has_file = true;
  return tab;
}

// The tab edited once at kStart, as the upkeep leaves it after a keystroke.
void edit(orv_office::Office& office, OfficeTab& tab) {
  tab.edited = true;
  tab.session.note_edit();
  // The tab moves into the office before the change is counted, because count_change finds it by
  // id. The caller's variable is moved from after this, so tests go on with office.tabs.back().
  office.tabs.push_back(std::move(tab));
  ASSERT_TRUE(count_change(office, office.tabs.back().id, kStart));
}

TEST(Autosave, ATickSavesOnlyAWholeSecondAfterTheLastChangeOfAFileWithNothingInFlight) {
  struct Case {
    const char* what;
    std::function<void(orv_office::Office&, OfficeTab&, AutosaveBook&)> arrange;
    orv_gui::Duration after;
    AutosaveStep step;
  } cases[] = {
      {"edited, then quiet", [](auto&, auto&, auto&) {}, 1050ms, AutosaveStep::Save},
      {"still typing", [](auto&, auto&, auto&) {}, 999ms, AutosaveStep::Nothing},
      {"no file yet", [](auto&, OfficeTab& t, auto&) { t.recovery.autosave.has_file = false; }, 5s,
       AutosaveStep::Nothing},
      {"stopped after an outside change", [](auto&, OfficeTab& t, auto&) { t.recovery.autosave.stopped = true; }, 5s,
       AutosaveStep::Nothing},
      {"an autosave in flight", [](auto&, auto&, AutosaveBook& b) { b.start(1, 1); }, 5s, AutosaveStep::Nothing},
      {"a save running", [](auto&, OfficeTab& t, auto&) { t.saving = true; }, 5s, AutosaveStep::Nothing},
      {"a save queued behind another",
       [](orv_office::Office& o, auto&, auto&) { o.save_waiters.push_back(orv_office::PendingSave{1}); }, 5s,
       AutosaveStep::Nothing},
      {"back at the saved text",
       [](auto&, OfficeTab& t, auto&) {
         t.edited = false;
         t.session.back_to_saved();
       },
       5s, AutosaveStep::MarkSaved},
  };
  for (const Case& c : cases) {
    orv_office::Office office;
    AutosaveBook book;
    OfficeTab tab = file_tab(1);
    edit(office, tab);
    // Runs after the edit, so each case spoils one condition of a tab that would otherwise be
    // saved. The first two change only the time: 1050 ms saves, 999 ms is too early.
    c.arrange(office, office.tabs.back(), book);
    EXPECT_EQ(autosave_step(office, book, 1, kStart + c.after), c.step) << c.what;
    const auto& policy = office.tabs.back().recovery.autosave;
    // Only the mark-saved step tells the policy anything; the others leave the change pending.
    EXPECT_EQ(policy.saved, c.step == AutosaveStep::MarkSaved ? 1u : 0u) << c.what;
    EXPECT_EQ(policy.changed_at.has_value(), c.step != AutosaveStep::MarkSaved) << c.what;
  }
}

TEST(Autosave, ATabThatIsGoneIsIgnored) {
  orv_office::Office office;
  AutosaveBook book;
  EXPECT_FALSE(count_change(office, 4, kStart));
  EXPECT_EQ(autosave_step(office, book, 4, kStart + 5s), AutosaveStep::Nothing);
  // The book can still list a tab the office no longer has; the outcome must clear that entry as
  // well.
  book.start(4, 2);
  record_autosave_outcome(office, book, 4);
  EXPECT_FALSE(book.in_flight(4));
}

TEST(Autosave, TheEndOfASaveReachesThePolicyAsSuccessUnlessTheSessionFailed) {
  struct Case {
    SessionState state;
    bool saving;
    std::uint64_t saved;
    bool still_in_flight;
  } cases[] = {
      {SessionState::Saved, false, 1, false},
      {SessionState::SaveFailed, false, 0, false},
      {SessionState::Saving, false, 0, true},
      {SessionState::Saved, true, 0, true},
  };
  // The saving flag outweighs the session's state: in the last case the session says Saved, yet
  // the autosave stays in flight and nothing is recorded. A failure ends the flight but leaves
  // saved at 0.
  for (const Case& c : cases) {
    orv_office::Office office;
    AutosaveBook book;
    OfficeTab tab = file_tab(1);
    edit(office, tab);
    book.start(1, 1);
    OfficeTab& t = office.tabs.back();
    t.saving = c.saving;
    // Sets the state directly, so no real save has to run or fail.
    t.session.set_flags_for_tests(false, true, c.state);
    record_autosave_outcome(office, book, 1);
    EXPECT_EQ(t.recovery.autosave.saved, c.saved) << static_cast<int>(c.state);
    EXPECT_EQ(book.in_flight(1).has_value(), c.still_in_flight) << static_cast<int>(c.state);
    // After a failure the change stays pending; the save route itself stops the policy then.
    EXPECT_EQ(t.recovery.autosave.changed_at.has_value(), c.saved == 0) << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace orv_zivu::features
