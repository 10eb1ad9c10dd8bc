// Opening documents: the one road by which a file or a new document becomes a tab. A start
// records the document as pending, reads it on a background thread under the worker lock, and
// finishes in the window: inspection, work folder, file session, the engine's link, the tab's
// name, and the tab made current. Every failure ends in one notice or the password question.
//
// The application's `Desk` supplies what only it knows (OpensDocuments): how bytes become its
// text file, how a text file becomes a view with its shared text, how a view is watched and
// focused, and how the password question is put.
#pragma once

#include <orv_office/deliver.hpp>
#include <orv_office/files.hpp>
#include <orv_office/inspect.hpp>
#include <orv_office/notice.hpp>
#include <orv_office/office.hpp>
#include <orv_office/recover.hpp>

#include <orv_files/fs.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/result.hpp>
#include <orv/stop.hpp>

#include <unistd.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orv_office {

inline constexpr std::string_view kOpenTarget = "orv_office::open";

struct OpenFile {
  std::filesystem::path path;
  std::string password;  // empty when none was typed
  std::uint64_t claim = 0;  // the id the session registry gave this open
};
struct OpenScratch {
  std::filesystem::path path;  // the document's file inside its own work folder
  std::optional<std::string> title;  // the tab's name; none takes the next "Untitled {n}"
};
struct OpenScratchUnlock {
  std::filesystem::path path;
  std::string password;
};
using OpenRequest = std::variant<OpenFile, OpenScratch, OpenScratchUnlock>;

const std::filesystem::path& request_path(const OpenRequest& request);
// A path as text for the user, invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// What the engine's link of a text file gives the new tab.
struct LinkedDocument {
  std::shared_ptr<TabText> text;
  orv_gui::AnyEntity view;
  std::string fingerprint;
  std::uint64_t changes = 0;  // the view's change counter now
};

template <typename D>
concept OpensDocuments =
    HasOffice<D> && requires(D& d, typename D::TextFile file, std::string bytes, orv_gui::Window& w,
                             orv_gui::Context<D>& cx, const orv_gui::AnyEntity& view, TabId id, std::string path, bool flag) {
      // Background, under the worker lock.
      { D::decode_text_file(std::move(bytes)) } -> std::same_as<orv::Result<typename D::TextFile>>;
      { d.link_document(std::move(file), w, cx) } -> std::same_as<orv::Result<LinkedDocument>>;
      // Subscribes the office to the view's message, refusal and change events.
      d.watch_document_view(view, id, id, w, cx);
      d.focus_view(view, w, cx);
      // The locked-document question: the path, the wrong-password wording, a work-folder document.
      d.request_password(std::move(path), flag, flag, w, cx);
    };

// "doc-{id}" inside the work root, made with its parents.
orv::Result<std::filesystem::path> doc_work_dir(const std::filesystem::path& work_root, TabId id);
// The work root "work" inside the application's folder, made with its parents.
orv::Result<std::filesystem::path> make_work_root(const std::filesystem::path& app_folder);

// "md" or "markdown" from the part after the name's last dot, in ASCII lower case; "md" for
// anything else.
std::string document_format(std::string_view tab_name);

// Reads the whole file. Only regular files are read: a FIFO or a device would hold the read (and
// the worker lock with it) for as long as nobody writes. A refusal for lack of permission comes
// back as a failure of kind other, so that it reaches the open-failure notice, never the password
// question.
orv::Result<std::string> read_document_bytes(const std::filesystem::path& path);

// A regular file of at most 1 MiB: small enough for the start-up to read before its first frame.
bool reads_at_once(const std::filesystem::path& path);

// The read-for-open step, on a background thread under the worker lock.
template <OpensDocuments D>
orv::Result<typename D::TextFile> read_for_open(const std::filesystem::path& path, const WorkerLock& lock) {
  auto held = lock.hold();
  auto bytes = read_document_bytes(path);
  if (!bytes) return orv::fail(std::move(bytes).error());
  return D::decode_text_file(std::move(*bytes));
}

// Logs "orv-zivu: {name} did not open: {error}" at error level and shows "office.error.open".
void open_failed_notice(const Office& office, const std::string& name, const orv::Error& error, orv_gui::App& cx);

// "{process id}-{tab id}": the slot of a document in the recovery index.
std::string index_slot(TabId id);

template <OpensDocuments D>
void open_document(D& desk, TabId id, OpenRequest request, orv::Result<typename D::TextFile> read,
                   orv_gui::Window& window, orv_gui::Context<D>& cx);

namespace detail {
template <OpensDocuments D>
orv_gui::Task<void> open_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, TabId id, OpenRequest request,
                              WorkerLock lock) {
  std::filesystem::path path = request_path(request);
  auto step = cx.background_spawn([path, lock]() { return read_for_open<D>(path, lock); });
  orv::Result<typename D::TextFile> read = co_await step;
  auto done = update_desk_async(desk, cx, [&](D& d, orv_gui::Window& w, orv_gui::Context<D>& c) {
    open_document(d, id, std::move(request), std::move(read), w, c);
  });
  if (!done) orv::log_info(kOpenTarget, "office: tab {} opened after its window: {}", id, done.error().text());
}

// Where an open failed: the permission question is only worth asking where a password could help.
enum class OpenStep : std::uint8_t { Read, Inspect, WorkFolder, Session, Link };

template <OpensDocuments D>
void open_failed(D& desk, const OpenRequest& request, OpenStep step, const orv::Error& error, bool typed,
                 orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  if (const auto* file = std::get_if<OpenFile>(&request)) office.sessions.remove(file->claim);
  // Tabs that are left keep one of them shown, also after a focus that waited for this open.
  if (!office.current && !office.tabs.empty()) office.current = office.tabs.back().id;
  cx.notify();
  const std::filesystem::path& path = request_path(request);
  bool dialog_step = step == OpenStep::Inspect || step == OpenStep::Link;
  if (error.kind() == orv::ErrorKind::PermissionDenied && dialog_step) {
    desk.request_password(path_text(path), typed, !std::holds_alternative<OpenFile>(request), window, cx);
    return;
  }
  open_failed_notice(office, path_text(path), error, cx);
}
}  // namespace detail

// Inside an update of the `Desk`: takes the tab id, lists the document as pending, redraws, and
// reads it on a detached task; while the office reads at once, a small file is opened before this
// returns instead. Returns the id.
template <OpensDocuments D>
TabId begin_open(D& desk, OpenRequest request, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  TabId id = office.take_tab_id();
  if (office.read_at_once && reads_at_once(request_path(request))) {
    // No step can hold the lock yet: the read costs what the first frame gains.
    auto read = read_for_open<D>(request_path(request), office.worker_lock);
    open_document(desk, id, std::move(request), std::move(read), window, cx);
    return id;
  }
  office.loading.push_back({id, std::make_shared<const std::string>(files::file_name_text(request_path(request)))});
  cx.notify();
  cx.spawn([id, request = std::move(request), lock = office.worker_lock](orv_gui::WeakEntity<D> self,
                                                                         orv_gui::AsyncApp a) mutable {
      return detail::open_task<D>(std::move(self), std::move(a), id, std::move(request), lock);
    })
      .detach();
  return id;
}

// Opens a file: a file open already only has its tab shown (none while its first open still
// runs, so the loading line shows); a new one starts an open with its registry claim.
template <OpensDocuments D>
void open_path(D& desk, std::filesystem::path path, std::string password, orv_gui::Window& window,
               orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  auto claim = office.sessions.open(path, false);
  if (!claim) {
    open_failed_notice(office, path_text(path), claim.error(), cx);
    return;
  }
  if (claim->kind == orv_files::session::registry::RegistryOutcome::Kind::Focus) {
    auto it = std::find_if(office.tabs.begin(), office.tabs.end(),
                           [&](const OfficeTab& t) { return t.claim == claim->id; });
    office.current = it == office.tabs.end() ? std::nullopt : std::optional<TabId>(it->id);
    cx.notify();
    return;
  }
  begin_open(desk, OpenFile{std::move(path), std::move(password), claim->id}, window, cx);
}

// Makes "doc-{id}" and an empty file of this name in it (created or truncated, 0666 before the
// umask); returns the file's path.
orv::Result<std::filesystem::path> make_scratch_file(const std::filesystem::path& work_root, TabId id,
                                                     const std::string& file_name);

// Creates a new document: an empty file of this name in the work folder of the id the next open
// takes, opened as an untitled tab, named `title` when one is given (a document brought back
// keeps the name it had).

template <OpensDocuments D>
void open_in_work_dir(D& desk, const std::string& file_name, orv_gui::Window& window, orv_gui::Context<D>& cx,
                      std::optional<std::string> title = std::nullopt) {
  Office& office = desk.office;
  auto file = make_scratch_file(office.work_root, office.next_tab_id, file_name);
  if (!file) {
    open_failed_notice(office, file_name, file.error(), cx);
    return;
  }
  begin_open(desk, OpenScratch{std::move(*file), std::move(title)}, window, cx);
}

// A new document named as "Untitled {n}" would be: the next untitled name comes after it.
void count_untitled_name(Office& office, const std::string& name, const orv_gui::App& cx);

// With indexing on: the recovery entry of a new tab, and the adoption of a recovered document
// with the same path, whose unsaved text is then back.
template <OpensDocuments D>
void index_opened_tab(D& desk, TabId id, const std::filesystem::path& path, bool typed, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  if (!office.recovery_index) return;
  OfficeTab* tab = office.find_tab(id);
  RecoveryIndex& index = *office.recovery_index;
  RecoveryIndexEntry entry{index_slot(id), *tab->title, document_format(*tab->title), typed, false};
  index.entries[id] = entry;
  save_recovery_index(desk, cx);
  auto found = std::find_if(index.recovered.begin(), index.recovered.end(),
                            [&](const RecoveredDocument& r) { return orv_files::fs::same_components(r.path, path); });
  if (found == index.recovered.end()) return;
  RecoveredDocument recovered = std::move(*found);
  index.recovered.erase(found);
  index.entries[id] = RecoveryIndexEntry{recovered.entry.slot, recovered.entry.name, recovered.entry.format,
                                         entry.sealed || recovered.entry.sealed, false};
  if (!index.newest_adopted || std::pair(index.newest_adopted->seconds, index.newest_adopted->nanos) <
                                   std::pair(recovered.newest.seconds, recovered.newest.nanos))
    index.newest_adopted = recovered.newest;
  save_recovery_index(desk, cx);
  tab->session.note_edit();
  std::string at = point_time_text(recovered.newest.seconds, recovered.newest.nanos);
  show_notice(office, office_text(cx, "office.recovery.back", {{"name", recovered.entry.name}, {"at", at}}),
              NoticeKind::Warning, cx);
}

template <OpensDocuments D>
void open_document(D& desk, TabId id, OpenRequest request, orv::Result<typename D::TextFile> read,
                   orv_gui::Window& window, orv_gui::Context<D>& cx) {
  using detail::OpenStep;
  Office& office = desk.office;
  std::erase_if(office.loading, [&](const PendingOpen& p) { return p.id == id; });
  const auto* file_request = std::get_if<OpenFile>(&request);
  bool typed = file_request ? !file_request->password.empty() : std::holds_alternative<OpenScratchUnlock>(request);
  const std::filesystem::path path = request_path(request);
  auto fail = [&](OpenStep step, const orv::Error& e) { detail::open_failed(desk, request, step, e, typed, window, cx); };

  if (!read) return fail(OpenStep::Read, read.error());
  auto inspection = files::inspect_file(files::markdown_formats(), path);
  if (!inspection) return fail(OpenStep::Inspect, inspection.error());

  std::filesystem::path work_folder;
  if (file_request) {
    auto made = doc_work_dir(office.work_root, id);
    if (!made) return fail(OpenStep::WorkFolder, made.error());
    work_folder = std::move(*made);
  } else {
    if (!path.has_parent_path()) orv::stop("a copy sits in its work dir");
    work_folder = path.parent_path();
  }

  auto session = file_request ? orv_files::session::Session::open(path)
                              : orv::Result<orv_files::session::Session>(orv_files::session::Session::without_file());
  if (!session) return fail(OpenStep::Session, session.error());

  auto linked = desk.link_document(std::move(*read), window, cx);
  if (!linked) return fail(OpenStep::Link, linked.error());

  std::string name;
  const auto* scratch = std::get_if<OpenScratch>(&request);
  if (file_request) {
    name = files::file_name_text(path);
  } else if (scratch && scratch->title) {
    name = *scratch->title;
    count_untitled_name(office, name, cx);
  } else {
    ++office.untitled_count;
    name = *office_text(cx, "office.untitled", {{"n", std::to_string(office.untitled_count)}});
  }
  std::optional<Risk> risk = inspection->macros ? std::optional<Risk>(Risk::Macros) : std::nullopt;
  orv::log_info(kOpenTarget, "{}: opened {} as tab {}, risk {}", kAppId, name, id,
                risk ? fmt::format("Some({})", risk_name(*risk)) : std::string("None"));

  desk.watch_document_view(linked->view, linked->changes, id, window, cx);
  desk.focus_view(linked->view, window, cx);

  OfficeTab tab{std::move(*session), file_request ? std::optional<std::uint64_t>(file_request->claim) : std::nullopt,
                {}, std::move(linked->fingerprint), std::move(work_folder), std::make_shared<const std::string>(name),
                std::move(linked->view), std::move(linked->text), id};
  tab.risk = risk;
  tab.recovery.autosave.enabled = true;
  office.push_tab(std::move(tab));
  if (office.find_tab(id) == nullptr) orv::stop("just opened");

  index_opened_tab(desk, id, path, typed, cx);
  cx.notify();
}

}  // namespace orv_office
