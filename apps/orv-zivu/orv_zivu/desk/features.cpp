// The editor's features on the desk: the look, the side pane with the recent places, the opened
// folder and the search, the find layer over the active tab, and the Git state of its file.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/features/find.hpp>
#include <orv_zivu/features/git_status.hpp>
#include <orv_zivu/features/git_status_folder.hpp>
#include <orv_zivu/features/opened_folder.hpp>
#include <orv_zivu/features/recent.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/root.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv/log.hpp>

#include <tuple>

namespace orv_zivu::desk {

namespace model = orv_tavu_component::documents::model;
using orv_tavu_component::forms::text::TextInput;
using orv_tavu_component::forms::text::TextInputEvent;

// What the features keep on the desk.
struct Desk::FeatureParts {
  // The list's file is fixed when the parts are made; a different path set on the desk later does
  // not reach it.
  explicit FeatureParts(std::filesystem::path recent_file) : places(std::move(recent_file)) {}
  std::optional<features::FindLayer> find;
  // Listens to the query field of the find layer. It is replaced when a layer opens and cleared
  // when one closes, so it does not outlast the field it belongs to.
  orv_gui::Subscription find_events;
  features::GitKeeper git;
  // The active tab, its file and the file's stamp when the Git state was last asked for.
  std::optional<std::tuple<TabId, std::optional<std::filesystem::path>, std::optional<orv_files::session::FileStamp>>>
      git_seen;
  features::RecentPlaces places;
  features::OpenedFolder opened;
  std::optional<orv_gui::Entity<features::Side>> side;
  // The Git marks of the opened folder's files, from the newest query that came back.
  std::vector<features::FolderMark> folder_marks;
  // Numbers the folder queries so that late answers can be told apart: when query 8 has been
  // asked, the answer to query 7 is dropped.
  std::uint64_t folder_git_asked = 0;
};

namespace {

// The desk's own form of the Git state, which its status bar draws.
GitState desk_git_state(const features::GitState& s) {
  using K = features::GitKind;
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later. Unknown leaves the switch and is the one state that takes its message along.
  switch (s.kind) {
    case K::Outside: return git::Outside{};
    case K::Unchanged: return git::Unchanged{};
    case K::Changed: return git::Changed{};
    case K::Untracked: return git::Untracked{};
    case K::Ignored: return git::Ignored{};
    case K::Conflicted: return git::Conflicted{};
    case K::NoGit: return git::NoGit{};
    case K::Unknown: break;
  }
  return git::Unknown{s.message};
}

// Empty when the tab is gone or has no view; callers use it as the test of whether there is still
// a document to work on.
std::optional<features::FindDocument> document_of(const Desk& d, TabId id, const orv_gui::App& cx) {
  const OfficeTab* tab = d.office.find_tab(id);
  if (!tab || !tab->view) return std::nullopt;
  return tab_view(*tab).read(cx).document();
}

// What the place operations ask of the desk, valid while this update lasts.
features::PlaceActions place_actions(Desk& d, Desk::Cx& cx) {
  // These callbacks hold the desk and its context by reference. They must be used up within the
  // call they are passed to, and must not be stored or carried into a spawned task.
  features::PlaceActions a;
  a.notify = [&d, &cx](const features::NoticeRequest& n) { d.show_feature_notice(n, cx); };
  a.open_folder = [&d, &cx](const std::filesystem::path& folder) { d.list_folder(folder, cx); };
  a.open_path = [&d, &cx](const std::filesystem::path& path) {
    if (d.window) d.open_file(path.string(), *d.window, cx);
  };
  a.is_open = [&d](const std::filesystem::path& path) -> orv::Result<bool> {
    // Three outcomes are kept apart: the lookup failed, which is passed on as an error, no tab
    // holds the path, which is false, or a tab does, which is true.
    auto held = orv_office::tab_holding_path(d.office, path);
    if (!held) return orv::fail(held.error());
    return held->has_value();
  };
  return a;
}

}  // namespace

Desk::FeatureParts& Desk::features_state() {
  // The parts are made on first use, so the desk's recent_path has to be set before anything here
  // calls this.
  if (!feature_parts) {
    feature_parts = std::make_shared<FeatureParts>(recent_path);
    // Start-up already reported a list that did not read.
    (void)feature_parts->places.read();
  }
  return *feature_parts;
}

// The desk's own copy of the recent list follows the places after every change of them.
static void mirror_recent(Desk& d) {
  // The copy is rebuilt from scratch, which also covers removals and changes of order.
  d.recent.clear();
  for (const auto& p : d.features_state().places.list()) d.recent.push_back(p.string());
}

void Desk::show_feature_notice(const features::NoticeRequest& n, orv_gui::App& cx) const {
  std::vector<orv_ui::i18n::Arg> args;
  for (const auto& [name, value] : n.args) args.push_back({name, value});
  notice(*orv_ui::i18n::text(cx, n.key, args), static_cast<std::uint8_t>(n.kind), cx);
}

// --- the look ---

void Desk::change_look(features::Look next, Cx& cx) {
  look = next;
  // The look is already in force at this point. When it cannot be written down, the user is told,
  // but the change still applies to the open documents and menus below.
  if (auto failed = features::keep_look(look_path, look)) show_feature_notice(*failed, cx);
  const auto document_look = features::document_look(look, orv_tavu_component::theme::Theme::global(cx).code_font);
  // Open documents have their own look and would keep the old one, so it is handed to each; tabs
  // without a view have no document to tell.
  for (const OfficeTab& t : office.tabs) {
    if (!t.view) continue;
    tab_view(t).read(cx).document().update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
      d.set_look(document_look, dc);
    });
  }
  // The menus are built after the look was set, so entries that depend on it are made from the new
  // value.
  orv_ui::shell::refresh_app_menus(app, orv_ui::commands::file_commands(), build_menus(cx), cx);
  cx.notify();
}

// --- find ---

void Desk::find_command(Cx& cx) {
  // A missing window ends in the same notice as a missing tab, since the find layer needs both.
  const OfficeTab* tab = office.current_tab();
  if (!tab || !window) return notify_no_document(cx);
  FeatureParts& f = features_state();
  // With the layer already on this tab the command only moves the focus back to its query; the
  // text and the options in it are kept.
  if (f.find && f.find->tab == tab->id) {
    window->input().focus(f.find->query.read(cx).focus_handle());
    return;
  }
  // A layer belongs to one tab. The one on another tab is closed before the new one is stored,
  // because closing reads the old tab's id to take the marks off its document.
  close_find(cx);
  f.find = features::open_find_layer(tab->id, *window, cx);
  // Typing only refreshes the hits, while Enter goes on to the next one. Other events of the field
  // are ignored.
  f.find_events = cx.subscribe<TextInputEvent>(f.find->query, [](Desk& d, orv_gui::Entity<TextInput>, const TextInputEvent& e, Cx& c) {
    if (e == TextInputEvent::Change) d.find_step(0, c);
    else if (e == TextInputEvent::Submit) d.find_step(1, c);
  });
  cx.notify();
}

void Desk::close_find(Cx& cx) {
  FeatureParts& f = features_state();
  if (!f.find) return;
  // The marks are removed while the layer still says which document they are in. If that tab has
  // been closed, there is nothing to clear.
  if (auto doc = document_of(*this, f.find->tab, cx)) features::show_find_hits(*doc, {}, std::nullopt, cx);
  // The fields go with the layer: keys left in them would reach nothing, not even the desk.
  const bool held = window && features::find_holds_keys(*f.find, *window, cx);
  // Whether the layer held the keys was asked above, because after this line its fields can no
  // longer be compared with the focus.
  f.find.reset();
  f.find_events = {};
  if (held) {
    // The keys go to the tab that is active now, which need not be the one searched. Without a
    // view to take them they go to the office's own focus handle, so that the desk's shortcuts
    // still reach something. A true held implies a window.
    if (const OfficeTab* t = office.current_tab(); t && t->view) focus_view(t->view, *window, cx);
    else window->input().focus(office.focus);
    orv::log_info(features::kFindTarget, "zivu: find closes; the keys go back to the document");
  }
  cx.notify();
}

// The numbers stand for actions: 0 refreshes the hits, 1 goes forward, 2 goes back, 3 replaces one
// hit and 4 replaces all. Values above 4 are handled like 3, since only 4 is tested for.
void Desk::find_step(std::uint8_t step, Cx& cx) {
  FeatureParts& f = features_state();
  if (!f.find) return;
  auto doc = document_of(*this, f.find->tab, cx);
  if (!doc) return;
  // Showing a hit in the visual mode opens its block with the hit selected; the keys stay in the
  // bar's field, or the next Enter would replace the hit with a line break.
  std::optional<orv_gui::FocusHandle> field;
  // Remembers which of the bar's two fields has the focus before the step runs. When neither has
  // it, this stays empty and the focus is left wherever the step puts it.
  if (window) {
    if (window->input().is_focused(f.find->query.read(cx).focus_handle())) field = f.find->query.read(cx).focus_handle();
    else if (f.find->replacement && window->input().is_focused(f.find->replacement->read(cx).focus_handle()))
      field = f.find->replacement->read(cx).focus_handle();
  }
  switch (step) {
    case 0: features::refresh_find(*f.find, *doc, cx); break;
    case 1: features::find_in_document(*f.find, *doc, true, cx); break;
    case 2: features::find_in_document(*f.find, *doc, false, cx); break;
    default:
      // A refused replacement comes back as a notice to show; an empty result means there is
      // nothing to report.
      if (auto refused = features::replace_in_document(*f.find, *doc, step == 4, cx)) show_feature_notice(*refused, cx);
  }
  // The focus is set only if the step really moved it.
  if (field && window && !window->input().is_focused(*field)) window->input().focus(*field);
  cx.notify();
}

void Desk::find_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window_ref, Cx& cx) {
  FeatureParts& f = features_state();
  // A layer whose document is gone is not drawn, though it stays on the desk until it is closed or
  // replaced.
  if (!f.find || !document_of(*this, f.find->tab, cx)) return;
  auto weak = cx.weak_entity();
  // Shared entry for the bar's callbacks. A click can be handled after the layer has closed, so
  // each step runs only while there is one; the steps can then dereference it without a test of
  // their own.
  auto on_desk = [weak](orv_gui::App& a, const std::function<void(Desk&, Cx&)>& step) {
    (void)weak.update(a, [&](Desk& d, Cx& c) {
      if (d.feature_parts && d.feature_parts->find) step(d, c);
    });
  };
  // The callbacks are matched by position: options, next or previous, replace, show the replace
  // row, close. Their order must follow the fields of FindBarActions.
  features::FindBarActions actions{
      [on_desk](features::FindOptions o, orv_gui::Window&, orv_gui::App& a) {
        on_desk(a, [&](Desk& d, Cx& c) {
          // The options are stored before the refresh, which searches with the options found in
          // the layer.
          d.feature_parts->find->options = o;
          d.find_step(0, c);
        });
      },
      [on_desk](bool forward, orv_gui::Window&, orv_gui::App& a) {
        on_desk(a, [&](Desk& d, Cx& c) { d.find_step(forward ? 1 : 2, c); });
      },
      [on_desk](bool all, orv_gui::Window&, orv_gui::App& a) {
        on_desk(a, [&](Desk& d, Cx& c) { d.find_step(all ? 4 : 3, c); });
      },
      [on_desk](bool shown, orv_gui::Window& w, orv_gui::App& a) {
        on_desk(a, [&](Desk& d, Cx& c) {
          features::show_replace_row(*d.feature_parts->find, shown, w, c);
          c.notify();
        });
      },
      [on_desk](orv_gui::Window&, orv_gui::App& a) { on_desk(a, [](Desk& d, Cx& c) { d.close_find(c); }); },
  };
  out.push_back(features::find_layer_element(*f.find, std::move(actions), window_ref, cx));
}

// --- Git ---

// Asks git once about everything under the opened folder; only the newest answer for the folder
// still open marks the file list.
static void refresh_folder_git(Desk& d, Desk::Cx& cx) {
  Desk::FeatureParts& f = d.features_state();
  // The number goes up even when no folder is open, so the answer to a query still running for a
  // folder since closed no longer matches.
  const std::uint64_t asked = ++f.folder_git_asked;
  std::optional<std::filesystem::path> folder = f.opened.folder();
  if (!folder) {
    // A redraw is asked for only if there were marks to remove.
    if (!f.folder_marks.empty()) {
      f.folder_marks.clear();
      cx.notify();
    }
    return;
  }
  // The task gets its own folder and file list, because the desk can change while git runs in the
  // background. It holds the desk weakly, and an answer for a desk that is gone is dropped.
  cx.spawn([folder = *folder, files = f.opened.files(), asked](orv_gui::WeakEntity<Desk> self,
                                                               orv_gui::AsyncApp a) mutable -> orv_gui::Task<void> {
       auto work = a.background_spawn([folder, files = std::move(files)] { return features::folder_git_task(folder, files); });
       features::FolderGit answer = co_await std::move(work);
       (void)a.update_entity(self, [&](Desk& d, Desk::Cx& c) {
         Desk::FeatureParts& parts = d.features_state();
         // The number rules out answers overtaken by a newer query; the folder is compared as
         // well, because another one may have been opened without a query for it having been asked
         // yet.
         if (parts.folder_git_asked != asked || parts.opened.folder() != folder) return;
         // A failure is only logged for debugging and does not end the step: the marks in the
         // answer, whatever they are, still replace the old ones.
         if (answer.failure) orv::log_debug(features::kGitTarget, "zivu: no git marks for {}: {}", folder.string(),
                                            features::git_state_debug(*answer.failure));
         // Equal marks need no redraw. This matters because notifying the desk also wakes the side
         // pane's upkeep.
         if (parts.folder_marks == answer.marks) return;
         parts.folder_marks = std::move(answer.marks);
         c.notify();
       });
     })
      .detach();
}

void Desk::refresh_git(Cx& cx) {
  refresh_folder_git(*this, cx);
  FeatureParts& f = features_state();
  const OfficeTab* tab = office.current_tab();
  // Noted before the refresh, which can drop the state itself. Without a query to run, comparing
  // the two tells whether the desk's copy must go too.
  const bool had = f.git.state().has_value();
  std::optional<features::GitQuery> query =
      f.git.refresh(tab ? std::optional<TabId>(tab->id) : std::nullopt, tab ? tab->session.path() : std::nullopt);
  if (!query) {
    if (had != f.git.state().has_value()) {
      git.reset();
      cx.notify();
    }
    return;
  }
  // The query travels with the task, so that its answer can be matched against the tab active on
  // return and not the one active at the start.
  cx.spawn([query = std::move(*query)](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp a) mutable -> orv_gui::Task<void> {
       auto path = query.path;
       auto work = a.background_spawn([path] { return features::git_status_task(path); });
       features::GitState answer = co_await std::move(work);
       (void)a.update_entity(self, [&](Desk& d, Cx& c) {
         // The current tab is looked up again here, since the user may have switched while git
         // ran. The keeper decides from tab, path and query whether the answer still counts; if
         // not, the desk's state stays as it was.
         const OfficeTab* now = d.office.current_tab();
         FeatureParts& parts = d.features_state();
         if (!parts.git.show(now ? std::optional<TabId>(now->id) : std::nullopt, now ? now->session.path() : std::nullopt,
                             query, std::move(answer)))
           return;
         d.git = desk_git_state(*parts.git.state());
         c.notify();
       });
     })
      .detach();
}

// Asks git again only when the active tab, its path or its file stamp differs from the last time.
// Saving the file under the same path changes the stamp, for example, and leads to one new query;
// typing changes none of the three. With no tab the value is empty, so closing the last tab
// refreshes once and then stays quiet.
void Desk::git_upkeep(Cx& cx) {
  FeatureParts& f = features_state();
  const OfficeTab* tab = office.current_tab();
  decltype(f.git_seen) now;
  if (tab) now.emplace(tab->id, tab->session.path(), tab->session.stamp());
  if (now == f.git_seen) return;
  // Stored before the refresh: its notifications lead back into this method, which then finds
  // equal values and stops instead of asking without end.
  f.git_seen = std::move(now);
  refresh_git(cx);
}

void Desk::open_history(std::filesystem::path path, Cx& cx) {
  // Known obstacles are reported at once, before any background work is started.
  if (std::optional<features::NoticeRequest> blocked = features::history_blocked()) {
    show_feature_notice(*blocked, cx);
    return;
  }
  cx.spawn([path = std::move(path)](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp a) mutable -> orv_gui::Task<void> {
       auto work = a.background_spawn([path] { return features::launch_history(path); });
       orv::Result<> launched = co_await std::move(work);
       // A successful launch is silent; only a failure goes back to the desk as a notice.
       if (launched) co_return;
       features::NoticeRequest failed = features::history_failed(launched.error());
       (void)a.update_entity(self, [&](Desk& d, Cx& c) { d.show_feature_notice(failed, c); });
     })
      .detach();
}

void Desk::notify_git_needs(Cx& cx) { show_feature_notice(features::git_needs_notice(), cx); }

// --- recent places, the opened folder and the side pane ---

void Desk::list_folder(std::filesystem::path folder, Cx& cx) {
  features::OpenedFolder::open_folder(folder);
  // Reading the folder can take long, so it runs in the background, and the desk changes only once
  // the result is in.
  cx.spawn([folder = std::move(folder)](orv_gui::WeakEntity<Desk> self, orv_gui::AsyncApp a) mutable -> orv_gui::Task<void> {
       auto work = a.background_spawn([folder] { return features::list_markdown_files(folder); });
       orv::Result<std::vector<std::string>> files = co_await std::move(work);
       (void)a.update_entity(self, [&](Desk& d, Cx& c) {
         FeatureParts& f = d.features_state();
         // A false result means that the listing was not taken over, and nothing else is touched.
         // After an accepted one the recent list is copied again, since the places took part in
         // the step, and git is asked about the new set of files.
         if (!f.opened.listed(folder, std::move(files), f.places, place_actions(d, c))) return;
         mirror_recent(d);
         refresh_folder_git(d, c);
         c.notify();
       });
     })
      .detach();
}

void Desk::open_place(const std::filesystem::path& path, Cx& cx) {
  // The places decide what opening means here and call back through the actions, to list a folder
  // or open a file.
  features_state().places.open_place(path, place_actions(*this, cx));
  mirror_recent(*this);
  cx.notify();
}

void Desk::note_recent(const std::string& path, orv_gui::Window& w, Cx& cx) {
  // The file is opened first and put on the list second. A false from remember_place skips both
  // the copy and the redraw.
  open_file(path, w, cx);
  if (!features_state().places.remember_place(path, place_actions(*this, cx))) return;
  mirror_recent(*this);
  cx.notify();
}

std::optional<orv_gui::AnyView> Desk::features_side(orv_gui::Window& window_ref, Cx& cx) {
  FeatureParts& f = features_state();
  // The pane is made once, at the first call, and returned from then on. Its callbacks hold the
  // desk weakly: the desk owns the pane, and a strong handle back would keep both alive for good.
  if (!f.side) {
    auto weak = cx.weak_entity();
    features::SideHost host;
    // Gives the pane a picture of the desk at the time of asking. Empty means that the desk is
    // gone, which differs from a desk without a tab or folder.
    host.read = [weak](const orv_gui::App& a) -> std::optional<features::SideWindow> {
      auto desk = weak.upgrade();
      if (!desk) return std::nullopt;
      const Desk& d = desk->read(a);
      features::SideWindow w;
      if (const OfficeTab* tab = d.office.current_tab()) {
        w.active_tab = tab->id;
        if (tab->view) w.document = tab_view(*tab).read(a).document();
      }
      if (d.feature_parts) {
        const FeatureParts& f = *d.feature_parts;
        w.recent = f.places.list();
        w.folder = f.opened.folder();
        w.folder_files = f.opened.files();
        w.folder_revision = f.opened.revision();
        // Marks are passed on only along with an open folder, because old ones can remain until
        // the next git refresh clears them.
        if (w.folder) w.marks = f.folder_marks;
      }
      return w;
    };
    host.search_desk = [weak](const orv_gui::App& a) -> std::optional<features::SearchDesk> {
      auto desk = weak.upgrade();
      if (!desk) return std::nullopt;
      const Desk& d = desk->read(a);
      features::SearchDesk s;
      s.active_tab = d.office.current;
      // Only handles to the texts are gathered here. A tab's text is copied when the search asks
      // for it, so tabs it does not look into cost no copy.
      std::map<TabId, SharedTextHandle> texts;
      for (const OfficeTab& t : d.office.tabs) {
        s.tabs.push_back({t.id, *t.title, t.session.path()});
        if (t.view) texts[t.id] = tab_view(t).read(a).shared_text();
      }
      s.tab_text = [texts](TabId id) -> std::optional<std::string> {
        auto it = texts.find(id);
        // A tab without a view is not in the map, and a handle may be null; both are answered with
        // no text, which is not the same as an empty one.
        if (it == texts.end() || !it->second) return std::nullopt;
        return features::copy_text(*it->second);
      };
      if (d.feature_parts) {
        s.folder = d.feature_parts->opened.folder();
        s.folder_files = d.feature_parts->opened.files();
        s.folder_revision = d.feature_parts->opened.revision();
      }
      return s;
    };
    host.open_place = [weak](const std::filesystem::path& p, orv_gui::Window&, orv_gui::App& a) {
      (void)weak.update(a, [&](Desk& d, Cx& c) { d.open_place(p, c); });
    };
    host.open_at = [weak](std::optional<TabId> tab, const std::filesystem::path& p, std::uint64_t line, std::uint64_t column,
                          orv_gui::Window&, orv_gui::App& a) {
      (void)weak.update(a, [&](Desk& d, Cx& c) { d.open_at(tab, p, line, column, c); });
    };
    host.clear_recent = [weak](orv_gui::Window&, orv_gui::App& a) {
      (void)weak.update(a, [&](Desk& d, Cx& c) {
        // A false result leaves the desk's copy and the screen as they are.
        if (!d.features_state().places.clear_recent(place_actions(d, c))) return;
        mirror_recent(d);
        c.notify();
      });
    };
    // The pane hears of every change of the desk: the Git state follows the active file from there.
    host.changed = [weak](orv_gui::App& a) { (void)weak.update(a, [](Desk& d, Cx& c) { d.git_upkeep(c); }); };
    f.side = features::Side::create(cx.entity(), std::move(host), window_ref, cx);
    // The pane drawn from now on is this one; the desk's list of open documents goes.
    side = f.side;
  }
  return orv_gui::AnyView(*f.side);
}

std::optional<std::filesystem::path> Desk::opened_folder() const {
  // Does not go through features_state, which would create the parts; a const question about the
  // folder must not do that. No parts means no folder.
  if (!feature_parts) return std::nullopt;
  return feature_parts->opened.folder();
}

void Desk::reopen_folder(Cx& cx) {
  // The folder is listed again from disk by the same path as a first opening, so file list, recent
  // places and marks are all renewed. Without a folder this does nothing.
  if (std::optional<std::filesystem::path> folder = opened_folder()) list_folder(*folder, cx);
}

// Adds a file to the recent places without opening it, in contrast to note_recent.
void Desk::remember_file(const std::filesystem::path& path, Cx& cx) {
  if (!features_state().places.remember_place(path, place_actions(*this, cx))) return;
  mirror_recent(*this);
  cx.notify();
}

// There is no result to test here, so the copy and the redraw follow in each case.
void Desk::forget_moved_file(const std::filesystem::path& old_path, Cx& cx) {
  features_state().places.forget_moved(old_path, place_actions(*this, cx));
  mirror_recent(*this);
  cx.notify();
}

std::optional<features::PendingSpot> Desk::take_pending_spot(const std::filesystem::path& canonical) {
  return features_state().places.take_pending(canonical);
}

// Goes to a line and column in a given tab or file. The places get the open tabs as pairs of id
// and path, and answer with the tab that shows the file. No answer means there is no tab to go to
// now, and the method ends.
void Desk::open_at(std::optional<TabId> tab, const std::filesystem::path& path, std::uint64_t line, std::uint64_t column,
                   Cx& cx) {
  FeatureParts& f = features_state();
  std::vector<features::PlaceTab> tabs;
  for (const OfficeTab& t : office.tabs) tabs.push_back({t.id, t.session.path()});
  std::optional<TabId> shown = f.places.open_at(tab, path, line, column, tabs, place_actions(*this, cx));
  if (!shown) return;
  // The tab is selected before the jump, so the place is shown in the document the user now sees.
  // If the tab has no document, it is still selected and only the jump is left out.
  select_tab(*shown, cx);
  if (auto doc = document_of(*this, *shown, cx))
    doc->update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
      d.go_to_place(line, column, dc);
    });
  cx.notify();
}

}  // namespace orv_zivu::desk
