// `Side`: the editor window's side pane. A switch at its top chooses one of three panes: the
// opened folder's Markdown files (or, with no folder open, the recent list), the outline of the
// active document, and the search of the active document or the opened folder. It reads its
// window through `SideHost` at every drawing and asks the window to open or show things; it
// never writes files.
#pragma once

#include <orv_zivu/features/folder_search.hpp>
#include <orv_zivu/features/git_status_folder.hpp>
#include <orv_zivu/menus/choices.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_zivu::features {

inline constexpr std::string_view kSideTarget = "orv_zivu::side";

// The pane shown; the switch's values and what each means are the window's choice rules.
using SidePane = menus::Pane;

// One heading of the active document as the outline shows it.
struct OutlineHeading {
  std::string text;
  std::uint8_t level = 1;
  std::uint64_t line = 0;  // from 0, where the heading starts in the source
};

// What the pane reads of its window for one drawing.
struct SideWindow {
  std::optional<TabId> active_tab;
  // The active tab's document, none without an active tab or once its view is gone.
  std::optional<orv_gui::Entity<orv_tavu_component::documents::model::MarkdownDocument>> document;
  std::vector<std::filesystem::path> recent;  // newest first
  std::optional<std::filesystem::path> folder;
  std::vector<std::string> folder_files;  // relative names, in listing order
  std::uint64_t folder_revision = 0;
  // The Git marks of files under the opened folder, by relative name.
  std::vector<FolderMark> marks;
};

// The window as the pane reaches it. Each member holds the window weakly: once the window is gone
// `read` gives none and the others do nothing.
struct SideHost {
  std::function<std::optional<SideWindow>(const orv_gui::App&)> read;
  // What a search needs of the window, copied now.
  std::function<std::optional<SearchDesk>(const orv_gui::App&)> search_desk;
  std::function<void(const std::filesystem::path&, orv_gui::Window&, orv_gui::App&)> open_place;
  std::function<void(std::optional<TabId>, const std::filesystem::path&, std::uint64_t line, std::uint64_t column,
                     orv_gui::Window&, orv_gui::App&)>
      open_at;
  std::function<void(orv_gui::Window&, orv_gui::App&)> clear_recent;
  // Told after every change of the window, before the pane redraws.
  std::function<void(orv_gui::App&)> changed;
};

// The outline entries of a document's headings, in document order.
std::vector<OutlineHeading> outline_of(const orv_tavu_component::documents::model::MarkdownDocument& doc,
                                       const orv_gui::App& cx);

// The list of open documents the window showed before it had the pane; kept until the window
// builds the pane through `create`.
struct SideEntry {
  std::uint64_t id = 0;
  std::string name;
  bool current = false;
  bool operator==(const SideEntry&) const = default;
};

class Side {
 public:
  using Cx = orv_gui::Context<Side>;

  Side() = default;
  std::vector<SideEntry> entries;
  std::shared_ptr<std::function<void(std::uint64_t, orv_gui::Window&, orv_gui::App&)>> on_pick;
  void show(std::vector<SideEntry> next, Cx& cx);

  // The pane with an empty search field, on Files and "This file". `window_entity` is the window's
  // content, observed so that the pane follows it (and searches again when the scope asks).
  template <typename D>
  static orv_gui::Entity<Side> create(const orv_gui::Entity<D>& window_entity, SideHost host, orv_gui::Window& window,
                                      orv_gui::App& cx) {
    return cx.new_entity<Side>([&](Cx& c) {
      Side side(std::move(host), window, c);
      side.window_watch_ = c.observe(window_entity, [](Side& s, orv_gui::Entity<D>, Cx& sc) { s.window_changed(sc); });
      return side;
    });
  }

  Side(SideHost host, orv_gui::Window& window, Cx& cx);

  orv_gui::AnyElement render(orv_gui::Window& window, Cx& cx);

  // The pane switch's value.
  void choose_pane(std::string_view value, Cx& cx);
  // The scope switch's value; searches again whatever the query.
  void choose_scope(std::string_view value, Cx& cx);
  // Starts a search with the field's text and the scope; returns at once.
  void search(Cx& cx);
  // After every change of the window: searches again when a tab switch or a new folder listing
  // makes the results stale, and redraws.
  void window_changed(Cx& cx);

  SidePane pane() const { return pane_; }
  const SearchState& search_state() const { return search_; }
  const orv_gui::Entity<orv_tavu_component::forms::text::TextInput>& input() const { return input_; }

 private:
  orv_gui::AnyElement open_documents(Cx& cx);
  orv_gui::AnyElement files_pane(const SideWindow& w, Cx& cx);
  orv_gui::AnyElement outline_pane(const SideWindow& w, Cx& cx);
  orv_gui::AnyElement search_pane(const SideWindow& w, Cx& cx);

  SideHost host_;
  SearchState search_;
  orv_gui::Entity<orv_tavu_component::forms::text::TextInput> input_;
  SidePane pane_ = SidePane::Files;
  orv_gui::Subscription input_events_;
  orv_gui::Subscription window_watch_;
};

}  // namespace orv_zivu::features
