// The office state of one window: its document tabs in strip order, the tab that is shown, the
// opens still running, the one office dialog, the recovery index, the engine's stop record and the
// worker lock. The `Desk` holds it as its member `office`; everything here runs on the foreground.
#pragma once

#include <orv_office/recovery_index.hpp>
#include <orv_office/worker_lock.hpp>

#include <orv_files/policy.hpp>
#include <orv_files/session.hpp>
#include <orv_files/session/registry.hpp>

#include <orv_tavu_component/i18n/catalog.hpp>

#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <orv/result.hpp>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv_ui::shell {
struct Root;
}
namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_office {

inline constexpr std::string_view kLogTarget = "orv_office";
// The application id that office log lines and notices name.
inline constexpr std::string_view kAppId = "orv-zivu";

using SharedString = std::shared_ptr<const std::string>;

// How a document was judged when it opened; a tab with a risk never saves in place.
enum class Risk : std::uint8_t { Macros = 0, Signed = 1, Repaired = 2 };
// "Macros", "Signed", "Repaired".
std::string_view risk_name(Risk risk);

// The "then" of a save or a close; None is a plain save.
enum class CloseScope : std::uint8_t { Tab = 0, Window = 1, Quit = 2, None = 3 };
// "Tab", "Window", "Quit", and "None" for a plain save.
std::string_view close_scope_name(CloseScope scope);

// What background steps do with a tab's text. The editor's shared text stands behind it; the
// calls take its text lock and run only inside steps that hold the worker lock.
class TabText {
 public:
  virtual ~TabText() = default;
  // The fingerprint of the text last written and not yet taken, else of the text now.
  virtual std::string snapshot() = 0;
  // Has the engine write the document as "save.{format}" into `work_folder` and returns the
  // bytes read back.
  virtual orv::Result<std::string> write_save_copy(const std::filesystem::path& work_folder,
                                                   std::string_view format) = 0;
};

// The recovery and autosave state of a tab.
struct TabRecovery {
  std::string slot;  // the name of the tab's recovery slot
  orv_files::policy::AutosavePolicy autosave;
  std::optional<std::chrono::system_clock::time_point> last_point;  // none until the first point
};

struct OfficeTab {
  orv_files::session::Session session;
  std::optional<std::uint64_t> claim;  // the tab's file in the window's session registry
  TabRecovery recovery;
  std::string fingerprint;  // of the text as opened or last saved
  std::filesystem::path work_folder;
  SharedString title;
  orv_gui::AnyEntity view;  // the tab's ZivuView
  std::shared_ptr<TabText> text;
  TabId id = 0;
  bool edited = false;
  bool saving = false;
  bool reopen_after_save = false;
  std::optional<Risk> risk;
};

struct PendingOpen {
  TabId id = 0;
  SharedString name;
};

struct LockedRequest {
  std::string path;
  bool wrong_password = false;
  bool more = false;
};

// A save, keep-mine write or Save As check that waits for the running save of its tab.
struct PendingSave {
  enum class Kind : std::uint8_t { Save = 0, KeepMine = 1, SaveAsCheck = 2 };
  TabId tab = 0;
  Kind kind = Kind::Save;
  CloseScope then = CloseScope::None;
  std::filesystem::path chosen;  // the Save As check's path
};

struct StopRecord {
  std::string reason;
  bool flag = false;
};

struct UnsavedDialog {
  TabId tab = 0;
  CloseScope then = CloseScope::None;
};
struct ConflictDialog {
  TabId tab = 0;
  CloseScope then = CloseScope::None;
};
struct LockedDialog {
  std::string path;
  orv_gui::Entity<orv_tavu_component::forms::text::TextInput> password;
  bool wrong_password = false;
  bool more = false;
};
// The one office question a window shows at a time; monostate is none.
using OfficeDialog = std::variant<std::monostate, UnsavedDialog, ConflictDialog, LockedDialog>;

// One action that waits for its tab's next change notice; it runs inside the window.
using WaitingCallback = std::move_only_function<void(orv_gui::Window&, orv_gui::App&)>;

struct Office {
  std::optional<TabId> current;
  orv_files::session::registry::SessionRegistry sessions;
  std::vector<OfficeTab> tabs;
  std::vector<PendingOpen> loading;
  std::filesystem::path work_root;
  std::deque<LockedRequest> locked_queue;
  std::vector<std::pair<TabId, WaitingCallback>> close_waiters;
  std::vector<PendingSave> save_waiters;
  std::optional<RecoveryIndex> recovery_index;
  std::optional<StopRecord> stop;
  OfficeDialog dialog;
  orv_gui::FocusHandle focus;
  WorkerLock worker_lock;
  orv_gui::WeakEntity<orv_ui::shell::Root> root;
  std::optional<orv_gui::AnyWindowHandle> window;
  TabId next_tab_id = 0;
  std::uint32_t untitled_count = 0;
  // Set while the window's start-up opens its documents, so that its first frame shows them.
  bool read_at_once = false;

  // The empty office of a new window; the `Desk` builder makes the worker lock and the work root
  // first.
  static Office make(WorkerLock worker_lock, std::filesystem::path work_root, orv_gui::App& cx);

  // The first tab with this id, or null.
  OfficeTab* find_tab(TabId id);
  const OfficeTab* find_tab(TabId id) const;
  OfficeTab* current_tab();
  const OfficeTab* current_tab() const;

  // The opener's id: the counter's value, which then moves on; ids are never reused.
  TabId take_tab_id() { return next_tab_id++; }
  // Adds a complete tab after every tab opened before it (ids are taken when an open starts) and
  // makes it current.
  void push_tab(OfficeTab tab);
  // Takes the tab out of the strip; when it was current the last tab left becomes current.
  std::optional<OfficeTab> remove_tab(TabId id);
  // Makes an open tab current; an id that names no tab changes nothing. True when it did.
  bool focus_tab(TabId id);
};

// The `Desk` of an application: any entity type whose member `office` is its `Office`.
template <typename D>
concept HasOffice = requires(D& d) {
  { d.office } -> std::convertible_to<Office&>;
};

// True when the tab's file session is not saved or its text differs from the saved one. The view
// must exist.
bool tab_is_unsaved(const OfficeTab& tab);

// The catalogue key of the badge of the current tab, with its {name} argument for
// "office.loading"; an empty key for an empty label.
struct TabBadge {
  std::string_view key;
  std::string name;
  bool operator==(const TabBadge&) const = default;
};
TabBadge tab_badge(const Office& office);
// The badge's text in the current language; empty without a key.
std::string tab_badge_text(const Office& office, const orv_gui::App& cx);

// The catalogue's text of a key in the current language, its placeholders filled.
SharedString office_text(const orv_gui::App& cx, std::string_view key,
                         std::initializer_list<orv_tavu_component::i18n::Arg> args = {});

}  // namespace orv_office
