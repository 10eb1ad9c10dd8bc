// The accessibility tree of a frame: only declared elements, nested under their nearest declared
// ancestor, the focus and bounds carried over, unnamed elements given a stable place; and what a
// reader must hear between two frames.
#include <orv_gui/a11y/a11y_tree.hpp>
#include <orv_gui/input/dispatch.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

A11yInfo info(A11yRole role, std::string name = {}) {
  A11yInfo i;
  i.role = role;
  i.name = std::move(name);
  return i;
}

// Builds a dispatch tree by hand, hands it to the window input and checks the nodes a11y_tree
// derives from it. The calls after a push describe the node just pushed, until its pop.
TEST(A11yTree, DeclaredElementsNestUnderTheWindowRoot) {
  WindowInput w;
  FocusHandle field;
  DispatchTree d;
  d.push("root");
  d.push("dialog");
  // The info is built in a lambda called on the spot, so that a description can be added to what
  // info() returns.
  d.set_a11y([] { auto i = info(A11yRole::Dialog, "Rename"); i.description = "Pick a new name"; return i; }());
  d.push("body");  // plain layout: not in the tree
  d.push("name");
  d.track_focus(field);
  d.set_hitbox({Bounds{Point{10, 20}, Size{100, 24}}});
  d.set_a11y([] { auto i = info(A11yRole::TextField, "New name"); i.value = "draft.md"; return i; }());
  d.pop();
  // This button and the next have no id, so their keys come from their place: dialog/#1 and
  // dialog/#2, after the field at place 0. The prefix is the declared dialog, not the plain body.
  d.push();  // no id
  d.set_a11y(info(A11yRole::Button, "Cancel"));
  d.pop();
  d.push();
  d.set_a11y(info(A11yRole::Button, "Rename"));
  d.pop();
  // The last three pops close body, dialog and root, so the tree is complete when it is moved into
  // the window input.
  d.pop();
  d.pop();
  d.pop();
  w.set_tree(std::move(d));
  // The focus is set on the window input, not in the tree; a11y_tree matches it to the node that
  // tracks the same handle.
  w.focus(field);

  A11yTree t = a11y_tree(w, "notes.md");
  // Five nodes: the window, the dialog, the field and two buttons. The root and body pushes
  // declared nothing and so give none.
  ASSERT_EQ(t.nodes.size(), 5u);
  EXPECT_EQ(t.nodes[0].info.role, A11yRole::Window);
  EXPECT_EQ(t.nodes[0].info.name, "notes.md");
  ASSERT_EQ(t.nodes[0].children, (std::vector<uint32_t>{1}));
  const A11yNode& dialog = t.nodes[1];
  EXPECT_EQ(dialog.key, "dialog");
  EXPECT_EQ(dialog.info.description, "Pick a new name");
  ASSERT_EQ(dialog.children.size(), 3u) << "the layout box between them is skipped";
  const A11yNode* name = t.find("name");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->focused);
  EXPECT_TRUE(name->focusable);
  EXPECT_EQ(name->bounds, (Bounds{Point{10, 20}, Size{100, 24}}));
  // focused() points into the tree's own nodes, so it must be the very address find() gave.
  EXPECT_EQ(t.focused(), name);
  EXPECT_EQ(t.nodes[dialog.children[1]].key, "dialog/#1");
  EXPECT_EQ(t.nodes[dialog.children[2]].key, "dialog/#2");
  EXPECT_EQ(t.nodes[dialog.children[2]].info.name, "Rename");
}

// One frame: a window holding `nodes` (key, info, focused) at its top level.
A11yTree frame(std::vector<std::tuple<std::string, A11yInfo, bool>> nodes) {
  A11yTree t;
  // Node 0 is the window and has no parent; the nodes that follow name index 0 as theirs.
  t.nodes.push_back(A11yNode{"", info(A11yRole::Window, "w"), {}, false, false, kNoA11yNode, {}});
  for (auto& [key, i, focused] : nodes) {
    // The size before the push is the index the new node will get: the first one gets 1.
    t.nodes[0].children.push_back(static_cast<uint32_t>(t.nodes.size()));
    // A focused entry is also marked focusable.
    t.nodes.push_back(A11yNode{key, i, {}, focused, focused, 0, {}});
  }
  return t;
}

// Each case gives two frames and the exact list of changes between them, order included; an empty
// list means a reader hears nothing.
TEST(A11yTree, ChangesBetweenFrames) {
  using K = A11yChange::Kind;
  auto masked = [](std::string v) {
    auto i = info(A11yRole::TextField, "Password");
    i.value = std::move(v);
    i.masked = true;
    return i;
  };
  auto field = [](std::string v) {
    auto i = info(A11yRole::TextField, "Name");
    i.value = std::move(v);
    return i;
  };
  // A selection runs between anchor and caret; without an anchor there is only the caret. Caret 3
  // with anchor 1 in "abc" selects "bc".
  auto typed = [](std::string v, size_t caret, std::optional<size_t> anchor = std::nullopt, bool hidden = false) {
    auto i = info(A11yRole::TextField, "Name");
    i.value = std::move(v);
    i.caret = caret;
    i.anchor = anchor;
    i.masked = hidden;
    return i;
  };
  auto toggle = [](bool on) {
    auto i = info(A11yRole::Switch, "Wrap");
    i.toggled = on;
    return i;
  };
  struct Case {
    const char* what;
    A11yTree before, after;
    std::vector<A11yChange> want;
  };
  // Swapping caret 3 and anchor 1 leaves the range 1 to 3 as it was, so only the caret is
  // reported. When the focus moves, both buttons change state before the one Focus entry.
  const Case cases[] = {
      {"a new alert is announced at once", frame({}), frame({{"toast", info(A11yRole::Alert, "Saving failed"), false}}),
       {{K::Added, "toast"}, {K::Alert, "toast"}}},
      {"a new status is announced politely", frame({}), frame({{"toast", info(A11yRole::Status, "Saved"), false}}),
       {{K::Added, "toast"}, {K::StatusChanged, "toast"}}},
      {"an unchanged alert says nothing again", frame({{"toast", info(A11yRole::Alert, "x"), false}}),
       frame({{"toast", info(A11yRole::Alert, "x"), false}}), {}},
      {"an alert's new text is announced", frame({{"toast", info(A11yRole::Alert, "x"), false}}),
       frame({{"toast", info(A11yRole::Alert, "y"), false}}), {{K::Alert, "toast"}, {K::NameChanged, "toast"}}},
      {"a removed notice", frame({{"toast", info(A11yRole::Status, "Saved"), false}}), frame({}),
       {{K::Removed, "toast"}}},
      {"a masked field's typing is never reported", frame({{"pw", masked("abc"), true}}),
       frame({{"pw", masked("abcd"), true}}), {}},
      {"a plain field's value change is", frame({{"f", field("ab"), true}}), frame({{"f", field("abc"), true}}),
       {{K::ValueChanged, "f"}}},
      {"the caret moves", frame({{"f", typed("abc", 3), true}}), frame({{"f", typed("abc", 1), true}}),
       {{K::CaretMoved, "f"}}},
      {"typing changes the value and moves the caret", frame({{"f", typed("ab", 2), true}}),
       frame({{"f", typed("abc", 3), true}}), {{K::ValueChanged, "f"}, {K::CaretMoved, "f"}}},
      {"a selection grows from the caret", frame({{"f", typed("abc", 1), true}}),
       frame({{"f", typed("abc", 3, 1), true}}), {{K::CaretMoved, "f"}, {K::SelectionChanged, "f"}}},
      {"the same selection read from its other end", frame({{"f", typed("abc", 3, 1), true}}),
       frame({{"f", typed("abc", 1, 3), true}}), {{K::CaretMoved, "f"}}},
      {"a masked field's caret is never reported", frame({{"pw", typed("abc", 3, 0, true), true}}),
       frame({{"pw", typed("abcd", 4, std::nullopt, true), true}}), {}},
      {"a switch turned on", frame({{"s", toggle(false), false}}), frame({{"s", toggle(true), false}}),
       {{K::StateChanged, "s"}}},
      {"the focus moves", frame({{"a", info(A11yRole::Button, "A"), true}, {"b", info(A11yRole::Button, "B"), false}}),
       frame({{"a", info(A11yRole::Button, "A"), false}, {"b", info(A11yRole::Button, "B"), true}}),
       {{K::StateChanged, "a"}, {K::StateChanged, "b"}, {K::Focus, "b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(a11y_changes(c.before, c.after), c.want) << c.what;
}

}  // namespace
}  // namespace orv_gui
