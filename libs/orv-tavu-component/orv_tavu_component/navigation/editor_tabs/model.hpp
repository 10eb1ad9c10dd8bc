// The editor tab strip's rules: the owner's tab records, which tab is selected, when the strip
// scrolls to the selection by itself (the first frame, and each time the selection changes), what
// a click on a tab reports, what a drop reports, and the options of the overflow list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::navigation::editor_tabs {

inline constexpr std::string_view tabs_log_target = "orv_tavu_component::navigation::editor_tabs";

struct EditorTab {
  std::string id;
  std::string title;
  std::optional<std::string> icon;  // a name of the kit's icon set
  bool dirty = false;
  bool pinned = false;
  bool preview = false;

  static EditorTab make(std::string id, std::string title) { return EditorTab{std::move(id), std::move(title)}; }
  EditorTab with_icon(std::string name) && {
    icon = std::move(name);
    return std::move(*this);
  }
  EditorTab with_dirty(bool on) && {
    dirty = on;
    return std::move(*this);
  }
  EditorTab with_pinned(bool on) && {
    pinned = on;
    return std::move(*this);
  }
  EditorTab with_preview(bool on) && {
    preview = on;
    return std::move(*this);
  }
};

// The first tab whose id is `selected`.
std::optional<std::size_t> selected_index(const std::vector<EditorTab>& tabs, const std::optional<std::string>& selected);

// What the strip last scrolled into view: never, no selection, or an id.
struct Followed {
  bool ever = false;
  std::optional<std::string> id;
};
// The strip scrolls to its selection when it never did, or when the selection changed since.
bool should_follow(const Followed& followed, const std::optional<std::string>& selected);

// The event word of a primary click: "keep" for the second click of a double click on a preview
// tab, "select" otherwise.
std::string_view click_word(const EditorTab& tab, std::uint32_t click_count, bool keyboard);

// A dragged tab dropped on the tab at `to`: the move to report, none when it lands on itself.
std::optional<std::pair<std::size_t, std::size_t>> drop_move(std::size_t from, std::size_t to);

// The actions a tab shows: the unpin button on a pinned tab; on the others the dirty dot (while
// the pointer is away) and the close button (always on the selected clean tab, else on hover).
struct TabActions {
  bool unpin = false;
  bool dot = false;
  bool close_at_rest = false;  // false: the close button shows only while the pointer is over the tab
};
TabActions tab_actions(const EditorTab& tab, bool selected);

struct OverflowOption {
  std::string value;
  std::string label;
  std::optional<std::string> icon;
};
// Every tab in strip order; an empty strip has no overflow list at all.
std::vector<OverflowOption> overflow_options(const std::vector<EditorTab>& tabs);

}  // namespace orv_tavu_component::navigation::editor_tabs
