// The tree list's data and its pure rules: nodes and the rows they flatten into, the selection a
// click or key makes over the displayed rows, tri-state check marks kept on leaves, where the
// keyboard cursor moves, and the band of a row a dragged row would drop into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace orv_tavu_component::lists::tree {

struct TreeNode;
struct Leaf {};
struct Loaded {
  std::vector<TreeNode> children;
};
struct Pending {};
using NodeChildren = std::variant<Leaf, Loaded, Pending>;

// 0..5 name a colour role of the row's text (muted, on-accent, info, success, warning, danger).
using RowTone = std::uint8_t;
inline constexpr RowTone kNoTone = 6;

struct TreeNode {
  NodeChildren children = Leaf{};
  std::string id;
  std::string label;
  std::optional<std::string> detail;
  std::optional<std::string> icon;  // a name of the kit's icon set
  RowTone tone = kNoTone;

  bool is_node() const { return !std::holds_alternative<Leaf>(children); }
};

// A row points into the nodes it was flattened from, which outlive the frame's rows.
struct NodeRow {
  std::optional<std::size_t> parent;
  const TreeNode* node = nullptr;
  bool is_node = false;
  bool open = false;
  std::size_t depth = 0;

  const std::string& id() const { return node->id; }
};
// Stands for the children of an open pending node while they load.
struct WaitRow {
  std::size_t parent = 0;
  std::size_t depth = 0;
};
using TreeRow = std::variant<NodeRow, WaitRow>;

std::size_t row_depth(const TreeRow& row);
std::optional<std::size_t> row_parent(const TreeRow& row);
bool is_wait(const TreeRow& row);

std::vector<TreeRow> flatten(const std::vector<TreeNode>& nodes, const std::unordered_set<std::string>& open);
// The row ids in row order; a wait row gives the empty text.
std::vector<std::string> row_ids(const std::vector<TreeRow>& rows);

// The first node with `id`, depth first.
const TreeNode* find_node(const std::vector<TreeNode>& nodes, std::string_view id);
// A node's own id when its children are not loaded, else the leaves of its children in order.
std::vector<std::string> leaves(const TreeNode& node);

enum class CheckState : std::uint8_t { Unchecked = 0, Checked = 1, Mixed = 2 };
// A node no row shows stops the program.
CheckState check_state(const std::vector<TreeNode>& nodes, std::string_view id, const std::vector<std::string>& checked);
// The checked list after toggling `id`: its leaves all leave, or all join at the end.
std::vector<std::string> toggle_check(const std::vector<TreeNode>& nodes, std::string_view id,
                                      const std::vector<std::string>& checked);

enum class SelectKind : std::uint8_t { Replace = 0, Toggle = 1, Range = 2, All = 3 };

struct Selection {
  std::vector<std::string> selected;
  std::size_t cursor = 0;
  std::size_t anchor = 0;
};
// The new selection for a click or key at row `index`; none when nothing changes (a wait row, an
// empty id, or select-all in a single-selection tree). `anchor` is the stored anchor.
std::optional<Selection> select(const std::vector<std::string>& ids, const std::vector<std::string>& selected,
                                std::size_t index, SelectKind kind, bool multiple, std::size_t anchor);

// What a cursor key asks for from row `current`.
struct KeyMove {
  std::optional<std::size_t> to;              // move the cursor there
  std::optional<std::pair<std::string, bool>> open_change;  // (id, opened)
};
// "up", "down", "home", "end", "left" or "right"; nothing when the key has no effect.
KeyMove key_move(const std::vector<TreeRow>& rows, std::size_t current, std::string_view key);

enum class DropPlace : std::uint8_t { Before, Inside, After };
std::string_view drop_place_name(DropPlace p);
// Where a row dragged from `dragged` would land over row `target`, the pointer `fraction` of the
// way down it; none over itself or its own subtree, or when the dragged node is gone.
std::optional<DropPlace> drop_place(const std::vector<TreeNode>& nodes, std::string_view dragged,
                                    const TreeNode& target, float fraction);

}  // namespace orv_tavu_component::lists::tree
