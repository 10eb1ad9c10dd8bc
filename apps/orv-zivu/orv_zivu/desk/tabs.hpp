// The window's documents as the desk keeps them: the tabs in strip order, the tab in front, the
// opens still running, the one question a window asks at a time, the desk's focus and the way to
// the window's notices.
#pragma once

#include <orv_zivu/engine.hpp>

#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv_ui::shell {
struct Root;
}

namespace orv_zivu::view {
class ZivuView;
}

namespace orv_zivu::desk {

using TabId = std::uint64_t;
using SharedString = std::shared_ptr<const std::string>;

// How a document was judged when it opened; only a normal tab saves in place.
enum class TabKind : std::uint8_t { Risk = 0, Signed = 1, Repaired = 2, Normal = 3 };
// The state of a tab's file on disk as far as saving goes.
enum class SessionState : std::uint8_t { Clean = 0, Saving = 1, ChangedOnDisk = 2, SaveFailed = 3, Dirty = 4 };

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

struct Tab {
  TabId id = 0;
  SharedString name;
  std::optional<std::filesystem::path> path;  // none until an untitled document is saved
  std::optional<orv_gui::Entity<view::ZivuView>> view;
  SharedTextHandle text;
  TabKind kind = TabKind::Normal;
  bool saving = false;
  bool edited = false;
  SessionState session = SessionState::Clean;
  OutsideState outside;
  // The view's edit count when the text was last loaded or saved.
  std::uint64_t saved_edits = 0;
};

struct Opening {
  TabId id = 0;
  SharedString name;
};

// The closing scope of the unsaved-changes question.
enum class CloseScope : std::uint8_t { Tab = 0, Window = 1, Quit = 2 };
// "Tab", "Window", "Quit".
std::string_view close_scope_name(CloseScope scope);

namespace dialog {
struct Unsaved {
  TabId tab = 0;
  CloseScope scope = CloseScope::Tab;
};
struct Conflict {
  TabId tab = 0;
  bool flag = false;
};
}  // namespace dialog
using PendingDialog = std::variant<std::monostate, dialog::Unsaved, dialog::Conflict>;

struct Office {
  std::optional<TabId> current;
  std::vector<Tab> tabs;
  std::vector<Opening> loading;
  PendingDialog dialog;
  orv_gui::FocusHandle focus;
  orv_gui::WeakEntity<orv_ui::shell::Root> root;
  std::filesystem::path work_root;
  TabId next_tab_id = 1;
  std::uint64_t next_work_folder = 1;

  // The first tab with this id, or null.
  Tab* find_tab(TabId id);
  const Tab* find_tab(TabId id) const;
  // The tab in front when it is in the list.
  const Tab* current_tab() const;
  Tab* current_tab();
};

}  // namespace orv_zivu::desk
