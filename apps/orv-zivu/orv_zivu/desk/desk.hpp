// `Desk`: the content of an editor window, one per window. It holds the window's documents as
// tabs in the office's records, the look, the recent list and the state of every banner, dialog
// and panel the window shows; it draws all of it and answers every editor command that reaches its
// root element. The office's open, save, close and dialog flows call back into it through the
// hooks below.
#pragma once

#include <orv_zivu/engine.hpp>
#include <orv_zivu/export/panel.hpp>
#include <orv_zivu/export/running.hpp>
#include <orv_zivu/features/compare.hpp>
#include <orv_zivu/features/look.hpp>
#include <orv_zivu/features/outside.hpp>
#include <orv_zivu/features/recent.hpp>
#include <orv_zivu/features/side.hpp>
#include <orv_zivu/text_file.hpp>

#include <orv_office/lifecycle.hpp>

#include <orv_ui/commands/commands.hpp>

#include <orv_platform/storage.hpp>

#include <orv_tavu_component/documents/document/commands.hpp>
#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>
#include <orv_gui/window/portal.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_zivu::view {
class ZivuView;
}

namespace orv_zivu::desk {

inline constexpr std::string_view kDeskTarget = "orv_zivu::desk";

using orv_office::CloseScope;
using orv_office::OfficeTab;
using orv_office::SharedString;
using orv_office::TabId;

// Notice kinds: plain information and refusals, a blocked command, a failure.
inline constexpr std::uint8_t kInfo = 0, kBlocked = 2, kFailure = 3;
// The export format choice when the export panel is closed.
inline constexpr std::uint8_t kExportClosed = 4;

// Git state of the active file; the variant names are its log form.
namespace git {
struct Outside {};
struct Unchanged {};
struct Changed {};
struct Untracked {};
struct Ignored {};
struct Conflicted {};
struct NoGit {};
struct Unknown {
  std::string text;
};
}  // namespace git
using GitState = std::variant<git::Outside, git::Unchanged, git::Changed, git::Untracked, git::Ignored,
                              git::Conflicted, git::NoGit, git::Unknown>;
// "Outside", …, `Unknown("text")`.
std::string git_state_name(const GitState& state);

// What happened to a tab's file on disk while it was open.
namespace outside {
struct Quiet {};
struct Changed {};
struct Deleted {};
struct NotFollowed {
  std::string why;
};
}  // namespace outside
using OutsideState = std::variant<outside::Quiet, outside::Changed, outside::Deleted, outside::NotFollowed>;

// The outcome of a comparison with the disk.
enum class CompareChoice : std::uint8_t { Disk = 0, Mine = 1, Merged = 2 };
std::string_view compare_choice_name(CompareChoice choice);

// One document command with its fixed value, run once on the active tab's document.
struct DocumentOp {
  enum class Kind : std::uint8_t { Block, Table, Format, InsertTable };
  Kind kind = Kind::InsertTable;
  orv_tavu_component::documents::document::BlockCommand block;
  orv_tavu_component::documents::document::TableCommand table{};
  orv_tavu_component::documents::document::InlineFormat format{};

  static DocumentOp of(orv_tavu_component::documents::document::BlockCommand c) { return {Kind::Block, c, {}, {}}; }
  static DocumentOp of(orv_tavu_component::documents::document::TableCommand c) { return {Kind::Table, {}, c, {}}; }
  static DocumentOp of(orv_tavu_component::documents::document::InlineFormat f) { return {Kind::Format, {}, {}, f}; }
  static DocumentOp insert_table() { return {}; }
  // The outcome byte: 19 when taken, else a refusal code.
  std::uint8_t run(orv_tavu_component::documents::model::MarkdownDocument& document,
                   orv_gui::Context<orv_tavu_component::documents::model::MarkdownDocument>& cx) const;
};

// The catalogue's text of a key in the current language, its placeholders filled.
std::string desk_text(const orv_gui::App& cx, std::string_view key,
                      std::initializer_list<orv_tavu_component::i18n::Arg> args = {});

// The translation key of a refusal code 0 to 18; any other code stops the program.
std::string_view refusal_key(std::uint8_t code);

// The tab's view as the editor's own view type; a tab always holds a live one.
orv_gui::Entity<view::ZivuView> tab_view(const OfficeTab& tab);

struct Desk {
  using Cx = orv_gui::Context<Desk>;
  using TextFile = orv_zivu::TextFile;

  orv_office::Office office;
  orv_platform::AppId app = orv_platform::AppId::OrvZivu;
  orv_gui::Window* window = nullptr;
  std::filesystem::path app_folder;
  // The view events each tab's view sends the desk, kept as long as the desk.
  std::vector<orv_gui::Subscription> view_events;
  // Set while a window close or a quit walks the tabs.
  bool quitting = false;
  // How the walk's end closes the window (false) or quits (true); unset, the window goes and the
  // program ends. The test window records it here instead.
  std::function<void(bool quit, orv_gui::App&)> end_program;
  // The locked-document dialog's error line for what was typed, cleared with the dialog.
  std::optional<SharedString> locked_error;
  // What start-up could not read, kept for the start-up step.
  std::optional<orv::Error> look_error;
  std::optional<orv::Error> recent_error;

  // Builds the desk of the main window and its root view, opens the launch files and takes
  // later open requests. Failures before the window has content end the program.
  static orv::Result<orv_gui::AnyView> build(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx);
  // The desk alone over an app folder, for tests and tools: no launch files. Its start-up step
  // runs once the window's root exists.
  static orv_gui::Entity<Desk> create(orv_platform::AppId app, const std::filesystem::path& app_folder,
                                      orv_gui::Window& window, orv_gui::App& cx);
  // Reports what did not read at start, brings back the last session and opens the files, once,
  // inside the new desk.
  void start_up(const std::vector<std::string>& launch, Cx& cx);
  // The window's desktop close: the office walks the tabs and only a yes closes at once.
  void watch_window_close(orv_gui::Window& window, Cx& cx);
  // Each time the window becomes active: the opened folder is listed again, then Git is asked.
  void window_became_active(Cx& cx);

  orv_gui::AnyElement render(orv_gui::Window& window, Cx& cx);

  // --- notices ---
  // Logged as a warning under "orv_office", then shown on the window's root for five seconds.
  void notice(std::string text, std::uint8_t kind, orv_gui::App& cx) const;
  void notify_refusal(std::uint8_t code, orv_gui::App& cx) const;
  void notify_no_document(orv_gui::App& cx) const;

  // --- the office's hooks ---
  static orv::Result<TextFile> decode_text_file(std::string bytes);
  orv::Result<orv_office::LinkedDocument> link_document(TextFile file, orv_gui::Window& window, Cx& cx);
  void watch_document_view(const orv_gui::AnyEntity& view, std::uint64_t changes, TabId id, orv_gui::Window& window,
                           Cx& cx);
  void focus_view(const orv_gui::AnyEntity& view, orv_gui::Window& window, Cx& cx);
  void request_password(std::string path, bool wrong, bool work_folder, orv_gui::Window& window, Cx& cx);
  std::uint64_t view_changes(const orv_gui::AnyEntity& view, const orv_gui::App& cx) const;
  void store_saved_fingerprint(const orv_gui::AnyEntity& view, std::string fingerprint, orv_gui::Window& window,
                               Cx& cx);
  void reopen_saved_tab(TabId id, orv_gui::Window& window, Cx& cx);
  void notify_quit_stopped(orv_gui::Window& window, Cx& cx);
  void close_window(orv_gui::Window& window, Cx& cx);
  void quit_app(orv_gui::Window& window, Cx& cx);

  // --- document bookkeeping ---
  // The view's message for the tab: a failure notice, or a log line once the tab is gone.
  void report_engine_message(TabId id, const std::string& message, Cx& cx);
  // The view's change notice: the tab's edited flag and its session follow the text.
  void track_view_change(std::uint64_t& kept_changes, TabId id, const orv_gui::AnyEntity& view, Cx& cx);
  // The view's picture folder follows the tab's file.
  void follow_tab_folder(TabId id, Cx& cx);

  // --- tabs and file commands ---
  const OfficeTab* active_tab() const { return office.current_tab(); }
  // The last tab the start-up asked to open: it stays in front whatever order the opens end in,
  // until the user picks a tab or opens a document of their own.
  std::optional<TabId> start_front;
  // A tab joined the strip: while the start-up's opens run, the last of them that opened is shown.
  void keep_start_front(TabId joined, Cx& cx);
  // Opens a file through the office into a tab (or shows the tab that holds it).
  void open_file(const std::string& path, orv_gui::Window& window, Cx& cx);
  // A path named at launch or handed over by a later start: opened as a place, so that a folder
  // goes to the side pane and a file already open is noted in the recent list.
  void open_named(const std::string& path, Cx& cx) { open_place(std::filesystem::path(path), cx); }
  void new_document(orv_gui::Window& window, Cx& cx);
  void select_tab(TabId id, Cx& cx);
  void save_command(orv_gui::Window& window, Cx& cx);
  void save_as_command(orv_gui::Window& window, Cx& cx);
  void close_command(orv_gui::Window& window, Cx& cx);
  void quit_command(orv_gui::Window& window, Cx& cx);
  void press_dialog(std::string_view button, orv_gui::Window& window, Cx& cx);
  void open_locked_document(orv_gui::Window& window, Cx& cx);

  // --- command handlers ---
  void run_document_command(const DocumentOp& op, Cx& cx);
  void set_view_mode(std::uint8_t mode, Cx& cx);
  // The mode switch's choice: "visual", "source" or "preview" for the active tab; anything else
  // changes nothing.
  void on_mode_choice(std::string_view value, Cx& cx);
  void toggle_source(Cx& cx);
  void open_command(Cx& cx);
  void open_panel(const orv_gui::PanelAnswer& answer, Cx& cx);

  // --- drawing and routing ---
  orv_gui::Div bind_actions(orv_gui::Div root, Cx& cx);
  orv_gui::Div bind_document_actions(orv_gui::Div root, Cx& cx);
  std::vector<orv_gui::AnyElement> overlays(orv_gui::Window& window, Cx& cx);
  void office_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);

  // --- disk, rename and compare ---
  // The rename dialog: shown while the field is set.
  TabId rename_target = 0;
  std::optional<orv_gui::Entity<orv_tavu_component::forms::text::TextInput>> rename_field;
  // The outside-change records by tab, the folders watched and their watcher.
  features::OutsideBook outside_book;
  // The comparison with the disk while its dialog is open.
  std::optional<features::CompareDialog> compare;
  // Kept only while a desk test still writes it; the banner reads `outside_book`.
  std::map<TabId, OutsideState> outside;
  // The tab's outside-change state as the banner draws it.
  OutsideState outside_state(TabId id) const;
  void check_disk(TabId id, orv_gui::Window& window, Cx& cx);
  void check_disk_all(orv_gui::Window& window, Cx& cx);
  // The banner's Compare…: opens the comparison of the tab's text with the disk's.
  void compare_with_disk(TabId id, orv_gui::Window& window, Cx& cx);
  // One of the comparison's three buttons.
  void settle_compare(features::CompareChoice choice, Cx& cx);
  void start_rename(orv_gui::Window& window, Cx& cx);
  void apply_rename(Cx& cx);
  void disk_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);
  // The watch follows the folders of the open files; rebuilt only when their list changed.
  void disk_watch_folders(Cx& cx);
  // A check of the tab that waited for its save runs once the save is over.
  void disk_recheck(TabId id, Cx& cx);
  // The steps the outside-change flows lend from the desk.
  SharedTextHandle disk_shared_text(const OfficeTab& tab, Cx& cx);
  bool disk_unsaved(const OfficeTab& tab, Cx& cx);
  void disk_replaced(TabId id, const TextFile& file, bool load_text, Cx& cx);
  void disk_put_text(TabId id, std::string text, Cx& cx);
  void disk_notice(std::string_view key, std::vector<std::pair<std::string, std::string>> args, std::uint8_t kind,
                   Cx& cx);
  void disk_refresh_git(Cx& cx);
  void disk_start_autosave(TabId id, Cx& cx);
  void disk_save(TabId id, Cx& cx);
  void disk_sync_tab(TabId id, Cx& cx);
  void disk_reopen_folder(Cx& cx);

  // --- session ---
  void load_session(Cx& cx);
  void restore_tabs(orv_gui::Window& window, Cx& cx);
  void keep_session(orv_gui::Window& window, Cx& cx);
  void tab_closed(const OfficeTab& tab, orv_gui::Window& window, Cx& cx);
  void keep_closed_tab(const OfficeTab& tab, orv_gui::Window& window, Cx& cx);
  // The features' upkeep of a tab after each change notice of its view, also once the tab is gone.
  void sync_tab(TabId id, const orv_gui::AnyEntity& view, Cx& cx);
  void session_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);
  // The kept files reopen only when no file was named at launch.
  void restore_tabs(const std::vector<std::string>& launch, orv_gui::Window& window, Cx& cx);
  // Counts a change of the tab for autosave and starts the tick that may save it.
  void start_autosave(TabId id, Cx& cx);
  // The outcome of a recovery point write, back on the foreground thread.
  void keep_recovery_point(const orv::Result<>& outcome, const std::string& fingerprint, TabId id,
                           const std::filesystem::path& slot_folder, Cx& cx);
  // The session's records, the autosaves in flight and the restore marks (desk/session.cpp).
  struct SessionParts;
  std::shared_ptr<SessionParts> session_parts;

  // --- features: look, side pane, find, recent, git ---
  features::Look look;
  std::vector<std::string> recent;
  std::filesystem::path recent_path;
  std::filesystem::path look_path;
  std::optional<GitState> git;
  std::optional<orv_gui::Entity<features::Side>> side;
  // The tab opening's record of open files by path.
  std::unordered_map<std::string, TabId> opened_paths;
  void find_command(Cx& cx);
  // Applies a changed look: written to look.json, handed to every document, menus rebuilt.
  void change_look(features::Look next, Cx& cx);
  // Opens the path in a tab and puts it first in the recent list.
  void note_recent(const std::string& path, orv_gui::Window& window, Cx& cx);
  // The side pane's view for this frame, none without one.
  std::optional<orv_gui::AnyView> features_side(orv_gui::Window& window, Cx& cx);
  void find_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);
  // The find layer, the Git keeper, the recent places, the opened folder and the side pane
  // (desk/features.cpp).
  struct FeatureParts;
  std::shared_ptr<FeatureParts> feature_parts;
  FeatureParts& features_state();
  // A feature's notice in the user's language.
  void show_feature_notice(const features::NoticeRequest& n, orv_gui::App& cx) const;
  void close_find(Cx& cx);
  // 0 search again, 1 next, 2 previous, 3 replace one, 4 replace all.
  void find_step(std::uint8_t step, Cx& cx);
  // Asks git about the active tab's file, or clears the badge for an untitled tab.
  void refresh_git(Cx& cx);
  // Asks again only when the active tab, its file or the file's stamp changed since the last ask.
  void git_upkeep(Cx& cx);
  // The badge's clicks: the file's history in the suite's Git application, or why there is none.
  void open_history(std::filesystem::path path, Cx& cx);
  void notify_git_needs(Cx& cx);
  // A place picked by the user: a folder is listed in the side pane, a file opens in a tab.
  void open_place(const std::filesystem::path& path, Cx& cx);
  void list_folder(std::filesystem::path folder, Cx& cx);
  // A search hit's spot: the tab showing the file comes forward at the spot, or the file opens.
  void open_at(std::optional<TabId> tab, const std::filesystem::path& path, std::uint64_t line, std::uint64_t column,
               Cx& cx);
  // The folder last listed with success, none until one was.
  std::optional<std::filesystem::path> opened_folder() const;
  // Lists the opened folder again when one is open (after a rename, on the window's return).
  void reopen_folder(Cx& cx);
  // A tab's file, by the path it has: put first in the recent list without opening anything.
  void remember_file(const std::filesystem::path& path, Cx& cx);
  // A tab left `old_path`: when nothing lies there any more it leaves recent.json and the list.
  void forget_moved_file(const std::filesystem::path& old_path, Cx& cx);
  // The spot open_at left for a file not yet open, taken when a tab with that canonical path is set up.
  std::optional<features::PendingSpot> take_pending_spot(const std::filesystem::path& canonical);

  // --- copy and paste ---
  // The one copy as that is running: a new one drops it, which cancels it.
  std::optional<orv_gui::Task<void>> copy_running;
  void copy_as(std::uint8_t kind, Cx& cx);
  void copy_from_view(Cx& cx);
  void paste_into_view(orv_gui::Window& window, Cx& cx);
  void copy_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);

  // --- menus ---
  // The editor's menus for the window's root, from the look.
  std::vector<orv_ui::commands::Menu> build_menus(const orv_gui::App& cx) const;
  void menu_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);

  // --- export and printing ---
  // The export panel, drawn while it is set.
  std::optional<exporting::ExportPanel> export_panel;
  // The exports running in the background, each drawn with its progress and Cancel once it is slow.
  exporting::RunningExports running_exports;
  // The strips of the exports that have run past a second.
  void export_progress_strips(std::vector<orv_gui::AnyElement>& out, Cx& cx);
  // Takes the print copies; left empty, the desktop's print dialog does.
  orv_office::PrintJob print_job;
  // A copy of the tab's text under its text lock and the view's revision; none without its view.
  std::optional<exporting::ExportSource> export_source(const orv_office::OfficeTab& tab, orv_gui::App& cx);
  void open_export(Cx& cx);
  void print_command(Cx& cx);
  void export_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window& window, Cx& cx);
};

// The rename field's hint key for a name, none when it is fine.
std::optional<std::string_view> rename_hint(std::string_view name);

}  // namespace orv_zivu::desk
