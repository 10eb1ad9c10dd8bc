/*
 * Builds the tree's elements anew on each layout pass and turns clicks, keys and drags into state
 * changes or calls to the owner. `request_layout` fetches the kept `TreeState`, reconciles it with
 * the owner's open list, flattens the nodes and packs everything into one shared `Frame`. The row
 * builders and event listeners hold that `Frame`, so an index caught in a listener refers to the
 * rows it was drawn from. Opening, cursor, renaming and drop marks are written to `TreeState`,
 * whose notify brings the next pass. Selection, checks, renames and drops go out through callbacks
 * and show once the owner passes new data.
 */
#include <orv_tavu_component/lists/tree/tree.hpp>

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/lists/command.hpp>
#include <orv_tavu_component/forms/check.hpp>
#include <orv_tavu_component/forms/inline.hpp>
#include <orv_tavu_component/motion/spinner.hpp>
#include <orv_tavu_component/primitives/disclosure.hpp>
#include <orv_tavu_component/primitives/ghost.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <unordered_map>

namespace orv_tavu_component::lists::tree {

using orv_gui::AnyElement;
using orv_gui::App;
using orv_gui::StyleRefinement;
using orv_gui::Window;

// Density is capped at 2, so the heights are 1.5, 1.75 and 2.0 rem, and a density of 5 still gives
// 2.0.
float tree_row_height_rem(std::uint8_t density) { return 1.5f + 0.25f * static_cast<float>(std::min<std::uint8_t>(density, 2)); }

namespace {

orv_gui::Hsla gui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// Gives none for `kNoTone` and for larger values, and the callers then fall back: the label
// inherits the row's text colour and the detail uses the subtle one.
std::optional<theme::Hsla> tone_color(const theme::Palette& p, RowTone tone) {
  switch (tone) {
    case 0: return p.fg_muted;
    case 1: return p.on_accent;
    case 2: return p.info;
    case 3: return p.success;
    case 4: return p.warning;
    case 5: return p.danger;
    default: return std::nullopt;
  }
}

// What the tree keeps between frames, an entity: a change notifies it, which draws the tree again.
struct TreeState {
  orv_gui::FocusHandle focus;
  // The owner's open list as last taken over. It is compared as a vector, so the same ids in
  // another order count as a new seed and replace what the user opened.
  std::vector<std::string> seed;
  // The ids open now, starting as a copy of the seed and then edited by `open_change`.
  std::vector<std::string> open;
  Nav nav;
  // Per row id, the check state last drawn and how often it changed: each change animates anew.
  std::unordered_map<std::string, std::pair<CheckState, std::uint64_t>> check_changes;
};

// One frame's data and the operations the rows and keys share.
struct Frame {
  orv_gui::Entity<TreeState> st;
  std::string tree_id;
  // Shared ownership keeps the nodes alive for the pointers in `rows` and for the drag listener's
  // target, so a listener that holds the frame may follow them.
  std::shared_ptr<const std::vector<TreeNode>> nodes;
  std::vector<TreeRow> rows;
  std::vector<std::string> selected;
  bool multiple = false;
  TreeFn<std::vector<std::string>> on_select;
  TreeFn<std::string> on_activate;
  // None means the tree has no check boxes, which also makes the space key toggle the selection
  // instead. An empty list still shows the boxes.
  std::optional<std::vector<std::string>> checked;
  TreeFn<std::vector<std::string>> on_check;
  TreeFn<std::string, std::string> on_rename;
  TreeFn<TreeDrag, std::string, DropPlace> on_drop;
  orv_gui::Entity<forms::inline_edit::Editing> editing;
  // The id of the kept `TreeState` entity. It stays the same while frames come and go, so a drag
  // begun in an earlier frame is still recognised as this tree's own.
  std::uint64_t identity = 0;
  Window* window = nullptr;

  // Works out the whole new list and hands it to the owner; nothing is stored here, so the box
  // changes once the owner passes the new list back. The `tree::` prefix is needed because this
  // method hides the free function of the same name.
  void toggle_check(const std::string& id, Window& w, App& cx) const {
    if (!checked) return;
    std::vector<std::string> next = tree::toggle_check(*nodes, id, *checked);
    // Both tests are needed: the shared pointer is null when no callback was set, and the function
    // it points to can itself be empty.
    if (on_check && *on_check) (*on_check)(std::move(next), w, cx);
  }
  // Renaming takes two marks, the id in `nav.renaming` and a running edit in `editing`; the row
  // shows its field only while both hold. Without an `on_rename` callback, on a wait row or past
  // the end, nothing starts.
  void start_rename(std::size_t index, Window& w, App& cx) const {
    if (!on_rename || index >= rows.size() || is_wait(rows[index])) return;
    const NodeRow& row = std::get<NodeRow>(rows[index]);
    const std::string id = row.id();
    st.update(cx, [&](TreeState& t, orv_gui::Context<TreeState>& ecx) {
      t.nav.renaming = id;
      ecx.notify();
    });
    editing.update(cx, [&](forms::inline_edit::Editing& e, orv_gui::Context<forms::inline_edit::Editing>& ecx) {
      // The commit callback takes copies of the id and the owner's function, so it does not depend
      // on this frame's rows still being there when the edit ends. A null text reaches the owner
      // as an empty string.
      e.begin(row.node->label,
              [id, f = on_rename](std::shared_ptr<const std::string> text, Window& win, App& a) {
                if (f && *f) (*f)(id, text ? *text : std::string(), win, a);
              },
              w, ecx);
    });
  }
  void set_drop_target(std::optional<std::pair<std::string, DropPlace>> target, App& cx) const {
    // A drag reports many moves within the same band of a row; leaving early when the target is
    // unchanged spares a redraw for each of them.
    if (st.read(cx).nav.drop_target == target) return;
    st.update(cx, [&](TreeState& t, orv_gui::Context<TreeState>& ecx) {
      t.nav.drop_target = std::move(target);
      ecx.notify();
    });
  }

  // Changes only the open list; the rows follow when the next pass flattens the nodes again. The
  // id stays in `nav.asked`, so closing and reopening a pending node does not ask for its children
  // twice.
  void open_change(const std::string& id, bool opened, App& cx) const {
    orv::log_info(tree_log_target, "tree {}: {} {}", tree_id, opened ? "opened" : "closed", id);
    st.update(cx, [&](TreeState& t, orv_gui::Context<TreeState>& ecx) {
      // Erasing first keeps the id from being listed twice when an open node is opened again, and
      // it removes any repeats the seed brought along.
      std::erase(t.open, id);
      if (opened) t.open.push_back(id);
      ecx.notify();
    });
  }
  // The free `select` works out the result from the owner's selection and the stored anchor. The
  // cursor and anchor are then kept in the tree, while the selected ids go only to the owner.
  void select(std::size_t index, SelectKind kind, Window& w, App& cx) const {
    // The ids are taken only when a selection changes, not on every frame.
    std::optional<Selection> s =
        tree::select(row_ids(rows), selected, index, kind, multiple, st.read(cx).nav.anchor);
    // With no result the cursor and anchor stay where they were and the owner is not called.
    if (!s) return;
    st.update(cx, [&](TreeState& t, orv_gui::Context<TreeState>& ecx) {
      t.nav.cursor = s->cursor;
      t.nav.anchor = s->anchor;
      ecx.notify();
    });
    if (on_select && *on_select) (*on_select)(s->selected, w, cx);
  }
  // A node that can hold children is opened or closed and a leaf goes to `on_activate`, so the
  // owner's callback does not hear of the former.
  void activate(std::size_t index, Window& w, App& cx) const {
    if (index >= rows.size() || is_wait(rows[index])) return;
    const auto& row = std::get<NodeRow>(rows[index]);
    // `is_node` is true for pending nodes too, so activating one opens it, and its wait row then
    // leads to the load request in `request_layout`.
    if (row.is_node)
      open_change(row.id(), !row.open, cx);
    else if (on_activate && *on_activate)
      (*on_activate)(row.id(), w, cx);
  }
  // Returns true when the key was used, which makes the caller stop its propagation. During a
  // rename every key is declined here, so that typing does not move the cursor or change the
  // selection.
  bool key(const orv_gui::KeyEvent& e, Window& w, App& cx) const {
    const Nav& nav = st.read(cx).nav;
    if (rows.empty() || nav.renaming) return false;
    // The rows can shrink under a stored cursor: with the cursor at 9 and 4 rows left, row 3 is
    // used. The check for empty rows above must come first, as `size() - 1` would wrap around at
    // zero.
    const std::size_t i = std::min(nav.cursor, rows.size() - 1);
    const std::string& k = e.keystroke.key;
    const orv_gui::Modifiers& m = e.keystroke.modifiers;
    if (k == "a" && command_held(m)) {
      select(i, SelectKind::All, w, cx);
      return true;
    }
    // Space checks the row when the tree has a checked list and toggles its selection otherwise.
    // On a wait row it goes to `select`, which finds nothing to change, and the key still counts
    // as used.
    if (k == "space") {
      if (!checked || is_wait(rows[i]))
        select(i, SelectKind::Toggle, w, cx);
      else
        toggle_check(std::get<NodeRow>(rows[i]).id(), w, cx);
      return true;
    }
    // The key counts as used even when `start_rename` declines.
    if (k == "f2") {
      start_rename(i, w, cx);
      return true;
    }
    if (k == "enter") {
      activate(i, w, cx);
      return true;
    }
    if (k != "up" && k != "down" && k != "home" && k != "end" && k != "left" && k != "right") return false;
    KeyMove move = key_move(rows, i, k);
    // An open or close request wins over a cursor move and leaves the cursor where it is.
    if (move.open_change) {
      open_change(move.open_change->first, move.open_change->second, cx);
      return true;
    }
    // A key without effect is reported as unused, so an outer element may still handle it.
    if (!move.to) return false;
    // Moving the cursor also selects: a plain move selects the new row alone, while shift extends
    // the range from the stored anchor.
    select(*move.to, m.shift ? SelectKind::Range : SelectKind::Replace, w, cx);
    orv_gui::UniformListScrollHandle scroll = st.read(cx).nav.scroll;
    // Upward moves align the row to the top of the view and the others to the bottom; going from
    // row 5 to row 2 uses `Top`, from 2 to 5 `Bottom`.
    scroll.scroll_to_item(*move.to, *move.to < i ? orv_gui::ScrollStrategy::Top : orv_gui::ScrollStrategy::Bottom);
    return true;
  }
};

// Lays one column of 1 rem per ancestor level over the row, with the row's own side padding, so
// each line falls under the middle of that ancestor's chevron slot. At depth 2 the lines sit 1 rem
// and 2 rem from the row's left edge; at depth 0 there are none.
AnyElement guides(std::size_t depth, const theme::Palette& p) {
  orv_gui::Div layer = orv_gui::div().with_style([](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(0));
    s.padding.left = orv_gui::rem(0.5f);
    s.padding.right = orv_gui::rem(0.5f);
  });
  // Calling through `std::move` changes `layer` in place and the returned value is dropped, so the
  // variable stays usable. The same pattern recurs in the row builders below.
  for (std::size_t d = 0; d < depth; ++d)
    std::move(layer).child(orv_gui::div()
                               .with_style([](StyleRefinement& s) {
                                 s.width = orv_gui::rem(1);
                                 s.flex_grow = 0;
                                 s.flex_shrink = 0;
                                 s.justify_content = orv_gui::JustifyContent::Center;
                               })
                               .child(orv_gui::div().with_style([&](StyleRefinement& s) {
                                 s.width = orv_gui::px(1);
                                 s.height = orv_gui::full();
                                 s.border_widths.left = 1.0f;
                                 s.border_color = gui(p.border);
                               })));
  return layer;
}

// Has no node behind it, so its element ids come from the row index, and it gets no click or drag
// listeners.
AnyElement wait_row(const WaitRow& w, std::size_t index, float row_h, const theme::Palette& p) {
  return orv_gui::div()
      .id(fmt::format("waiting-{}", index))
      .with_style([&](StyleRefinement& s) {
        s.position = orv_gui::Position::Relative;
        s.width = orv_gui::full();
        s.height = orv_gui::px(row_h);
        s.align_items = orv_gui::AlignItems::Center;
        s.padding.left = orv_gui::rem(0.5f);
        s.padding.right = orv_gui::rem(0.5f);
      })
      .child(guides(w.depth, p))
      .child(orv_gui::div().with_style([&](StyleRefinement& s) {
        // Covers the indent and the 1 rem chevron slot a node row would have at this depth: depth
        // 2 leaves 3 rem before the spinner.
        s.width = orv_gui::rem(static_cast<float>(w.depth + 1));
        s.flex_shrink = 0;
      }))
      .child(motion::spinner::Spinner(fmt::format("spinner-{}", index)).size(motion::spinner::SpinnerSize::XSmall));
}

// What a node's row shows of the tree's state.
struct NodeLook {
  bool selected = false;
  // Left empty by `node_look`; `node_row` fills it in from the palette.
  std::optional<theme::Hsla> tone;
  bool drop_inside = false, drop_before = false, drop_after = false;
  bool renaming = false;
};

// At most one of the three drop flags is set, since the tree keeps a single drop target. The
// selection is searched linearly for each row built, which touches only the rows the list asks
// for.
NodeLook node_look(const Frame& f, const TreeNode& node, App& cx) {
  NodeLook look;
  look.selected = std::find(f.selected.begin(), f.selected.end(), node.id) != f.selected.end();
  const Nav& nav = f.st.read(cx).nav;
  const bool dropping = nav.drop_target && nav.drop_target->first == node.id;
  look.drop_inside = dropping && nav.drop_target->second == DropPlace::Inside;
  look.drop_before = dropping && nav.drop_target->second == DropPlace::Before;
  look.drop_after = dropping && nav.drop_target->second == DropPlace::After;
  // The id alone is not enough: it can outlast the edit until the next layout clears it, and the
  // label cell needs a live field to show.
  look.renaming = nav.renaming == node.id && f.editing.read(cx).editing();
  return look;
}

// The row itself: its box, its highlight, and the clicks that select and activate it.
orv_gui::Div node_row_box(const std::shared_ptr<const Frame>& f, std::size_t index, const TreeNode& node, float row_h,
                          const theme::Theme& t, const NodeLook& look) {
  const theme::Palette& p = t.colors.palette;
  // The element id comes from the node and not from the row index, so it stays with the node when
  // rows above it open or close.
  orv_gui::Div d =
      orv_gui::div()
          .id(fmt::format("node-{}", node.id))
          .with_style([&](StyleRefinement& s) {
            // Makes the row the reference box for the absolutely placed guides, drop line and
            // cursor ring.
            s.position = orv_gui::Position::Relative;
            s.width = orv_gui::full();
            s.height = orv_gui::px(row_h);
            s.align_items = orv_gui::AlignItems::Center;
            s.column_gap = orv_gui::rem(0.25f);
            s.padding.left = orv_gui::rem(0.5f);
            s.padding.right = orv_gui::rem(0.5f);
            s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(4 * t.radius_scale));
            s.text.font_size = orv_gui::px(12 * t.text_scale);
            s.text.color = gui(p.fg);
            if (look.selected) s.background = gui(p.active);
            // Comes after the selected background so that it wins when a selected row is also the
            // drop target.
            if (look.drop_inside) s.background = gui(p.selection);
          })
          .on_click([f, index](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
            if (!ecx.window) return;
            // The tree takes the focus before anything else happens, so the keys that follow a
            // click reach its key handler.
            ecx.window->input().focus(f->st.read(*ecx.app).focus);
            // A click made by keyboard always selects just this row, whatever modifiers are held.
            if (e.keyboard) {
              f->select(index, SelectKind::Replace, *ecx.window, *ecx.app);
            } else if (e.click_count == 2) {
              // The first click of the pair has a count of 1 and has already selected the row; the
              // second one only activates it. A third click selects again.
              f->activate(index, *ecx.window, *ecx.app);
            } else {
              // Shift is tested first, so shift together with the command key makes a range.
              const SelectKind kind = e.modifiers.shift      ? SelectKind::Range
                                      : command_held(e.modifiers) ? SelectKind::Toggle
                                                             : SelectKind::Replace;
              f->select(index, kind, *ecx.window, *ecx.app);
            }
          });
  // A selected row or a drop target gets no hover colour, which would otherwise cover the
  // background that marks it.
  if (!look.selected && !look.drop_inside) std::move(d).hover([&](StyleRefinement& s) { s.background = gui(p.hover); });
  return d;
}

// The indented slot before the label; a node that holds others has its chevron there.
orv_gui::Div disclosure_slot(const std::shared_ptr<const Frame>& f, const NodeRow& row, const theme::Palette& p) {
  const TreeNode& node = *row.node;
  orv_gui::Div slot = orv_gui::div().id(fmt::format("slot-{}", node.id)).with_style([&](StyleRefinement& s) {
    s.width = orv_gui::rem(1);
    s.flex_shrink = 0;
    // Moves the slot right by 1 rem per level, the width of one guide column. A leaf gets the slot
    // too, left empty, so its label lines up with those of its siblings.
    s.margin.left = orv_gui::rem(static_cast<float>(row.depth));
    s.justify_content = orv_gui::JustifyContent::Center;
    s.align_items = orv_gui::AlignItems::Center;
  });
  if (row.is_node) {
    const std::string id = node.id;
    const bool open = row.open;
    // The click listener keeps the row's own click, and so the selection, out of it.
    std::move(slot)
        .on_click([](const orv_gui::ClickEvent&, orv_gui::EventContext&) {})
        .child(primitives::disclosure::Disclosure(fmt::format("chevron-{}", node.id), open)
                   .size(primitives::icon::IconSize::XSmall)
                   .color(p.fg_muted))
        .on_mouse_down([f, id, open](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
          if (e.button != orv_gui::MouseButton::Left || !ecx.window) return;
          // The press is used up here so that it does not reach the row as well; other buttons
          // pass through untouched.
          ecx.stop_propagation();
          // Asks for the opposite of the state that was drawn, not of the current one, so two
          // presses before a redraw ask for the same thing and do not cancel out.
          f->open_change(id, !open, *ecx.app);
        });
  }
  return slot;
}

// The node's check box; a change of its state animates anew.
AnyElement check_cell(const std::shared_ptr<const Frame>& f, const TreeNode& node, App& cx) {
  // Needs `checked` to be set, which `node_row` tests before calling. The id is found because the
  // row was flattened from these same nodes.
  const CheckState state = check_state(*f->nodes, node.id, *f->checked);
  // The first sight of a node stores its state with count 0, so it does not count as a change.
  // Unchecked, then checked, then mixed gives 0, 1, 2. There is no notify, since this runs while
  // the row is being built and the new count is used at once.
  const std::uint64_t generation = f->st.update(cx, [&](TreeState& ts, orv_gui::Context<TreeState>&) {
    auto [at, fresh] = ts.check_changes.try_emplace(node.id, state, 0);
    if (!fresh && at->second.first != state) at->second = {state, at->second.second + 1};
    return at->second.second;
  });
  // The state is cast by number to the form kit's own enum of the same name, so the values of the
  // two must stay in step.
  return orv_gui::div()
      .id(fmt::format("check-{}", node.id))
      .with_style([](StyleRefinement& s) { s.flex_shrink = 0; })
      // Keeps the row's click, and so the selection, out of it.
      .on_click([](const orv_gui::ClickEvent&, orv_gui::EventContext&) {})
      .on_mouse_down([f, id = node.id](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
        if (e.button != orv_gui::MouseButton::Left || !ecx.window) return;
        ecx.stop_propagation();
        f->toggle_check(id, *ecx.window, *ecx.app);
      })
      .child(forms::check::check_box_render(static_cast<forms::check::CheckState>(state), false, false, generation,
                                            *f->window));
}

// The label, or the field that renames the node.
AnyElement label_cell(const Frame& f, const TreeNode& node, const NodeLook& look, App& cx) {
  // Takes the width the other cells leave over. The zero basis and zero minimum width let it
  // become narrower than its text, which the truncation relies on.
  orv_gui::Div label = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.flex_basis = orv_gui::px(0);
    s.min_width = orv_gui::px(0);
    if (look.tone) s.text.color = gui(*look.tone);
  });
  // The field is dereferenced without a test here; `look.renaming` already implies that the edit
  // is running.
  if (look.renaming)
    std::move(label)
        .id("rename")
        .on_key_down(forms::inline_edit::cancel_on_escape(f.editing.downgrade()))
        .child(orv_gui::view_element(orv_gui::AnyView(*f.editing.read(cx).field())));
  else
    std::move(label).child(orv_gui::text(node.label).no_wrap().truncate());
  return label;
}

AnyElement detail_cell(const std::string& detail, const theme::Theme& t, const NodeLook& look) {
  const theme::Palette& p = t.colors.palette;
  return orv_gui::div()
      .with_style([&](StyleRefinement& s) {
        s.flex_shrink = 0;
        // The detail does not shrink but may take at most half the width, so in a narrow row the
        // label gives way first.
        s.max_width = orv_gui::percent(50);
        s.text.font_size = orv_gui::px(11 * t.text_scale);
        s.text.color = gui(look.tone ? *look.tone : p.fg_subtle);
      })
      .child(orv_gui::text(detail).no_wrap().truncate());
}

// Where a dragged node would land: a line at the row's top or bottom edge.
AnyElement drop_line(bool before, const theme::Palette& p) {
  // The line is the 2 px top border of a box 2 px high, stretched across the row by zero left and
  // right insets. It is absolute, so it shifts no content when it appears.
  return orv_gui::div().id("drop-line").with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset.left = orv_gui::px(0);
    s.inset.right = orv_gui::px(0);
    if (before)
      s.inset.top = orv_gui::px(0);
    else
      s.inset.bottom = orv_gui::px(0);
    s.height = orv_gui::px(2);
    s.border_widths.top = 2.0f;
    s.border_color = gui(p.accent);
  });
}

// The keyboard cursor's ring around the row.
AnyElement cursor_ring(const theme::Theme& t) {
  return orv_gui::div().id("cursor").with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(0));
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(4 * t.radius_scale));
    s.border_widths = orv_gui::Edges<std::optional<float>>::all(1.0f);
    s.border_color = gui(t.colors.palette.focus);
  });
}

// The row is dragged (unless it is being renamed) and takes drops of this tree's nodes: before,
// after or inside it, by where the pointer is.
void drag_and_drop(orv_gui::Div& d, const std::shared_ptr<const Frame>& f, const TreeNode& node, bool renaming) {
  // While the field is shown the row cannot be dragged, but it still accepts drops.
  if (!renaming) {
    std::optional<icons::IconName> icon = node.icon ? icons::icon_from_name(*node.icon) : std::nullopt;
    // The payload carries copies of the id and label plus the tree's identity, so it stays valid
    // when later frames replace this row. An unknown icon name gives a preview with `None`.
    std::move(d).on_drag(std::make_shared<TreeDrag>(TreeDrag{node.id, node.label, f->identity}),
                         primitives::ghost::ghost_preview(std::make_shared<const std::string>(node.label),
                                                          icon.value_or(icons::IconName::None)));
  }
  // Points into the frame's nodes; the listener also captures `f`, and that is what keeps the
  // pointer valid.
  const TreeNode* target = &node;
  std::move(d)
      .on_drag_move<TreeDrag>([f, target](const orv_gui::DragMoveEvent& e, TreeDrag& drag, orv_gui::EventContext& ecx) {
        if (drag.tree != f->identity) return;
        const orv_gui::Bounds b = e.bounds;
        const orv_gui::Point at = e.position;
        // Moves outside this row's box are ignored, so that a row away from the pointer cannot
        // overwrite the target. The right and bottom edges are excluded, so a border shared by two
        // rows belongs to the lower one.
        if (at.x < b.left() || at.x >= b.right() || at.y < b.top() || at.y >= b.bottom()) return;
        // A pointer 6 px down a 24 px row gives 0.25. A row without height gives 0 and avoids the
        // division.
        const float fraction = b.size.height > 0 ? (at.y - b.top()) / b.size.height : 0;
        std::optional<DropPlace> place = drop_place(*f->nodes, drag.id, *target, fraction);
        // Without a valid place the mark is cleared, for example when the node is held over itself
        // or its own subtree.
        f->set_drop_target(place ? std::optional(std::pair(target->id, *place)) : std::nullopt, *ecx.app);
      })
      .on_drop<TreeDrag>([f, id = node.id](TreeDrag& drag, orv_gui::Point, orv_gui::EventContext& ecx) {
        if (drag.tree != f->identity || !ecx.window) return;
        // Copied before the mark is cleared on the next line, which would otherwise wipe the value
        // needed below.
        std::optional<std::pair<std::string, DropPlace>> taken = f->st.read(*ecx.app).nav.drop_target;
        f->set_drop_target(std::nullopt, *ecx.app);
        // The drop counts only if the mark shown belonged to this row, so the owner gets the place
        // the user last saw. The nodes are not moved here; that is left to the owner.
        if (!taken || !f->on_drop || taken->first != id) return;
        orv::log_info(tree_log_target, "tree: {} dropped {} {}", drag.id, drop_place_name(taken->second), id);
        (*f->on_drop)(drag, id, taken->second, *ecx.window, *ecx.app);
      });
}

// A node's row, left to right: guides, the disclosure slot, the check box, the icon, the label and
// the detail; over them the drop line and the cursor ring.
AnyElement node_row(const std::shared_ptr<const Frame>& f, std::size_t index, float row_h, const theme::Theme& t,
                    bool cursor, App& cx) {
  const theme::Palette& p = t.colors.palette;
  // The caller must have ruled out a wait row, as `std::get` throws on one.
  const NodeRow& row = std::get<NodeRow>(f->rows[index]);
  const TreeNode& node = *row.node;
  NodeLook look = node_look(*f, node, cx);
  look.tone = tone_color(p, node.tone);
  orv_gui::Div d = node_row_box(f, index, node, row_h, t, look);
  std::move(d).child(guides(row.depth, p));
  std::move(d).child(disclosure_slot(f, row, p));
  if (f->checked && f->window) std::move(d).child(check_cell(f, node, cx));
  if (node.icon)
    if (auto icon = icons::icon_from_name(*node.icon))
      std::move(d).child(primitives::icon::Icon(*icon).size(primitives::icon::IconSize::Small).color(p.fg_muted));
  std::move(d).child(label_cell(*f, node, look, cx));
  if (node.detail) std::move(d).child(detail_cell(*node.detail, t, look));
  if (look.drop_before || look.drop_after) std::move(d).child(drop_line(look.drop_before, p));
  if (cursor) std::move(d).child(cursor_ring(t));
  // Comes after all cells are added and only attaches listeners, so it does not affect the order
  // of the row's children.
  drag_and_drop(d, f, node, look.renaming);
  return d;
}

}  // namespace

// The steps depend on their order: the kept state is first brought in line with the owner's seed
// and with drags or edits that have ended, then the rows are flattened from it, and only then are
// children requested and elements built. `prepaint` and `paint` merely forward to `built_`, so
// this must run before them in every frame.
orv_gui::LayoutId Tree::request_layout(orv_gui::ElementContext& cx) {
  App& app = cx.app();
  Window& window = cx.window();
  const theme::Theme& t = theme::Theme::global(app);
  orv_gui::Entity<TreeState> st = cx.with_id(id_, [&] {
    return cx.element_state<orv_gui::Entity<TreeState>>("nav", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<TreeState>([&](orv_gui::Context<TreeState>&) {
        TreeState s;
        s.seed = open_;
        s.open = open_;
        return s;
      });
    });
  });
  // A new seed replaces what the user opened; the same seed keeps it.
  if (st.read(app).seed != open_)
    st.update(app, [&](TreeState& t, orv_gui::Context<TreeState>&) {
      // No notify is needed, because the rows are flattened from this list further down in the
      // same pass.
      t.seed = open_;
      t.open = open_;
    });
  const TreeState& state = st.read(app);

  orv_gui::Entity<forms::inline_edit::Editing> editing = cx.with_id(id_, [&] {
    return cx.element_state<orv_gui::Entity<forms::inline_edit::Editing>>("rename", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<forms::inline_edit::Editing>(
          [](orv_gui::Context<forms::inline_edit::Editing>&) { return forms::inline_edit::Editing{}; });
    });
  });
  // A drag that ended elsewhere leaves no mark behind.
  if (st.read(app).nav.drop_target && !window.input().is_dragging())
    st.update(app, [&](TreeState& t, orv_gui::Context<TreeState>&) { t.nav.drop_target.reset(); });
  // The edit ended: the tree takes the focus back.
  if (st.read(app).nav.renaming && !editing.read(app).editing()) {
    // Clearing the id lets `key` handle keys again, and the focus then moves from the field back
    // to the tree.
    st.update(app, [&](TreeState& t, orv_gui::Context<TreeState>&) { t.nav.renaming.reset(); });
    window.input().focus(st.read(app).focus);
  }

  // Shared because the list callback and the listeners outlive this call. It is filled completely
  // here and handed on as const.
  auto f = std::make_shared<Frame>();
  f->st = st;
  f->editing = editing;
  f->identity = static_cast<std::uint64_t>(st.entity_id());
  f->window = &window;
  f->checked = checked_;
  f->on_check = on_check_;
  f->on_rename = on_rename_;
  f->on_drop = on_drop_;
  f->tree_id = id_.debug();
  f->nodes = nodes_;
  f->rows = flatten(*nodes_, std::unordered_set<std::string>(state.open.begin(), state.open.end()));
  f->selected = selected_;
  f->multiple = multiple_;
  f->on_select = on_select_;
  f->on_activate = on_activate_;

  // Goes over all rows and not just those in view, so an open pending node is asked for even when
  // it is scrolled out of sight.
  for (const TreeRow& r : f->rows) {
    const auto* w = std::get_if<WaitRow>(&r);
    if (w == nullptr) continue;
    if (w->parent >= f->rows.size()) orv::stop("a wait has a parent");
    const auto* parent = std::get_if<NodeRow>(&f->rows[w->parent]);
    if (parent == nullptr) orv::stop("a node");
    bool fresh = false;
    // `insert` reports true only the first time, so later frames that still show the wait row do
    // not ask again for as long as this state lives.
    st.update(app, [&](TreeState& t, orv_gui::Context<TreeState>&) { fresh = t.nav.asked.insert(parent->id()).second; });
    if (!fresh || !on_load_) continue;
    orv::log_info(tree_log_target, "tree {}: asking for {}'s children", f->tree_id, parent->id());
    // The owner's callback is put off until after this pass, since it may change data that is in
    // use here. The window is caught by id and looked up again; if it has closed by then, nothing
    // is called.
    app.defer([wid = window.id(), id = parent->id(), load = on_load_](App& a) {
      if (Window* w = orv_gui::find_open_window(a, wid)) (*load)(id, *w, a);
    });
  }

  const TreeState& now = st.read(app);
  const bool focused = window.input().is_focused(now.focus);
  // The ring shows only while the tree has the focus. The cursor is clamped as in `key`, so the
  // ring marks the row the next key will act on.
  const std::optional<std::size_t> cursor =
      focused && !f->rows.empty() ? std::optional<std::size_t>(std::min(now.nav.cursor, f->rows.size() - 1)) : std::nullopt;
  // Turns rem into pixels: at density 1 and 16 px per rem a row is 1.75 * 16 = 28 px high.
  const float row_h = tree_row_height_rem(t.density) * cx.rem();
  std::shared_ptr<const Frame> frame = f;
  const theme::Theme* theme = &t;
  auto rows = orv_gui::uniform_list("rows", frame->rows.size(), row_h,
                                    [frame, row_h, theme, cursor, app = &app](std::size_t first, std::size_t last) {
                                      std::vector<AnyElement> out;
                                      // `last` is not included. Comparing the optional cursor with
                                      // `i` is false for every row when there is no cursor.
                                      for (std::size_t i = first; i < last; ++i) {
                                        if (const auto* w = std::get_if<WaitRow>(&frame->rows[i]))
                                          out.push_back(wait_row(*w, i, row_h, theme->colors.palette));
                                        else
                                          out.push_back(node_row(frame, i, row_h, *theme, cursor == i, *app));
                                      }
                                      return out;
                                    })
                  .track_scroll(now.nav.scroll)
                  .with_style([](StyleRefinement& s) {
                    s.width = orv_gui::full();
                    s.height = orv_gui::full();
                  });
  orv_gui::Div outer = orv_gui::div()
                           .id(id_)
                           .track_focus(now.focus)
                           .on_key_down([frame](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
                             if (!ecx.window) return;
                             if (frame->key(e, *ecx.window, *ecx.app)) ecx.stop_propagation();
                           })
                           .with_style([this](StyleRefinement& s) {
                             s.flex_direction = orv_gui::FlexDirection::Column;
                             // Runs after the column direction is set, so the owner's style can
                             // override it.
                             if (style_) style_(s);
                           })
                           .child(std::move(rows));
  // A long tree shows where its view lies with the kit's bar over its right edge.
  outer = layout::scroll::with_vertical_bar(cx, std::move(outer), id_,
                                            layout::scroll::ScrollTarget(now.nav.scroll, float(frame->rows.size()) * row_h));
  // Kept in a member so that `prepaint` and `paint` work on the very elements laid out here.
  built_ = std::move(outer);
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::lists::tree
