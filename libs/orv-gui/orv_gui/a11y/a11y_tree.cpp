/*
 * Builds a flat accessibility tree from the window's dispatch tree and compares two such trees.
 * Nodes refer to each other by index into one vector, with the window root at 0, while keys
 * identify the same element across frames. The comparison matches nodes by key alone, so an
 * element whose key changes is reported as removed and added.
 */
#include <orv_gui/a11y/a11y_tree.hpp>

#include <orv_gui/input/dispatch.hpp>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <unordered_set>

namespace orv_gui {

// The pointer leads into `nodes`, so adding nodes or destroying the tree may invalidate it.
const A11yNode* A11yTree::find(std::string_view key) const {
  uint32_t i = index_of(key);
  return i == kNoA11yNode ? nullptr : &nodes[i];
}

uint32_t A11yTree::index_of(std::string_view key) const {
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].key == key) return i;
  return kNoA11yNode;
}

const A11yNode* A11yTree::focused() const {
  for (const auto& n : nodes)
    if (n.focused) return &n;
  return nullptr;
}

A11yTree a11y_tree(const WindowInput& input, std::string_view label) {
  A11yTree out;
  A11yNode root;
  root.info.role = A11yRole::Window;
  root.info.name = std::string(label);
  out.nodes.push_back(std::move(root));

  const DispatchTree& t = input.tree();
  NodeId focus = input.focused_node();
  // Parents come before their children in the dispatch tree, so one pass finds for each node the
  // nearest ancestor that is in the accessibility tree.
  std::vector<uint32_t> a11y_of(t.size(), 0);
  // The root's empty key is taken from the start.
  std::unordered_set<std::string> keys{""};
  for (NodeId i = 0; i < t.size(); ++i) {
    const auto& n = t.node(i);
    uint32_t parent = n.parent == kNoNode ? 0 : a11y_of[n.parent];
    if (!n.a11y || n.a11y->role == A11yRole::None) {
      // A node left out passes on its parent's index, so its children attach to the nearest
      // included ancestor.
      a11y_of[i] = parent;
      continue;
    }
    A11yNode a;
    // An element without an id (or repeating one) is named by its place under its parent, so the
    // reader still meets the same object in the next frame while the structure holds.
    a.key = n.key;
    if (a.key.empty() || !keys.insert(a.key).second) {
      // Counts the children already included: the third child of "a", when it has no id, becomes
      // "a/#2".
      a.key = out.nodes[parent].key + "/#" + std::to_string(out.nodes[parent].children.size());
      keys.insert(a.key);
    }
    a.info = *n.a11y;
    if (n.hitbox) a.bounds = n.hitbox->bounds;
    a.focusable = n.focus.has_value();
    a.focused = focus != kNoNode && focus == i;
    a.parent = parent;
    // The index is taken before the push, and parents are reached by index because growing the
    // vector may move the nodes.
    auto idx = static_cast<uint32_t>(out.nodes.size());
    out.nodes[parent].children.push_back(idx);
    out.nodes.push_back(std::move(a));
    a11y_of[i] = idx;
  }
  return out;
}

namespace {

bool same_states(const A11yInfo& a, const A11yInfo& b) {
  return a.disabled == b.disabled && a.toggled == b.toggled && a.checked == b.checked && a.masked == b.masked;
}

// The selected byte range, smaller end first; empty (at the caret) when nothing is selected.
std::optional<std::pair<size_t, size_t>> selected(const A11yInfo& i) {
  // With the caret at 5 and the anchor at 2 this gives {2, 5}; without an anchor, {5, 5}.
  if (!i.caret) return std::nullopt;
  size_t a = i.anchor.value_or(*i.caret);
  return std::pair{std::min(a, *i.caret), std::max(a, *i.caret)};
}

bool has_selection(const A11yInfo& i) {
  auto s = selected(i);
  return s && s->first != s->second;
}

}  // namespace

std::vector<A11yChange> a11y_changes(const A11yTree& before, const A11yTree& after) {
  using K = A11yChange::Kind;
  std::vector<A11yChange> out;
  // The map keys are views into the nodes of both trees, which stay unchanged during the
  // comparison.
  std::unordered_map<std::string_view, const A11yNode*> old;
  for (const auto& n : before.nodes) old.emplace(n.key, &n);
  std::unordered_map<std::string_view, const A11yNode*> now;
  for (const auto& n : after.nodes) now.emplace(n.key, &n);
  for (const auto& n : before.nodes)
    if (!now.contains(n.key)) out.push_back({K::Removed, n.key});

  for (const auto& n : after.nodes) {
    auto it = old.find(n.key);
    const A11yNode* was = it == old.end() ? nullptr : it->second;
    const bool live_text_changed = was && (was->info.name != n.info.name || was->info.description != n.info.description);
    if (!was) out.push_back({K::Added, n.key});
    // An existing node that turns into an alert counts as a new one. A changed alert name yields
    // both Alert and NameChanged.
    if (n.info.role == A11yRole::Alert && (!was || was->info.role != A11yRole::Alert || live_text_changed))
      out.push_back({K::Alert, n.key});
    else if (n.info.role == A11yRole::Status && (!was || was->info.role != A11yRole::Status || live_text_changed))
      out.push_back({K::StatusChanged, n.key});
    if (was) {
      if (was->info.name != n.info.name) out.push_back({K::NameChanged, n.key});
      if (was->info.description != n.info.description) out.push_back({K::DescriptionChanged, n.key});
      // Masking a field reports no value change, only a state change; unmasking one that has a
      // value reports both.
      if (was->info.exposed_value() != n.info.exposed_value() && !n.info.masked)
        out.push_back({K::ValueChanged, n.key});
      if (!same_states(was->info, n.info) || was->focused != n.focused || was->focusable != n.focusable)
        out.push_back({K::StateChanged, n.key});
    }
    // Only gaining focus is reported here; a surviving node that loses it gets StateChanged.
    if (n.focused && (!was || !was->focused)) out.push_back({K::Focus, n.key});
    // Where the caret sits would tell the length of hidden text.
    if (was && !n.info.masked && !was->info.masked) {
      // A caret that disappears is not reported as moved.
      if (n.info.caret && was->info.caret != n.info.caret) out.push_back({K::CaretMoved, n.key});
      // A bare caret going from 3 to 4 changes the range too, so one side must have a real
      // selection. Swapping caret and anchor moves the caret but leaves the range equal.
      if ((has_selection(was->info) || has_selection(n.info)) && selected(was->info) != selected(n.info))
        out.push_back({K::SelectionChanged, n.key});
    }
  }
  return out;
}

}  // namespace orv_gui
