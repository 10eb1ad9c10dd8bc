// A small owner of tabs for the outside-change flows: real file sessions, a real session registry
// and real files in a temporary folder, the framework's test runtime with its virtual clock, and
// the desk's own steps recorded instead of drawn. Another program's doings go through /bin/sh.
#pragma once

#include "../features/feature_support.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_zivu/engine.hpp>
#include <orv_zivu/features/compare.hpp>
#include <orv_zivu/features/outside.hpp>
#include <orv_zivu/features/outside_run.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <orv_zivu/text_file.hpp>

#include <orv_files/policy.hpp>
#include <orv_files/save.hpp>
#include <orv_files/session.hpp>
#include <orv_files/session/registry.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv_zivu::features::testing {

struct FakeTab {
  orv_files::session::Session session = orv_files::session::Session::without_file();
  std::optional<std::uint64_t> claim;
  struct {
    orv_files::policy::AutosavePolicy autosave;
  } recovery;
  std::string fingerprint;
  std::shared_ptr<const std::string> title;
  SharedTextHandle text;
  TabId id = 0;
  bool edited = false;
  bool saving = false;
};

struct FakeOffice {
  std::vector<FakeTab> tabs;
  orv_files::session::registry::SessionRegistry sessions;
  FakeTab* find_tab(TabId id) {
    for (FakeTab& t : tabs)
      if (t.id == id) return &t;
    return nullptr;
  }
  const FakeTab* find_tab(TabId id) const { return const_cast<FakeOffice*>(this)->find_tab(id); }
};

struct Notice {
  std::string key;
  NoticeArgs args;
  std::uint8_t kind = 0;
};

struct FakeDesk {
  using Cx = orv_gui::Context<FakeDesk>;
  FakeOffice office;
  OutsideBook outside_book;
  std::optional<CompareDialog> compare;
  std::vector<Notice> notices;
  std::vector<TabId> autosave_started, saved, synced;
  int git_refreshes = 0, folder_reopens = 0;
  TabId next_id = 0;

  SharedTextHandle disk_shared_text(const FakeTab& tab, Cx&) { return tab.text; }
  bool disk_unsaved(const FakeTab& tab, Cx&) { return tab.edited; }
  void disk_replaced(TabId id, const DecodedFile& file, bool load_text, Cx&) {
    FakeTab* tab = office.find_tab(id);
    if (load_text) tab->text->lock().text() = file.text;
    tab->edited = tab->text->lock().text() != file.text;
  }
  void disk_put_text(TabId id, std::string text, Cx&) {
    FakeTab* tab = office.find_tab(id);
    tab->text->lock().text() = std::move(text);
    tab->session.note_edit();
    tab->edited = true;
  }
  void disk_notice(std::string_view key, NoticeArgs args, std::uint8_t kind, Cx&) {
    notices.push_back({std::string(key), std::move(args), kind});
  }
  void disk_refresh_git(Cx&) { ++git_refreshes; }
  void disk_start_autosave(TabId id, Cx&) { autosave_started.push_back(id); }
  // A plain save through the session, as the suite's save does.
  void disk_save(TabId id, Cx&) {
    FakeTab* tab = office.find_tab(id);
    auto ticket = tab->session.begin_save(false);
    ASSERT_TRUE(ticket.has_value());
    std::string bytes;
    {
      auto guard = tab->text->lock();
      bytes = encode_text_file(guard.file(), guard.text());
    }
    auto stamp = orv_files::save::write_file_atomically(
        *tab->session.path(), {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, ticket->revision);
    ASSERT_TRUE(stamp.has_value()) << stamp.error().text();
    tab->session.save_finished(*ticket, *tab->session.path(), *stamp);
    tab->edited = false;
    saved.push_back(id);
  }
  void disk_sync_tab(TabId id, Cx& cx) {
    synced.push_back(id);
    refresh_watch(*this, cx);
  }
  void disk_reopen_folder(Cx&) { ++folder_reopens; }
};

// Runs a shell command as the other program, and waits for it to end.
inline void other_program(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class DiskFlow : public ::testing::Test {
 protected:
  DiskFlow() = default;
  explicit DiskFlow(orv_gui::TestAppContext::Options options) : cx(options) {}

  orv_gui::TestAppContext cx;
  TempDir dir;
  std::optional<orv_gui::Entity<FakeDesk>> desk;

  void SetUp() override {
    desk = cx.app().new_entity<FakeDesk>([](orv_gui::Context<FakeDesk>&) { return FakeDesk{}; });
  }

  template <typename F>
  void update(F&& f) {
    desk->update(cx.app(), [&](FakeDesk& d, FakeDesk::Cx& c) { f(d, c); });
  }
  const FakeDesk& state() { return desk->read(cx.app()); }

  // Writes a file whose time lies in the past, so that any later write gives it a new stamp
  // even within one tick of the file system's clock.
  void old_file(const std::filesystem::path& path, const std::string& bytes) {
    write_file(path, bytes);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  }
  // Opens a file as the office does: a registered session over the file as it is now.
  TabId open(const std::filesystem::path& path) {
    TabId id = 0;
    update([&](FakeDesk& d, FakeDesk::Cx& c) {
      FakeTab tab;
      tab.id = id = d.next_id++;
      auto session = orv_files::session::Session::open(path);
      EXPECT_TRUE(session.has_value());
      tab.session = std::move(*session);
      auto claim = d.office.sessions.open(path, false);
      EXPECT_TRUE(claim.has_value());
      tab.claim = claim->id;
      auto file = decode_text_file(read_file(path));
      EXPECT_TRUE(file.has_value());
      tab.fingerprint = text_fingerprint(file->text);
      tab.text = std::make_shared<SharedText>(std::move(*file));
      tab.title = std::make_shared<const std::string>(path.filename().string());
      tab.recovery.autosave.enabled = tab.recovery.autosave.has_file = true;
      d.office.tabs.push_back(std::move(tab));
      refresh_watch(d, c);
    });
    return id;
  }
  // Closes every tab, so that the next case starts without a watcher or a registered file.
  void close_all() {
    update([&](FakeDesk& d, FakeDesk::Cx& c) {
      for (const FakeTab& t : d.office.tabs)
        if (t.claim) d.office.sessions.remove(*t.claim);
      d.office.tabs.clear();
      d.outside_book.tabs.clear();
      d.compare.reset();
      d.notices.clear();
      refresh_watch(d, c);
    });
  }
  TabId open_untitled() {
    TabId id = 0;
    update([&](FakeDesk& d, FakeDesk::Cx&) {
      FakeTab tab;
      tab.id = id = d.next_id++;
      tab.text = std::make_shared<SharedText>(TextFile{});
      tab.title = std::make_shared<const std::string>("untitled.md");
      d.office.tabs.push_back(std::move(tab));
    });
    return id;
  }
  // The user types: the document holds `text` unsaved.
  void type(TabId id, const std::string& text) {
    update([&](FakeDesk& d, FakeDesk::Cx&) {
      FakeTab* tab = d.office.find_tab(id);
      tab->text->lock().text() = text;
      tab->session.note_edit();
      tab->edited = true;
    });
  }
  std::string live(TabId id) {
    std::string out;
    update([&](FakeDesk& d, FakeDesk::Cx&) { out = d.office.find_tab(id)->text->lock().text(); });
    return out;
  }
  const FakeTab& tab(TabId id) { return *state().office.find_tab(id); }
  const OutsideState& outside_of(TabId id) { return state().outside_book.state_of(id); }

  // Runs the other program, then moves the virtual clock on until the watch has handed the desk
  // a batch (its check sees the disk as the program left it), and lets the look at a vanished
  // file and any later batch run out.
  void outside(const std::string& command) {
    other_program(command);
    const std::uint64_t taken = state().outside_book.batches_taken;
    const orv_gui::HangClock hang;
    while (state().outside_book.batches_taken == taken && !hang.past(std::chrono::seconds(20))) {
      cx.advance_clock(kOutsideBatch);
      cx.drain_until_idle();
      std::this_thread::yield();
    }
    ASSERT_GT(state().outside_book.batches_taken, taken) << "the watch never reached the desk";
    settle_clock();
  }
  // Runs every timer that is due within the batch and settle times, with the reads between.
  void settle_clock() {
    for (int round = 0; round < 4; ++round) {
      cx.advance_clock(kOutsideBatch);
      cx.drain_until_idle();
      cx.advance_clock(kOutsideSettle);
      cx.drain_until_idle();
    }
  }
};

}  // namespace orv_zivu::features::testing
