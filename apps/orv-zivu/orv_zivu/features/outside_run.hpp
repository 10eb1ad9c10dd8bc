// The outside-change flows on the foreground: the watched folders and their watch loop, the disk
// check of a tab, the look at a vanished file, the background read and its taking, and the disk
// version made the tab's loaded one. They run on any owner `D` whose member `office` holds the
// tabs (each with its file session, save flag, registry claim, autosave policy and saved
// fingerprint) and the session registry, whose member `outside_book` is its `OutsideBook` and
// `compare` its compare dialog, and which lends these steps of its own:
//   disk_shared_text(tab, cx) -> SharedTextHandle (null without a view)
//   disk_unsaved(tab, cx) -> bool
//   disk_replaced(id, const DecodedFile&, bool load_text, cx): the view's saved mark follows the
//     disk version and, with load_text, the document takes its text
//   disk_put_text(id, std::string, cx): the text goes into the document as an edit
//   disk_notice(key, std::vector<std::pair<std::string, std::string>> args, kind, cx)
//   disk_refresh_git(cx), disk_start_autosave(id, cx), disk_save(id, cx), disk_sync_tab(id, cx),
//   disk_reopen_folder(cx)
#pragma once

#include <orv_zivu/engine.hpp>
#include <orv_zivu/features/compare.hpp>
#include <orv_zivu/features/outside.hpp>
#include <orv_zivu/features/rename.hpp>
#include <orv_zivu/fingerprint.hpp>

#include <orv_files/new_files.hpp>
#include <orv_files/policy.hpp>
#include <orv_files/session.hpp>

#include <orv_gui/runtime.hpp>

#include <orv/log.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv_zivu::features {

inline constexpr auto kOutsideBatch = std::chrono::milliseconds(200);
inline constexpr auto kOutsideSettle = std::chrono::milliseconds(300);
inline constexpr std::uint8_t kNoticeWarning = 2, kNoticeError = 3;

using NoticeArgs = std::vector<std::pair<std::string, std::string>>;

template <typename D>
void check_disk(D& d, TabId id, orv_gui::Context<D>& cx);
template <typename D>
void check_disk_all(D& d, orv_gui::Context<D>& cx);
template <typename D>
void take_disk_read(D& d, TabId id, const std::filesystem::path& read_path, std::uint64_t generation,
                    orv::Result<DiskRead> result, orv_gui::Context<D>& cx);
template <typename D>
void compare_read_texts(D& d, TabId id, orv_gui::Context<D>& cx);
template <typename D>
void rename_register(D& d, TabId id, const std::filesystem::path& new_path, orv_gui::Context<D>& cx);
template <typename D>
void watch_failure(D& d, const std::string& why, orv_gui::Context<D>& cx);

namespace outside_detail {

template <typename Tab>
bool save_running(const Tab& tab) {
  return tab.saving || tab.session.state() == orv_files::session::SessionState::Saving;
}

// The policy as a new tab has it: counters and the stop cleared, the tab's settings kept.
inline void reset_autosave(orv_files::policy::AutosavePolicy& policy) {
  orv_files::policy::AutosavePolicy fresh;
  fresh.enabled = policy.enabled;
  fresh.has_file = policy.has_file;
  fresh.seen = policy.seen;
  policy = fresh;
}

// The text the comparison takes as the common ancestor: the one last loaded or saved, else the
// text of the disk form the tab was opened from.
template <typename D, typename Tab>
std::string base_text(D& d, const Tab& tab, orv_gui::Context<D>& cx) {
  auto it = d.outside_book.tabs.find(tab.id);
  if (it != d.outside_book.tabs.end() && it->second.base_text) return *it->second.base_text;
  SharedTextHandle shared = d.disk_shared_text(tab, cx);
  if (!shared) return {};
  auto guard = shared->lock();
  return guard.file().text;
}

template <typename D, typename Tab>
std::string live_text(D& d, const Tab& tab, orv_gui::Context<D>& cx) {
  SharedTextHandle shared = d.disk_shared_text(tab, cx);
  if (!shared) return {};
  auto guard = shared->lock();
  return guard.text();
}

template <typename D, typename Tab>
void set_disk_form(D& d, const Tab& tab, const DecodedFile& file, orv_gui::Context<D>& cx) {
  SharedTextHandle shared = d.disk_shared_text(tab, cx);
  if (!shared) return;
  auto guard = shared->lock();
  guard.file() = file;
}

template <typename D, typename Tab>
void register_again(D& d, const Tab& tab) {
  if (!tab.claim || !tab.session.path()) return;
  if (auto again = d.office.sessions.rebind(*tab.claim, *tab.session.path()); !again)
    orv::log_warn(kOutsideTarget, "zivu: the replaced file did not register: {}", again.error().text());
}

template <typename D>
orv_gui::Task<void> watch_loop(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp app,
                               orv_gui::Receiver<WatchNote> notes) {
  for (;;) {
    auto next = notes.recv();
    std::optional<WatchNote> first = co_await next;
    if (!first) co_return;  // the watcher was dropped
    // Notes of the wait stay queued: a burst costs one check.
    auto wait = app.timer(kOutsideBatch);
    co_await wait;
    std::vector<WatchNote> rest = notes.drain();
    std::optional<std::string> error = batch_error(rest, first->error);
    auto done = app.update_entity(desk, [&](D& d, orv_gui::Context<D>& c) {
      ++d.outside_book.batches_taken;
      if (error) watch_failure(d, *error, c);
      else check_disk_all(d, c);
    });
    if (!done) co_return;
  }
}

}  // namespace outside_detail

// Replaces the tab's state and redraws; a closed tab makes it a no-op.
template <typename D>
void set_outside(D& d, TabId id, OutsideState state, orv_gui::Context<D>& cx) {
  if (!d.office.find_tab(id)) return;
  d.outside_book.of(id).state = std::move(state);
  cx.notify();
}

template <typename D>
void watch_failure(D& d, const std::string& why, orv_gui::Context<D>& cx) {
  orv::log_error(kOutsideTarget, "zivu: watching files failed: {}", why);
  for (const auto& tab : d.office.tabs) d.outside_book.of(tab.id).state = outside::Unread{why};
  cx.notify();
}

// The watcher over the folders with its loop on the foreground.
template <typename D>
orv::Result<std::unique_ptr<OutsideWatcher>> watch_file(const std::vector<std::filesystem::path>& folders,
                                                        orv_gui::Context<D>& cx) {
  OutsideWatcher::Started started = ORV_TRY(OutsideWatcher::start(folders));
  cx.spawn([notes = std::make_shared<orv_gui::Receiver<WatchNote>>(std::move(started.notes))](
               orv_gui::WeakEntity<D> self, orv_gui::AsyncApp app) mutable {
      return outside_detail::watch_loop<D>(std::move(self), std::move(app), std::move(*notes));
    })
      .detach();
  orv::log_info(kOutsideTarget, "zivu: watching {} folders", folders.size());
  return std::move(started.watcher);
}

// Follows the folders of the open files: the watcher is rebuilt only when their list changed.
template <typename D>
void refresh_watch(D& d, orv_gui::Context<D>& cx) {
  std::vector<std::filesystem::path> files;
  for (const auto& tab : d.office.tabs)
    if (tab.session.path()) files.push_back(*tab.session.path());
  std::vector<std::filesystem::path> folders = watched_folders(files);
  if (same_folders(folders, d.outside_book.watched)) return;
  d.outside_book.watcher.reset();
  d.outside_book.watched = folders;
  if (folders.empty()) return;
  auto watcher = watch_file<D>(folders, cx);
  if (watcher) d.outside_book.watcher = std::move(*watcher);
  else watch_failure(d, watcher.error().text(), cx);
}

template <typename D>
void check_disk_all(D& d, orv_gui::Context<D>& cx) {
  d.disk_refresh_git(cx);
  std::vector<TabId> ids;
  for (const auto& tab : d.office.tabs) ids.push_back(tab.id);
  for (TabId id : ids) check_disk(d, id, cx);
}

// Looks again at a file that was missing: back, renamed in its folder, or gone.
template <typename D>
void outside_deleted(D& d, TabId id, const std::filesystem::path& path, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab || !tab->session.path() || !same_path(*tab->session.path(), path)) return;
  if (FileStamp::of(path)) return check_disk(d, id, cx);  // back, as after a save through a rename
  if (tab->claim && path.has_parent_path()) {
    auto found = d.office.sessions.find_moved(*tab->claim, path.parent_path());
    if (!found) return set_outside(d, id, outside::Unread{found.error().text()}, cx);
    if (*found) {
      orv::log_info(kOutsideTarget, "zivu: {} was renamed outside", path.string());
      rename_register(d, id, **found, cx);
      return check_disk(d, id, cx);
    }
  }
  orv::log_warn(kOutsideTarget, "zivu: {} was deleted outside", path.string());
  set_outside(d, id, outside::Deleted{}, cx);
}

template <typename D>
void check_disk(D& d, TabId id, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab || !tab->session.path()) return;
  OutsideTab& record = d.outside_book.of(id);
  if (outside_detail::save_running(*tab)) {
    record.recheck = true;  // the tab's next refresh runs the check once the save is over
    return;
  }
  record.recheck = false;
  const std::filesystem::path path = *tab->session.path();
  // A clean tab holds what the disk held when it was loaded or saved: the comparison's ancestor.
  if (!d.disk_unsaved(*tab, cx)) record.base_text = outside_detail::live_text(d, *tab, cx);
  auto stamp = FileStamp::of(path);
  if (!stamp) {
    if (stamp.error().kind() == orv::ErrorKind::NotFound) {
      cx.spawn([id, path](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp app) -> orv_gui::Task<void> {
          // A program that saves through a new file and a rename leaves a short gap.
          auto settle = app.timer(kOutsideSettle);
          co_await settle;
          (void)app.update_entity(self, [&](D& me, orv_gui::Context<D>& c) { outside_deleted(me, id, path, c); });
        })
          .detach();
      return;
    }
    return set_outside(d, id, outside::Unread{stamp.error().text()}, cx);
  }
  const auto& known = tab->session.stamp();
  if (!known || *known != *stamp) {
    const std::uint64_t generation = ++record.read_generation;
    cx.spawn([id, path, generation](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp app) -> orv_gui::Task<void> {
        auto work = app.background_spawn([path] { return read_disk(path); });
        orv::Result<DiskRead> result = co_await std::move(work);
        (void)app.update_entity(self, [&](D& me, orv_gui::Context<D>& c) {
          take_disk_read(me, id, path, generation, std::move(result), c);
        });
      })
        .detach();
    return;
  }
  // A conflict stays until the user settles it.
  if (!std::holds_alternative<outside::Changed>(record.state) &&
      !std::holds_alternative<outside::Clear>(record.state))
    set_outside(d, id, outside::Clear{}, cx);
}

// Makes the disk version the tab's loaded version; false when the tab is gone or the session
// refuses. The caller decides whether the document takes the disk's text.
template <typename D>
bool replace_from_disk(D& d, TabId id, const DiskRead& read, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab) return false;
  if (auto reloaded = tab->session.reload(read.stamp); !reloaded) {
    set_outside(d, id, outside::Unread{reloaded.error().text()}, cx);
    return false;
  }
  OutsideTab& record = d.outside_book.of(id);
  record.base_text = read.file.text;
  tab->fingerprint = text_fingerprint(read.file.text);
  outside_detail::reset_autosave(tab->recovery.autosave);
  outside_detail::set_disk_form(d, *tab, read.file, cx);
  outside_detail::register_again(d, *tab);
  // A comparison with an older disk text has nothing left to settle.
  if (d.compare && d.compare->tab == id) d.compare.reset();
  set_outside(d, id, outside::Clear{}, cx);
  return true;
}

// The disk holds what the tab last loaded or saved: its stamp is taken, the edits stay.
template <typename D>
void keep_edits(D& d, TabId id, const DiskRead& read, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab) return;
  tab->session.see_disk(read.stamp);
  outside_detail::set_disk_form(d, *tab, read.file, cx);
  outside_detail::reset_autosave(tab->recovery.autosave);
  outside_detail::register_again(d, *tab);
  if (d.compare && d.compare->tab == id) d.compare.reset();
  set_outside(d, id, outside::Clear{}, cx);
  d.disk_start_autosave(id, cx);
}

template <typename D>
void take_disk_read(D& d, TabId id, const std::filesystem::path& read_path, std::uint64_t generation,
                    orv::Result<DiskRead> result, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab || !tab->session.path() || !same_path(*tab->session.path(), read_path)) {
    orv::log_info(kOutsideTarget, "zivu: a read for a moved or closed tab was dropped");
    return;
  }
  OutsideTab& record = d.outside_book.of(id);
  if (record.read_generation != generation) {
    orv::log_info(kOutsideTarget, "zivu: read {} of tab {} lapsed", generation, id);
    return;
  }
  if (!result) return set_outside(d, id, outside::Unread{result.error().text()}, cx);
  auto now = FileStamp::of(read_path);
  if (!now || *now != result->stamp) {
    orv::log_info(kOutsideTarget, "zivu: tab {}'s file changed while read", id);
    return check_disk(d, id, cx);
  }
  const std::string live = outside_detail::live_text(d, *tab, cx);
  const bool unsaved = tab->session.state() != orv_files::session::SessionState::Saved || d.disk_unsaved(*tab, cx);
  orv::log_info(kOutsideTarget, "zivu: {} changed outside; unsaved {}", read_path.string(), unsaved);
  if (result->file.text == live) {
    if (replace_from_disk(d, id, *result, cx)) d.disk_replaced(id, result->file, false, cx);
    return;
  }
  if (unsaved) {
    if (result->file.text == outside_detail::base_text(d, *tab, cx)) return keep_edits(d, id, *result, cx);
    tab->session.mark_conflict();  // a read-only view stays one
    tab->recovery.autosave.stop();
    set_outside(d, id, outside::Changed{std::move(*result)}, cx);
    if (d.compare && d.compare->tab == id) compare_read_texts(d, id, cx);
    return;
  }
  if (replace_from_disk(d, id, *result, cx)) d.disk_replaced(id, result->file, true, cx);
}

// Opens the compare dialog for a tab in conflict, or fills it again from the newest disk text.
template <typename D>
void compare_read_texts(D& d, TabId id, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  auto record = d.outside_book.tabs.find(id);
  if (!tab || record == d.outside_book.tabs.end()) return;
  const auto* changed = std::get_if<outside::Changed>(&record->second.state);
  if (!changed) return;
  const std::string mine = outside_detail::live_text(d, *tab, cx);
  CompareDialog dialog = build_compare(id, changed->read, outside_detail::base_text(d, *tab, cx), mine);
  orv::log_info(kCompareTarget, "zivu: compares tab {}: {} conflicts", id, dialog.choices.size());
  d.compare = std::move(dialog);
  cx.notify();
}

// Settles the open dialog, after making sure the disk still holds the text it compared.
template <typename D>
void compare_with_disk(D& d, CompareChoice choice, orv_gui::Context<D>& cx) {
  if (!d.compare) return;
  const TabId id = d.compare->tab;
  auto* tab = d.office.find_tab(id);
  bool again = !tab || !tab->session.path();
  if (!again) {
    auto now = FileStamp::of(*tab->session.path());
    again = !now || *now != d.compare->disk.stamp;
  }
  if (again) {
    orv::log_warn(kCompareTarget, "zivu: tab {} changed on disk during the comparison", id);
    d.disk_notice("zivu.compare.again", {}, kNoticeWarning, cx);
    return check_disk(d, id, cx);
  }
  CompareDialog dialog = std::move(*d.compare);
  d.compare.reset();
  orv::log_info(kCompareTarget, "zivu: tab {} settles with {}", id, compare_choice_name(choice));
  switch (choice) {
    case CompareChoice::Disk:
      if (replace_from_disk(d, id, dialog.disk, cx)) d.disk_replaced(id, dialog.disk.file, true, cx);
      break;
    case CompareChoice::Mine:
      tab->session.see_disk(dialog.disk.stamp);
      outside_detail::reset_autosave(tab->recovery.autosave);
      set_outside(d, id, outside::Clear{}, cx);
      d.disk_save(id, cx);
      break;
    case CompareChoice::Merged: {
      orv_tavu_component::git::MergedText merged = merged_text(dialog);
      if (merged.open_conflicts > 0) {
        orv::log_error(kCompareTarget, "zivu: a merge with {} open conflicts", merged.open_conflicts);
        break;
      }
      if (!replace_from_disk(d, id, dialog.disk, cx)) break;
      d.disk_replaced(id, dialog.disk.file, false, cx);
      d.disk_put_text(id, std::move(merged.text), cx);
      break;
    }
  }
  cx.notify();
}

// Points an open tab, its session and the registry at a new path.
template <typename D>
void rename_register(D& d, TabId id, const std::filesystem::path& new_path, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab) return;
  if (tab->claim) {
    if (auto bound = d.office.sessions.rebind(*tab->claim, new_path); !bound) {
      orv::log_error(kRenameTarget, "zivu: the renamed file did not register: {}", bound.error().text());
      d.disk_notice("office.error.engine", {{"error", bound.error().text()}}, kNoticeError, cx);
    }
  }
  tab->session.set_path(new_path);
  tab->title = std::make_shared<const std::string>(new_path.filename().string());
  d.disk_sync_tab(id, cx);
  d.disk_reopen_folder(cx);
  cx.notify();
}

// Takes the background rename's result.
template <typename D>
void rename_file(D& d, const std::filesystem::path& from, const std::filesystem::path& to, const orv::Result<>& result,
                 TabId id, orv_gui::Context<D>& cx) {
  if (!result) {
    orv::log_error(kRenameTarget, "zivu: {} did not rename: {}", from.string(), result.error().text());
    d.disk_notice("zivu.rename.failed", {{"name", from.filename().string()}, {"error", result.error().text()}},
                  kNoticeError, cx);
    return;
  }
  orv::log_info(kRenameTarget, "zivu: renamed {} to {}", from.string(), to.string());
  auto* tab = d.office.find_tab(id);
  if (tab && tab->session.path() && same_path(*tab->session.path(), from)) return rename_register(d, id, to, cx);
  if (tab && tab->session.path() && same_path(*tab->session.path(), to))
    return orv::log_info(kRenameTarget, "zivu: the tab already follows");
  orv::log_info(kRenameTarget, "zivu: the renamed file's tab is gone");
}

// Renames the tab's file in its folder to the trimmed name, refusing to replace a file.
template <typename D>
void start_rename_file(D& d, TabId id, std::string_view typed, orv_gui::Context<D>& cx) {
  auto* tab = d.office.find_tab(id);
  if (!tab) return;
  if (!tab->session.path()) return d.disk_notice("zivu.rename.untitled", {}, kNoticeWarning, cx);
  if (outside_detail::save_running(*tab)) return d.disk_notice("zivu.rename.saving", {}, kNoticeWarning, cx);
  const std::string_view name = trim_name(typed);
  // Checked again here, so that no confirmed name leaves the folder.
  if (auto bad = check_rename_name(name))
    return d.disk_notice(*bad, {{"formats", std::string(rename_formats())}}, kNoticeWarning, cx);
  std::filesystem::path from = *tab->session.path();
  std::filesystem::path to = renamed_path(from, name);
  cx.spawn([from, to, id](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp app) -> orv_gui::Task<void> {
      auto work = app.background_spawn([from, to] { return orv_files::save::rename_no_replace(from, to); });
      orv::Result<> result = co_await std::move(work);
      (void)app.update_entity(self, [&](D& me, orv_gui::Context<D>& c) { rename_file(me, from, to, result, id, c); });
    })
      .detach();
}

}  // namespace orv_zivu::features
