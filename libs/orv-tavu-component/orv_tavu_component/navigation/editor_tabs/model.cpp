/*
 * Makes the tab strip's decisions from plain values, with no access to window or state, so that
 * the element code only has to draw the result and report it.
 */
#include <orv_tavu_component/navigation/editor_tabs/model.hpp>

namespace orv_tavu_component::navigation::editor_tabs {

// With duplicate ids the first match wins; an id not in the list gives the same empty result as no
// selection.
std::optional<std::size_t> selected_index(const std::vector<EditorTab>& tabs, const std::optional<std::string>& selected) {
  if (!selected) return std::nullopt;
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].id == *selected) return i;
  return std::nullopt;
}

// The ever flag separates a strip that has followed nothing yet from one that followed an empty
// selection.
bool should_follow(const Followed& followed, const std::optional<std::string>& selected) {
  return !followed.ever || followed.id != selected;
}

// Only a count of exactly 2 keeps a tab; a third quick click selects again.
std::string_view click_word(const EditorTab& tab, std::uint32_t click_count, bool keyboard) {
  return tab.preview && !keyboard && click_count == 2 ? "keep" : "select";
}

std::optional<std::pair<std::size_t, std::size_t>> drop_move(std::size_t from, std::size_t to) {
  if (from == to) return std::nullopt;
  return std::make_pair(from, to);
}

// Pinning outranks unsaved changes. A selected tab that is dirty shows the dot at rest, not the
// close button.
TabActions tab_actions(const EditorTab& tab, bool selected) {
  if (tab.pinned) return TabActions{true, false, false};
  return TabActions{false, tab.dirty, selected && !tab.dirty};
}

std::vector<OverflowOption> overflow_options(const std::vector<EditorTab>& tabs) {
  std::vector<OverflowOption> out;
  out.reserve(tabs.size());
  for (const EditorTab& t : tabs) out.push_back(OverflowOption{t.id, t.title, t.icon});
  return out;
}

}  // namespace orv_tavu_component::navigation::editor_tabs
