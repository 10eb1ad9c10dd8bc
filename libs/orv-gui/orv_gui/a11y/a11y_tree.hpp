// One frame's accessibility tree: the elements that declared what they are, nested as in the
// element tree, under the window root. The platform exposes it and announces what changed between
// two frames (a new alert at once, a status politely, focus, names, values and states).
#pragma once

#include <orv_gui/a11y/a11y.hpp>
#include <orv_gui/layout/layout_geometry.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

class WindowInput;

inline constexpr uint32_t kNoA11yNode = 0xFFFFFFFFu;

struct A11yNode {
  std::string key;  // the element's id path: its identity across frames; "" for the window root
  A11yInfo info;
  std::optional<Bounds> bounds;  // window coordinates, from the element's hitbox
  bool focusable = false;
  bool focused = false;
  uint32_t parent = kNoA11yNode;
  std::vector<uint32_t> children;
};

struct A11yTree {
  std::vector<A11yNode> nodes;  // nodes[0] is the window root
  // The node of `key`, or none.
  const A11yNode* find(std::string_view key) const;
  uint32_t index_of(std::string_view key) const;
  // The node holding the keyboard focus, or none.
  const A11yNode* focused() const;
};

// The tree of the window's last frame. `label` names the window root.
A11yTree a11y_tree(const WindowInput& input, std::string_view label);

struct A11yChange {
  enum class Kind : uint8_t {
    Added,
    Removed,
    Alert,         // a new alert, or an alert whose text changed: announced at once
    StatusChanged, // a new or changed status: announced when the reader gets to it
    NameChanged,
    DescriptionChanged,
    ValueChanged,  // never for a masked field
    StateChanged,
    Focus,         // the focus moved to this node
    CaretMoved,        // a text field's caret; never for a masked field
    SelectionChanged,  // a text field's selected range; never for a masked field
  };
  Kind kind;
  std::string key;
  bool operator==(const A11yChange&) const = default;
};

// What a reader must hear about between two frames, removals first, then in tree order.
std::vector<A11yChange> a11y_changes(const A11yTree& before, const A11yTree& after);

}  // namespace orv_gui
