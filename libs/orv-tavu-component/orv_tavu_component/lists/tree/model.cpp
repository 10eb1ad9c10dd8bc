/*
 * Holds the tree's logic as functions over plain data, with no state kept between calls. `flatten`
 * turns the nested nodes and the set of open ids into the rows on show, and `key_move` works on
 * those rows; `row_ids` reduces them to ids, in the form `select` takes. Checking and dropping
 * work on the nodes themselves, through `find_node`, and so also reach nodes inside closed
 * parents. Results are returned as new values for the caller to store.
 */
#include <orv_tavu_component/lists/tree/model.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::lists::tree {

std::size_t row_depth(const TreeRow& row) {
  return std::visit([](const auto& r) { return r.depth; }, row);
}

// The parent is an index into the same row list, so it holds only for the list that `flatten`
// built with it.
std::optional<std::size_t> row_parent(const TreeRow& row) {
  if (const auto* w = std::get_if<WaitRow>(&row)) return w->parent;
  return std::get<NodeRow>(row).parent;
}

bool is_wait(const TreeRow& row) { return std::holds_alternative<WaitRow>(row); }

namespace {
// Writes a parent before its children. With a open and holding b, followed by c, the rows are a at
// 0, b at 1 with parent 0 and depth 1, and c at 2 with depth 0. Rows point at the nodes, so
// `nodes` must outlive them unchanged.
void flatten_into(std::vector<TreeRow>& rows, const std::vector<TreeNode>& nodes,
                  const std::unordered_set<std::string>& open, std::size_t depth, std::optional<std::size_t> parent) {
  for (const TreeNode& n : nodes) {
    // An id in `open` that belongs to a leaf has no effect.
    const bool is_open = n.is_node() && !open.empty() && open.contains(n.id);
    const std::size_t here = rows.size();
    rows.push_back(NodeRow{parent, &n, n.is_node(), is_open, depth});
    if (!is_open) continue;
    // An open node whose children are not loaded gets a single wait row in their place; one loaded
    // with no children gets no row below it.
    if (const auto* l = std::get_if<Loaded>(&n.children))
      flatten_into(rows, l->children, open, depth + 1, here);
    else
      rows.push_back(WaitRow{here, depth + 1});
  }
}

// A node whose children are not loaded counts as a leaf under its own id, while a node loaded with
// no children adds nothing.
void collect_leaves(const TreeNode& node, std::vector<std::string>& out) {
  const auto* l = std::get_if<Loaded>(&node.children);
  if (l == nullptr) {
    out.push_back(node.id);
    return;
  }
  for (const TreeNode& c : l->children) collect_leaves(c, out);
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}
}  // namespace

std::vector<TreeRow> flatten(const std::vector<TreeNode>& nodes, const std::unordered_set<std::string>& open) {
  std::vector<TreeRow> rows;
  flatten_into(rows, nodes, open, 0, std::nullopt);
  return rows;
}

// Wait rows become empty strings and are not skipped, so that an index means the same row in both
// lists; `select` refuses and leaves out empty ids.
std::vector<std::string> row_ids(const std::vector<TreeRow>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const TreeRow& r : rows) ids.push_back(is_wait(r) ? std::string() : std::get<NodeRow>(r).id());
  return ids;
}

// Searches depth first and returns the first match if an id occurs twice. The pointer leads into
// `nodes`.
const TreeNode* find_node(const std::vector<TreeNode>& nodes, std::string_view id) {
  for (const TreeNode& n : nodes) {
    if (n.id == id) return &n;
    if (const auto* l = std::get_if<Loaded>(&n.children))
      if (const TreeNode* f = find_node(l->children, id)) return f;
  }
  return nullptr;
}

std::vector<std::string> leaves(const TreeNode& node) {
  std::vector<std::string> out;
  collect_leaves(node, out);
  return out;
}

namespace {
// Two of three leaves checked gives Mixed. The zero test comes first, so a node without leaves is
// Unchecked, not Checked by 0 == 0.
CheckState state_of(const std::vector<std::string>& node_leaves, const std::vector<std::string>& checked) {
  std::size_t counted = 0;
  for (const std::string& l : node_leaves)
    if (contains(checked, l)) ++counted;
  if (counted == 0) return CheckState::Unchecked;
  return counted == node_leaves.size() ? CheckState::Checked : CheckState::Mixed;
}
}  // namespace

// The id must be among `nodes`; an unknown one stops the program.
CheckState check_state(const std::vector<TreeNode>& nodes, std::string_view id, const std::vector<std::string>& checked) {
  const TreeNode* n = find_node(nodes, id);
  if (n == nullptr) orv::stop("a shown node");
  return state_of(leaves(*n), checked);
}

// Mixed goes to Checked. With leaves x and y and x, z checked, the result is z, x, y; a second
// toggle gives z. Taking the node's leaves out before adding them all keeps an id from appearing
// twice, and ids from elsewhere keep their order.
std::vector<std::string> toggle_check(const std::vector<TreeNode>& nodes, std::string_view id,
                                      const std::vector<std::string>& checked) {
  const TreeNode* n = find_node(nodes, id);
  if (n == nullptr) orv::stop("a checked row is a node");
  std::vector<std::string> node_leaves = leaves(*n);
  const CheckState was = state_of(node_leaves, checked);
  std::vector<std::string> out;
  for (const std::string& c : checked)
    if (!contains(node_leaves, c)) out.push_back(c);
  if (was != CheckState::Checked) out.insert(out.end(), node_leaves.begin(), node_leaves.end());
  return out;
}

// Refuses an index past the end and a wait row. An anchor left over from a longer list does no
// harm, because it only bounds the comparison and never indexes `ids`.
std::optional<Selection> select(const std::vector<std::string>& ids, const std::vector<std::string>& selected,
                                std::size_t index, SelectKind kind, bool multiple, std::size_t anchor) {
  if (index >= ids.size() || ids[index].empty()) return std::nullopt;
  if (!multiple) {
    if (kind == SelectKind::All) return std::nullopt;
    kind = SelectKind::Replace;
  }
  const std::size_t lo = std::min(index, anchor);
  const std::size_t hi = std::max(index, anchor);
  Selection s;
  for (std::size_t r = 0; r < ids.size(); ++r) {
    bool keep = false;
    switch (kind) {
      case SelectKind::Replace: keep = r == index; break;
      case SelectKind::Toggle: keep = contains(selected, ids[r]) != (r == index); break;
      case SelectKind::Range: keep = lo <= r && r <= hi; break;
      case SelectKind::All: keep = true; break;
    }
    if (keep && !ids[r].empty()) s.selected.push_back(ids[r]);
  }
  s.cursor = index;
  // Range keeps its anchor, so repeated Shift steps grow or shrink the range from the same row.
  s.anchor = kind == SelectKind::Range ? anchor : index;
  return s;
}

// Answers with a row to go to, or an id with whether to open it, or neither. The caller carries it
// out.
KeyMove key_move(const std::vector<TreeRow>& rows, std::size_t i, std::string_view key) {
  KeyMove m;
  if (rows.empty() || i >= rows.size()) return m;
  auto usable = [&](std::size_t r) { return !is_wait(rows[r]); };
  if (key == "up") {
    for (std::size_t r = i; r-- > 0;)
      if (usable(r)) return KeyMove{r, std::nullopt};
  } else if (key == "down") {
    for (std::size_t r = i + 1; r < rows.size(); ++r)
      if (usable(r)) return KeyMove{r, std::nullopt};
  } else if (key == "home") {
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (usable(r)) return KeyMove{r, std::nullopt};
  } else if (key == "end") {
    for (std::size_t r = rows.size(); r-- > 0;)
      if (usable(r)) return KeyMove{r, std::nullopt};
  } else if (key == "left" && usable(i)) {
    const auto& row = std::get<NodeRow>(rows[i]);
    // Left closes an open node first; on a closed node or a leaf it goes to the parent, and at the
    // top level it does nothing.
    if (row.is_node && row.open) return KeyMove{std::nullopt, std::make_pair(row.id(), false)};
    if (row.parent) return KeyMove{*row.parent, std::nullopt};
  } else if (key == "right" && usable(i)) {
    const auto& row = std::get<NodeRow>(rows[i]);
    if (!row.is_node) return m;
    if (!row.open) return KeyMove{std::nullopt, std::make_pair(row.id(), true)};
    // The next row is a child only if it lies deeper. An open node with no children is followed by
    // a row at its own depth or above, and one still loading by a wait row; neither is entered.
    if (i + 1 < rows.size() && usable(i + 1) && row_depth(rows[i + 1]) > row.depth) return KeyMove{i + 1, std::nullopt};
  }
  return m;
}

std::string_view drop_place_name(DropPlace p) {
  switch (p) {
    case DropPlace::Before: return "Before";
    case DropPlace::Inside: return "Inside";
    case DropPlace::After: return "After";
  }
  // Reached only by a value outside the enumerators.
  return "Before";
}

std::optional<DropPlace> drop_place(const std::vector<TreeNode>& nodes, std::string_view dragged,
                                    const TreeNode& target, float fraction) {
  if (target.id == dragged) return std::nullopt;
  const TreeNode* from = find_node(nodes, dragged);
  if (from == nullptr) return std::nullopt;
  // A node may not land within its own subtree, as that would make it its own ancestor.
  if (const auto* l = std::get_if<Loaded>(&from->children))
    if (find_node(l->children, target.id) != nullptr) return std::nullopt;
  // A node has three bands: 0.1 gives Before, 0.25 up to but not including 0.75 gives Inside, and
  // 0.75 gives After. A leaf cannot take children, so it splits at 0.5, which itself counts as
  // After.
  if (target.is_node() && fraction >= 0.25f && fraction < 0.75f) return DropPlace::Inside;
  return fraction < 0.5f ? DropPlace::Before : DropPlace::After;
}

}  // namespace orv_tavu_component::lists::tree
