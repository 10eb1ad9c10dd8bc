// `Desk`: the content of an editor window, one per window. It holds the window's documents as
// tabs, the look, the recent list and the state of every banner, dialog and panel the window
// shows; it draws all of it and answers every editor command that reaches its root element.
#pragma once

#include <orv_zivu/desk/tabs.hpp>
#include <orv_zivu/features/look.hpp>
#include <orv_zivu/features/side.hpp>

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
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_zivu::desk {

inline constexpr std::string_view kDeskTarget = "orv_zivu::desk";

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

// The translation key of a refusal code 0 to 18; any other code stops the program.
std::string_view refusal_key(std::uint8_t code);

struct Desk {
  using Cx = orv_gui::Context<Desk>;

  Office office;
  features::Look look;
  std::vector<std::string> recent;
  std::filesystem::path recent_path;
  std::filesystem::path look_path;
  std::optional<GitState> git;
  std::optional<orv_gui::Entity<features::Side>> side;
  // The export panel: the tab it exports and the chosen format, 4 while it is closed.
  TabId export_target = 0;
  std::uint8_t export_format = kExportClosed;
  // The rename dialog: shown while the field is set.
  TabId rename_target = 0;
  std::optional<orv_gui::Entity<orv_tavu_component::forms::text::TextInput>> rename_field;
  // The tab opening's record of open files by path.
  std::unordered_map<std::string, TabId> opened_paths;
  orv_platform::AppId app = orv_platform::AppId::OrvZivu;
  orv_gui::Window* window = nullptr;
  std::vector<orv_gui::Subscription> view_events;
  // What start-up could not read, kept for the start-up step.
  std::optional<orv::Error> look_error;
  std::optional<orv::Error> recent_error;

  // Builds the desk of the main window and its root view, opens the launch files and takes
  // later open requests. Failures before the window has content end the program.
  static orv::Result<orv_gui::AnyView> build(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx);
  // The desk alone over an app folder, for tests and tools: no session, no launch files. Its
  // start-up step runs once the window's root exists.
  static orv_gui::Entity<Desk> create(orv_platform::AppId app, const std::filesystem::path& app_folder,
                                      orv_gui::Window& window, orv_gui::App& cx);
  // Reports what did not read at start and opens the files, once, inside the new desk.
  void start_up(const std::vector<std::string>& launch, Cx& cx);

  orv_gui::AnyElement render(orv_gui::Window& window, Cx& cx);

  // --- notices ---
  // Logged as a warning under "orv_office", then shown on the window's root for five seconds.
  void notice(std::string text, std::uint8_t kind, orv_gui::App& cx) const;
  void notify_refusal(std::uint8_t code, orv_gui::App& cx) const;
  void notify_no_document(orv_gui::App& cx) const;

  // --- tabs ---
  const Tab* active_tab() const { return office.current_tab(); }
  // Opens a file into a new tab in front; a failure shows "office.error.open".
  void open_path(const std::string& path, Cx& cx);
  // An empty document named `name` in a fresh work folder.
  void open_in_work_dir(std::string_view name, Cx& cx);
  void select_tab(TabId id, Cx& cx);
  // Asks first when the tab has unsaved changes.
  void close_tab(TabId id, Cx& cx);
  void close_tab_now(TabId id, Cx& cx);
  bool tab_dirty(const Tab& tab, const orv_gui::App& cx) const;

  // --- command handlers ---
  void run_document_command(const DocumentOp& op, Cx& cx);
  void save_document(TabId id, Cx& cx);
  void save_as_panel(TabId id, Cx& cx);
  void open_export(Cx& cx);
  void start_rename(orv_gui::Window& window, Cx& cx);
  void apply_rename(Cx& cx);
  void check_disk(TabId id, Cx& cx);
  void check_disk_all(Cx& cx);
  void compare_with_disk(TabId id, Cx& cx);
  void copy_as(std::uint8_t kind, Cx& cx);
  void copy_from_view(Cx& cx);
  void paste_into_view(orv_gui::Window& window, Cx& cx);
  void find_command(Cx& cx);
  void print_command(Cx& cx);
  void set_view_mode(std::uint8_t mode, Cx& cx);
  void toggle_source(Cx& cx);
  void open_command(Cx& cx);
  void open_panel(const orv_gui::PanelAnswer& answer, Cx& cx);
  void note_recent(const std::string& path, Cx& cx);
  // Applies a changed look: written to look.json, handed to every document, menus rebuilt.
  void change_look(features::Look next, Cx& cx);

  // --- drawing and routing ---
  orv_gui::Div bind_actions(orv_gui::Div root, Cx& cx);
  orv_gui::Div bind_document_actions(orv_gui::Div root, Cx& cx);
  std::vector<orv_gui::AnyElement> overlays(orv_gui::Window& window, Cx& cx);
};

// The rename field's hint key for a name, none when it is fine.
std::optional<std::string_view> rename_hint(std::string_view name);

}  // namespace orv_zivu::desk
