// The desk's construction, its notices and its tabs: opening a file or a new document into a
// tab, selecting, saving and closing.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/actions.hpp>
#include <orv_zivu/desk/keys.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <orv_zivu/text_file.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/opening.hpp>
#include <orv_ui/shell/root.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/path_list.hpp>
#include <orv_files/save.hpp>

#include <orv_platform/startup.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/stop.hpp>
#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <span>
#include <system_error>

namespace orv_zivu::desk {

namespace fs = std::filesystem;

std::string_view close_scope_name(CloseScope scope) {
  switch (scope) {
    case CloseScope::Tab: return "Tab";
    case CloseScope::Window: return "Window";
    case CloseScope::Quit: return "Quit";
  }
  return "Tab";
}

Tab* Office::find_tab(TabId id) {
  for (Tab& t : tabs)
    if (t.id == id) return &t;
  return nullptr;
}
const Tab* Office::find_tab(TabId id) const { return const_cast<Office*>(this)->find_tab(id); }
Tab* Office::current_tab() { return current ? find_tab(*current) : nullptr; }
const Tab* Office::current_tab() const { return current ? find_tab(*current) : nullptr; }

namespace {

SharedString shared(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// The last component for display, bytes that are not UTF-8 replaced.
std::string file_name_text(const fs::path& path) { return orv::lossy_utf8(path.filename().string()); }

// Only Markdown files are written in place.
bool saves_as_markdown(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".md" || extension == ".markdown";
}

std::string tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<orv_ui::i18n::Arg> args = {}) {
  return *orv_ui::i18n::text(cx, key, args);
}

orv_ui::shell::ToastTone tone_of(std::uint8_t kind) {
  switch (kind) {
    case 1: return orv_ui::shell::ToastTone::Success;
    case 2: return orv_ui::shell::ToastTone::Warning;
    case 3: return orv_ui::shell::ToastTone::Danger;
  }
  return orv_ui::shell::ToastTone::Info;
}

// What start-up read before the desk exists.
struct Start {
  fs::path folder;
  fs::path work;
  features::Look look;
  std::optional<orv::Error> look_error;
  std::vector<std::string> recent;
  std::optional<orv::Error> recent_error;
};

orv::Result<Start> read_start(const fs::path& folder) {
  Start s;
  s.folder = folder;
  s.work = folder / "work";
  ORV_TRY(orv_files::fs::create_folders(s.work, 0777));
  auto look = features::load_look(folder / "look.json");
  if (look) s.look = *look;
  else s.look_error = look.error();
  auto recent = orv_files::recovery::read_path_list(folder / "recent.json");
  if (recent) {
    for (const auto& p : *recent) s.recent.push_back(p.string());
  } else {
    s.recent_error = recent.error();
  }
  return s;
}

orv_gui::Entity<Desk> make_desk(orv_platform::AppId app, Start start, orv_gui::Window& window, orv_gui::App& cx) {
  register_zivu_actions();
  bind_editor_keys(cx);
  auto reserved = cx.reserve_entity<Desk>();
  auto side = cx.new_entity<features::Side>([](orv_gui::Context<features::Side>&) { return features::Side{}; });
  auto desk = cx.insert_entity(std::move(reserved), [&](orv_gui::Context<Desk>&) {
    Desk d;
    d.office.work_root = start.work;
    d.look = start.look;
    d.recent = std::move(start.recent);
    d.recent_path = start.folder / "recent.json";
    d.look_path = start.folder / "look.json";
    d.side = side;
    d.app = app;
    d.window = &window;
    d.look_error = start.look_error;
    d.recent_error = start.recent_error;
    return d;
  });
  auto weak = desk.downgrade();
  side.update(cx, [&](features::Side& s, orv_gui::Context<features::Side>&) {
    s.on_pick = std::make_shared<std::function<void(std::uint64_t, orv_gui::Window&, orv_gui::App&)>>(
        [weak](std::uint64_t id, orv_gui::Window&, orv_gui::App& c) {
          (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.select_tab(id, dc); });
        });
  });
  // The desk holds the keyboard focus from the start, so the editor's keys reach its root element.
  window.input().focus(desk.read(cx).office.focus);
  return desk;
}

}  // namespace

orv_gui::Entity<Desk> Desk::create(orv_platform::AppId app, const fs::path& app_folder, orv_gui::Window& window,
                                   orv_gui::App& cx) {
  auto start = read_start(app_folder);
  if (!start) orv::stop(fmt::format("the desk's folder: {}", start.error().text()));
  return make_desk(app, *start, window, cx);
}

void Desk::start_up(const std::vector<std::string>& launch, Cx& cx) {
  if (look_error) {
    orv::log_info(kDeskTarget, "zivu: the look did not read: {}", look_error->text());
    notice(tr(cx, "office.error.engine", {{"error", look_error->text()}}), kFailure, cx);
    look_error.reset();
  }
  if (recent_error) {
    orv::log_info(kDeskTarget, "zivu: the recent list did not read: {}", recent_error->text());
    notice(tr(cx, "office.error.engine", {{"error", recent_error->text()}}), kFailure, cx);
    recent_error.reset();
  }
  for (const auto& path : launch) open_path(path, cx);
}

orv::Result<orv_gui::AnyView> Desk::build(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx) {
  auto folder = orv_platform::app_folder(app);
  if (!folder) orv_platform::fatal_startup_report(app, folder.error().text());
  auto start = read_start(*folder);
  if (!start) orv_platform::fatal_startup_report(app, start.error().text());
  auto desk = make_desk(app, *start, window, cx);
  auto root = orv_ui::shell::Root::create(app, orv_gui::AnyView(desk), orv_ui::commands::file_commands(), {}, true,
                                          window, cx);
  desk.update(cx, [&](Desk& d, Desk::Cx&) { d.office.root = root.downgrade(); });
  const std::vector<std::string> launch = orv_ui::opening::launch_files(cx);
  desk.update(cx, [&](Desk& d, Desk::Cx& dc) { d.start_up(launch, dc); });
  auto weak = desk.downgrade();
  orv_ui::opening::on_open(cx, [weak](const std::string& path, orv_gui::App& c) {
    (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.open_path(path, dc); });
  });
  return orv_gui::AnyView(root);
}

void Desk::notice(std::string text, std::uint8_t kind, orv_gui::App& cx) const {
  orv::log_warn("orv_office", "{}: {}", "orv-zivu", text);
  auto root = office.root.upgrade();
  if (!root) return;
  auto message = shared(std::move(text));
  root->update(cx, [&](orv_ui::shell::Root& r, orv_gui::Context<orv_ui::shell::Root>& rc) {
    r.notify(message, tone_of(kind), rc);
  });
}

void Desk::notify_refusal(std::uint8_t code, orv_gui::App& cx) const { notice(tr(cx, refusal_key(code)), kInfo, cx); }

void Desk::notify_no_document(orv_gui::App& cx) const {
  notice(tr(cx, "command.blocked.no_document"), kBlocked, cx);
}

bool Desk::tab_dirty(const Tab& tab, const orv_gui::App& cx) const {
  if (tab.session != SessionState::Clean || tab.edited) return true;
  return tab.view && tab.view->read(cx).edit_count() != tab.saved_edits;
}

void Desk::open_path(const std::string& path, Cx& cx) {
  orv::log_info(kDeskTarget, "zivu: asked to open {}", path);
  const std::string name = file_name_text(path);
  auto failed = [&](const std::string& error) {
    notice(tr(cx, "office.error.open", {{"name", name}, {"error", error}}), kFailure, cx);
  };
  std::error_code canonical_error;
  const std::optional<fs::path> canonical = fs::weakly_canonical(fs::absolute(path), canonical_error);
  if (canonical_error) return failed(canonical_error.message());
  const std::string key = canonical->string();
  if (auto it = opened_paths.find(key); it != opened_paths.end() && office.find_tab(it->second))
    return select_tab(it->second, cx);
  std::error_code ec;
  if (fs::is_directory(*canonical, ec)) return failed("it is a folder");
  auto bytes = orv::read_file(*canonical);
  if (!bytes) return failed(bytes.error().text());
  auto file = decode_text_file(std::move(*bytes));
  if (!file) return failed(file.error().text());

  Tab tab;
  tab.id = office.next_tab_id++;
  tab.name = shared(name);
  tab.path = *canonical;
  const std::string fingerprint = text_fingerprint(file->text);
  tab.text = std::make_shared<SharedText>(std::move(*file));
  auto text = tab.text;
  orv_gui::Window& w = *window;
  tab.view = cx.new_entity<view::ZivuView>(
      [&](view::ZivuView::Cx& vc) { return view::ZivuView(text, fingerprint, w, vc); });
  tab.view->update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) {
    v.set_folder(canonical->parent_path(), vc);
    v.document().update(vc, [&](auto& d, auto& dc) { d.set_look(features::document_look(look), dc); });
  });
  view_events.push_back(cx.subscribe<view::ViewEvent>(
      *tab.view, [](Desk& d, orv_gui::Entity<view::ZivuView>, const view::ViewEvent& e, Cx& dc) {
        if (const auto* r = std::get_if<view::event::Refusal>(&e)) d.notify_refusal(r->code, dc);
        else if (const auto* n = std::get_if<view::event::Notice>(&e)) d.notice(n->text, kInfo, dc);
      }));
  opened_paths[key] = tab.id;
  office.current = tab.id;
  office.tabs.push_back(std::move(tab));
  cx.notify();
}

void Desk::open_in_work_dir(std::string_view name, Cx& cx) {
  const fs::path folder = office.work_root / fmt::format("doc-{}", office.next_work_folder++);
  const fs::path file = folder / std::string(name);
  auto failed = [&](const std::string& error) {
    notice(tr(cx, "office.error.open", {{"name", std::string(name)}, {"error", error}}), kFailure, cx);
  };
  if (auto made = orv_files::fs::create_folders(folder, 0777); !made) return failed(made.error().text());
  if (auto wrote = orv_files::save::write_small_file(file, {}); !wrote) return failed(wrote.error().text());
  open_path(file.string(), cx);
  // A document of the work folder has no file of the user's yet: saving asks where.
  if (Tab* t = office.current_tab(); t && t->path && t->path->parent_path() == fs::weakly_canonical(folder)) {
    opened_paths.erase(t->path->string());
    t->path.reset();
  }
}

void Desk::select_tab(TabId id, Cx& cx) {
  if (!office.find_tab(id)) return;
  office.current = id;
  cx.notify();
}

void Desk::close_tab(TabId id, Cx& cx) {
  orv::log_info("orv_office", "office: closing tab {} asked, then {}", id, 0);
  const Tab* tab = office.find_tab(id);
  if (!tab) return;
  if (tab_dirty(*tab, cx)) {
    office.dialog = dialog::Unsaved{id, CloseScope::Tab};
    cx.notify();
    return;
  }
  close_tab_now(id, cx);
}

void Desk::close_tab_now(TabId id, Cx& cx) {
  auto it = std::find_if(office.tabs.begin(), office.tabs.end(), [&](const Tab& t) { return t.id == id; });
  if (it == office.tabs.end()) return;
  const size_t at = static_cast<size_t>(it - office.tabs.begin());
  if (it->path) opened_paths.erase(it->path->string());
  office.tabs.erase(it);
  if (office.current == id) {
    if (office.tabs.empty()) office.current.reset();
    else office.current = office.tabs[std::min(at, office.tabs.size() - 1)].id;
  }
  cx.notify();
}

void Desk::save_document(TabId id, Cx& cx) {
  Tab* tab = office.find_tab(id);
  if (!tab) return;
  if (!tab->path) return save_as_panel(id, cx);
  const std::string name = *tab->name;
  auto failed = [&](const std::string& error) {
    tab->session = SessionState::SaveFailed;
    notice(tr(cx, "office.error.save", {{"name", name}, {"error", error}}), kFailure, cx);
    cx.notify();
  };
  if (!saves_as_markdown(*tab->path)) return failed(fmt::format("cannot save {}", tab->path->extension().string()));
  auto target = orv_files::save::resolve_target(*tab->path);
  if (!target) return failed(target.error().text());
  std::string bytes;
  {
    auto guard = tab->text->lock();
    bytes = encode_text_file(guard.file(), guard.text());
    guard.written() = text_fingerprint(guard.text());
  }
  auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (auto wrote = orv_files::save::write_file_atomically(*target, span, 0); !wrote) return failed(wrote.error().text());
  tab->session = SessionState::Clean;
  tab->edited = false;
  if (tab->view) tab->saved_edits = tab->view->read(cx).edit_count();
  cx.notify();
}

void Desk::save_as_panel(TabId id, Cx& cx) {
  const Tab* tab = office.find_tab(id);
  if (!tab) return;
  orv_gui::SavePanelOptions options;
  options.suggested_name = tab->path ? tab->path->filename().string() : *tab->name;
  if (!options.suggested_name.ends_with(".md") && !options.suggested_name.ends_with(".markdown"))
    options.suggested_name += ".md";
  auto answer = orv_gui::save_panel(cx, options);
  cx.spawn([id, answer = std::move(answer)](orv_gui::WeakEntity<Desk> weak, orv_gui::AsyncApp a) mutable
           -> orv_gui::Task<void> {
    orv_gui::PanelAnswer got = co_await std::move(answer);
    (void)a.update_entity(weak, [&](Desk& d, Desk::Cx& dc) {
      if (got.kind == orv_gui::PanelAnswer::Kind::Failed)
        return d.notice(tr(dc, "office.error.panel", {{"error", got.error}}), kFailure, dc);
      if (got.kind != orv_gui::PanelAnswer::Kind::Paths || got.paths.empty()) return;
      Tab* t = d.office.find_tab(id);
      if (!t) return;
      if (t->path) d.opened_paths.erase(t->path->string());
      t->path = fs::path(got.paths.front());
      t->name = shared(file_name_text(*t->path));
      d.opened_paths[t->path->string()] = id;
      d.save_document(id, dc);
    });
  }).detach();
}

void Desk::note_recent(const std::string& path, Cx& cx) {
  open_path(path, cx);
  auto list = orv_files::recovery::add_to_path_list(recent_path, path);
  if (!list) {
    notice(tr(cx, "office.error.engine", {{"error", list.error().text()}}), kFailure, cx);
    return;
  }
  recent.clear();
  for (const auto& p : *list) recent.push_back(p.string());
}

}  // namespace orv_zivu::desk
