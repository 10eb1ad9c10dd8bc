// The window's session: what the last run left open, the record kept of the tabs while they
// change (session.json and the recovery points), autosave, the per-change upkeep of a tab, and
// the end of the run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <orv/log.hpp>
#include <orv_files/fs.hpp>
#include <orv_office/deliver.hpp>
#include <orv_platform/startup.hpp>
#include <orv_platform/storage.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/theme/theme.hpp>
#include <orv_zivu/desk/desk.hpp>
#include <orv_zivu/desk/saved_points.hpp>
#include <orv_zivu/features/autosave.hpp>
#include <orv_zivu/features/image_release.hpp>
#include <orv_zivu/features/look.hpp>
#include <orv_zivu/features/recent.hpp>
#include <orv_zivu/features/recovery_points.hpp>
#include <orv_zivu/features/session.hpp>
#include <orv_zivu/features/tab_upkeep.hpp>
#include <orv_zivu/view/zivu_view.hpp>
#include <map>
#include <set>

namespace orv_zivu::desk {

namespace fs = std::filesystem;

struct Desk::SessionParts {
  features::SessionKeeper keeper;
  features::AutosaveBook autosave;
  std::vector<fs::path> reopen;
  std::vector<std::string> missing;
  // Tabs that asked for their item of the last session, and tabs that took the look; each once.
  std::set<TabId> claimed;
  std::set<TabId> looked;
  // The canonical path last recorded for each tab: the recent list follows a file that moved.
  std::map<TabId, fs::path> recorded;
};

namespace {

constexpr auto kKeepEvery = std::chrono::seconds(10);
constexpr std::string_view kPlacesTarget = "orv_zivu::places";

// Feature notices go through the desk's one way of showing them.
void show(const Desk& d, const features::NoticeRequest& n, orv_gui::App& cx) { d.show_feature_notice(n, cx); }

bool tab_clean(const OfficeTab& tab) {
  return !tab.edited && tab.session.state() == orv_files::session::SessionState::Saved;
}

bool all_clean(const orv_office::Office& office) {
  return std::all_of(office.tabs.begin(), office.tabs.end(), tab_clean);
}

features::KeepingTab keeping_tab(const OfficeTab& tab, const orv_gui::App& cx) {
  const view::ZivuView& v = tab_view(tab).read(cx);
  const auto& document = v.document().read(cx);
  const auto caret = document.caret_place(cx);
  features::KeepingTab k;
  k.id = tab.id;
  k.path = tab.session.path();
  k.name = tab.title ? *tab.title : std::string();
  k.mode = static_cast<features::KeptMode>(v.mode());
  k.place = features::Place{caret.line, caret.column, document.top_line(cx)};
  k.slot = tab.recovery.slot;
  k.unsaved = !tab_clean(tab);
  if (k.unsaved) k.text = features::copy_text(*v.shared_text());
  return k;
}

orv_gui::Task<void> keeping_task(orv_gui::WeakEntity<Desk> desk, orv_gui::AsyncApp app) {
  while (true) {
    auto wait = app.timer(kKeepEvery);
    co_await wait;
    auto kept = orv_office::update_desk_async(desk, app,
                                              [](Desk& d, orv_gui::Window& w, Desk::Cx& c) { d.keep_session(w, c); });
    if (!kept) co_return;
  }
}

orv_gui::Task<void> point_task(orv_gui::WeakEntity<Desk> desk, orv_gui::AsyncApp app, features::PointJob job,
                               orv_platform::AppId id) {
  auto step = app.background_spawn([job, id]() {
    const auto when = std::chrono::system_clock::now();
    auto limits = orv_platform::recovery_limits(id);
    orv::Result<features::RecoveryLimitsRead> read =
        limits
            ? orv::Result<features::RecoveryLimitsRead>(features::RecoveryLimitsRead{limits->keep, limits->megabytes})
            : orv::Result<features::RecoveryLimitsRead>(orv::fail(limits.error()));
    return features::write_point(job, read, when);
  });
  orv::Result<> written = co_await step;
  (void)orv_office::update_desk_async(desk, app, [&](Desk& d, orv_gui::Window&, Desk::Cx& c) {
    d.keep_recovery_point(written, job.fingerprint, job.tab, job.slot_folder, c);
  });
}

orv_gui::Task<void> restore_task(orv_gui::WeakEntity<Desk> desk, orv_gui::AsyncApp app, TabId id,
                                 features::RestoreItem item) {
  auto done = orv_office::update_desk_async(desk, app, [&](Desk& d, orv_gui::Window& w, Desk::Cx& c) -> orv::Result<> {
    const OfficeTab* tab = d.office.find_tab(id);
    if (!tab) return orv::fail(orv::ErrorKind::NotFound, "the tab is gone");
    std::optional<view::ZivuView::Place> place;
    if (item.place) place = view::ZivuView::Place{item.place->line, item.place->column, item.place->top};
    std::optional<std::string> text;
    if (item.unsaved) text = std::move(item.unsaved->text);
    tab_view(*tab).update(c, [&](view::ZivuView& v, view::ZivuView::Cx& vc) {
      v.restore(static_cast<std::uint8_t>(item.mode), place, std::move(text), w, vc);
    });
    // The kept top line comes last: placing the caret may have scrolled the view to it.
    if (place)
      tab_view(*tab).read(c).document().update(c, [&](auto& document, auto& dc) {
        document.set_top_line(place->top_row, dc);
      });
    return {};
  });
  orv::Result<> restored = done ? *done : orv::Result<>(orv::fail(done.error()));
  if (!restored)
    orv::log_warn(features::kRestoreTarget, "zivu: tab {} did not restore: {}", id, restored.error().text());
  co_return;
}

// The lock that could not be put in place ends the start with the report of a lock not taken.
void check_lock(const Desk& d) {
  if (!d.session_parts) return;
  if (auto written = d.session_parts->keeper.restore().lock_written(); !written)
    orv_platform::fatal_startup_report(d.app, written.error().text());
}

// A run that ends with unsaved work keeps its last text: what was typed since the last keeping
// gets its point now, on this thread, and session.json names every slot.
void keep_last_points(Desk& d, Desk::Cx& cx, orv_platform::AppId app) {
  std::vector<features::KeepingTab> tabs;
  for (const OfficeTab& tab : d.office.tabs)
    if (tab.view) tabs.push_back(keeping_tab(tab, cx));
  std::vector<features::NoticeRequest> notices;
  const auto now = std::chrono::system_clock::now();
  auto jobs = d.session_parts->keeper.keep(tabs, d.quitting, now, notices);
  auto limits = orv_platform::recovery_limits(app);
  const orv::Result<features::RecoveryLimitsRead> read =
      limits ? orv::Result<features::RecoveryLimitsRead>(features::RecoveryLimitsRead{limits->keep, limits->megabytes})
             : orv::Result<features::RecoveryLimitsRead>(orv::fail(limits.error()));
  for (const features::PointJob& job : jobs) {
    auto written = features::write_point(job, read, now);
    if (!written)
      orv::log_error(features::kKeepTarget, "zivu: a recovery point for tab {} failed: {}", job.tab,
                     written.error().text());
  }
}

// --- the steps of a tab's upkeep, in the order they run ---

// The document gets the window's look once; later changes of the look reach every tab at once.
void upkeep_look(Desk& d, Desk::SessionParts& parts, TabId id, Desk::Cx& cx) {
  const OfficeTab* tab = d.office.find_tab(id);
  if (!tab->view || !parts.looked.insert(id).second) return;
  const auto look = features::document_look(d.look, orv_tavu_component::theme::Theme::global(cx).code_font);
  tab_view(*tab).read(cx).document().update(cx, [&](auto& document, auto& dc) { document.set_look(look, dc); });
}

// The outcome of an autosave that has ended, then this change counted for the next one.
void upkeep_revision(Desk& d, Desk::SessionParts& parts, TabId id, const orv_gui::AnyEntity& view, Desk::Cx& cx) {
  features::record_autosave_outcome(d.office, parts.autosave, id);
  OfficeTab* tab = d.office.find_tab(id);
  if (tab->session.path()) tab->recovery.autosave.has_file = true;
  const std::uint64_t counter = d.view_changes(view, cx);
  if (counter == tab->recovery.autosave.seen) return;
  tab->recovery.autosave.seen = counter;
  d.start_autosave(id, cx);
}

// A clean tab's text is what the disk held when it was loaded or saved: the comparison's ancestor.
void upkeep_base_text(Desk& d, TabId id, Desk::Cx& cx) {
  const OfficeTab* tab = d.office.find_tab(id);
  if (!tab || !tab->view || !tab_clean(*tab)) return;
  d.outside_book.of(id).base_text = features::copy_text(*tab_view(*tab).read(cx).shared_text());
}

// The tab's item of the last session, asked for once.
void upkeep_restore(Desk& d, Desk::SessionParts& parts, TabId id, Desk::Cx& cx) {
  OfficeTab* tab = d.office.find_tab(id);
  if (!tab || !parts.claimed.insert(id).second) return;
  auto claim = features::claim_restore(parts.keeper.restore(), tab->session.path(), id);
  if (!claim) return;
  if (!claim->item.slot.empty()) tab->recovery.slot = claim->item.slot;
  tab->recovery.last_point = claim->item.unsaved ? std::optional(claim->item.unsaved->at) : std::nullopt;
  // A failure notice before the tab's first point of this run names the point it took over.
  if (claim->item.unsaved) parts.keeper.point_state(id).last_kept_at = claim->item.unsaved->at;
  if (claim->notice) show(d, *claim->notice, cx);
  cx.spawn([id, item = std::move(claim->item)](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp a) mutable {
      return restore_task(std::move(self), std::move(a), id, std::move(item));
    }).detach();
}

// The view's folder follows the tab's file, and the recent list follows where the file lies.
void upkeep_paths(Desk& d, Desk::SessionParts& parts, TabId id, const std::optional<fs::path>& canonical, Desk::Cx& cx) {
  const OfficeTab* tab = d.office.find_tab(id);
  if (!tab || !tab->session.path()) return;
  const fs::path path = *tab->session.path();
  d.follow_tab_folder(id, cx);
  if (!canonical) {
    orv::log_warn(kPlacesTarget, "zivu: {} is gone; the recent list keeps it", path.string());
    return;
  }
  auto recorded = parts.recorded.find(id);
  if (recorded != parts.recorded.end() && orv_files::fs::same_components(recorded->second, *canonical)) return;
  std::optional<fs::path> previous;
  if (recorded != parts.recorded.end()) previous = recorded->second;
  parts.recorded[id] = *canonical;
  // A previous path with nothing there any more was moved or renamed away from.
  if (previous) d.forget_moved_file(*previous, cx);
  d.remember_file(path, cx);
}

// A spot open_at left for this file is shown once its tab is there.
void upkeep_spot(Desk& d, TabId id, const std::optional<fs::path>& canonical, Desk::Cx& cx) {
  if (!canonical) return;
  std::optional<features::PendingSpot> spot = d.take_pending_spot(*canonical);
  if (!spot) return;
  cx.spawn([id, spot = *spot](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp app) -> orv_gui::Task<void> {
      auto shown = app.update_entity(self, [&](Desk& desk, Desk::Cx& c) -> orv::Result<> {
        const OfficeTab* t = desk.office.find_tab(id);
        if (!t || !t->view) return orv::fail(orv::ErrorKind::NotFound, "the tab is gone");
        tab_view(*t).read(c).document().update(c, [&](auto& document, auto& dc) {
          document.move_caret_to(spot.line, spot.column, dc);
          document.set_top_line(spot.line, dc);
        });
        return {};
      });
      orv::Result<> done = shown ? *shown : orv::Result<>(orv::fail(shown.error()));
      if (!done) orv::log_warn(kDeskTarget, "zivu: line {} was not shown: {}", spot.line, done.error().text());
      co_return;
    }).detach();
}

}  // namespace

void Desk::load_session(Cx& cx) {
  auto loaded = features::load_session(app_folder, static_cast<std::int32_t>(::getpid()));
  if (!loaded) orv_platform::fatal_startup_report(app, loaded.error().text());
  session_parts = std::make_shared<SessionParts>(SessionParts{features::SessionKeeper(std::move(loaded->state)),
                                                              {},
                                                              std::move(loaded->reopen),
                                                              std::move(loaded->missing),
                                                              {}});
  // The lock goes to disk while the window builds; by the first frame it is there, or the start
  // ends as it would have ended taking it.
  if (window)
    window->on_first_frame([weak = cx.weak_entity()](orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [](Desk& d, Cx&) { check_lock(d); });
    });
}

void Desk::restore_tabs(const std::vector<std::string>& launch, orv_gui::Window& w, Cx& cx) {
  if (!session_parts) return;
  SessionParts& parts = *session_parts;
  if (launch.empty())
    for (const fs::path& path : parts.reopen) {
      auto canonical = orv_files::fs::canonical(path);
      note_recent((canonical ? *canonical : path).string(), w, cx);
    }
  for (features::RestoreItem& item : parts.keeper.restore().pending) {
    if (!item.unsaved || item.tab) continue;
    const TabId next = office.next_tab_id;
    // The text comes back under the name it had: a file's unsaved text beside the file itself.
    orv_office::open_in_work_dir(*this, features::safe_document_name(item.name), w, cx,
                                 item.name.empty() ? std::nullopt : std::optional<std::string>(item.name));
    if (office.next_tab_id != next) item.tab = next;
  }
  cx.spawn([](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp app) {
      return keeping_task(std::move(self), std::move(app));
    }).detach();
  // A release with unsaved work keeps the points, as a quit does.
  cx.on_release([](Desk& d, orv_gui::App&) {
      if (d.session_parts) d.session_parts->keeper.end_run(all_clean(d.office));
    }).detach();
  cx.on_app_quit([](Desk& d, Cx& c) {
      if (d.session_parts) {
        check_lock(d);
        const bool clean = all_clean(d.office);
        if (!clean) keep_last_points(d, c, d.app);
        d.session_parts->keeper.end_run(clean);
      }
      return orv_gui::Task<void>::ready();
    }).detach();
  for (const std::string& missing : parts.missing)
    show(*this, features::NoticeRequest{features::NoticeKind::Warning, "zivu.restore.missing", {{"file", missing}}},
         cx);
  parts.missing.clear();
}

void Desk::keep_session(orv_gui::Window&, Cx& cx) {
  if (!session_parts) return;
  // A tab whose text never changed since it opened has had no upkeep yet; it claims its item here.
  for (size_t i = 0; i < office.tabs.size(); ++i)
    if (!session_parts->claimed.contains(office.tabs[i].id)) sync_tab(office.tabs[i].id, office.tabs[i].view, cx);
  std::vector<features::KeepingTab> tabs;
  tabs.reserve(office.tabs.size());
  for (const OfficeTab& tab : office.tabs) tabs.push_back(keeping_tab(tab, cx));
  std::vector<features::NoticeRequest> notices;
  auto jobs = session_parts->keeper.keep(tabs, quitting, std::chrono::system_clock::now(), notices);
  for (size_t i = 0; i < tabs.size(); ++i) office.tabs[i].recovery.slot = tabs[i].slot;
  for (features::PointJob& job : jobs)
    cx.spawn([job = std::move(job), id = app](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp a) mutable {
        return point_task(std::move(self), std::move(a), std::move(job), id);
      }).detach();
  for (const auto& notice : notices) show(*this, notice, cx);
}

void Desk::keep_recovery_point(const orv::Result<>& outcome, const std::string& fingerprint, TabId id,
                               const fs::path& slot_folder, Cx& cx) {
  if (!session_parts) return;
  OfficeTab* tab = office.find_tab(id);
  std::optional<std::string> name;
  if (tab) name = tab->title ? *tab->title : std::string();
  const auto now = std::chrono::system_clock::now();
  auto notice = session_parts->keeper.point_done(outcome, fingerprint, id, slot_folder, name,
                                                 *orv_tavu_component::i18n::tr(cx, "office.stopped.never"), now);
  if (tab && outcome) tab->recovery.last_point = now;
  if (notice) show(*this, *notice, cx);
}

void Desk::tab_closed(const OfficeTab& tab, orv_gui::Window&, Cx& cx) {
  if (session_parts) {
    session_parts->keeper.tab_closed(tab.id, tab.recovery.slot);
    session_parts->claimed.erase(tab.id);
    session_parts->looked.erase(tab.id);
    session_parts->recorded.erase(tab.id);
    session_parts->autosave.finish(tab.id);
  }
  features::start_image_release<Desk>({}, cx);
}

void drop_saved_points(Desk& desk, TabId id, const std::string& slot) {
  if (desk.session_parts) desk.session_parts->keeper.tab_saved(id, slot);
}

void Desk::keep_closed_tab(const OfficeTab& tab, orv_gui::Window&, Cx& cx) {
  if (!session_parts) return;
  if (auto notice = session_parts->keeper.keep_closed_tab(tab.recovery.slot, tab.session.path(),
                                                          tab.title ? *tab.title : std::string()))
    show(*this, *notice, cx);
}

void Desk::sync_tab(TabId id, const orv_gui::AnyEntity& view, Cx& cx) {
  disk_watch_folders(cx);
  if (session_parts && office.find_tab(id)) {
    SessionParts& parts = *session_parts;
    upkeep_look(*this, parts, id, cx);
    upkeep_revision(*this, parts, id, view, cx);
    upkeep_base_text(*this, id, cx);
    disk_recheck(id, cx);
    upkeep_restore(*this, parts, id, cx);
  }
  find_step(0, cx);
  git_upkeep(cx);
  // The file's real path, read once for the recent list and the waiting spot.
  std::optional<fs::path> canonical;
  if (const OfficeTab* tab = office.find_tab(id); tab && tab->session.path())
    if (auto real = orv_files::fs::canonical(*tab->session.path())) canonical = std::move(*real);
  if (session_parts) upkeep_paths(*this, *session_parts, id, canonical, cx);
  upkeep_spot(*this, id, canonical, cx);
  cx.notify();
}

void Desk::restore_tabs(orv_gui::Window& w, Cx& cx) { restore_tabs({}, w, cx); }

void Desk::start_autosave(TabId id, Cx& cx) {
  if (!session_parts) return;
  features::start_autosave(*this, id, cx, [](Desk& d) -> features::AutosaveBook& { return d.session_parts->autosave; });
}

void Desk::session_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
