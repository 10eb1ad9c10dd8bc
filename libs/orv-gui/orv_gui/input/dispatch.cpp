/*
 * Routes focus, keys, actions, mouse and drags through a tree of element nodes. The tree is filled
 * with push() and pop(), and set_tree() hands it to WindowInput, which derives the focus path and
 * the hovered nodes that later events read. Node ids are indexes into one tree, so state that must
 * outlast it is kept as focus handles or element keys. Focus changes take effect at once, but
 * their listeners wait in a queue until deliver() runs. Key and mouse listeners stop an event by
 * clearing `propagate`, whereas action listeners must set it to let the action go on.
 */
#include <orv_gui/input/dispatch.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

// --- DispatchTree ---

NodeId DispatchTree::push(std::string key) {
  // The id is the index in `nodes_`. Nodes are appended as they open, so index order serves as
  // paint order for the mouse passes.
  NodeId id = static_cast<NodeId>(nodes_.size());
  Node n;
  n.parent = current();
  n.context_parent = n.parent;
  n.key = std::move(key);
  nodes_.push_back(std::move(n));
  stack_.push_back(id);
  return id;
}

// The node hangs under `parent` whatever is open at the moment, which lets content be added after
// its parent was closed. It still goes on the stack and needs its own pop().
NodeId DispatchTree::push_under(NodeId parent, std::string key) {
  NodeId id = static_cast<NodeId>(nodes_.size());
  Node n;
  n.parent = parent;
  n.context_parent = parent;
  n.key = std::move(key);
  nodes_.push_back(std::move(n));
  stack_.push_back(id);
  return id;
}

void DispatchTree::on_mouse_down(Listener<MouseDownEvent> f, MouseWhere w) {
  // An entry fills one of the four callback slots (down, up, move, scroll); run_mouse() skips
  // entries whose slot for the current event is empty.
  cur().mouse.push_back({w, std::move(f), {}, {}, {}});
}

void DispatchTree::on_mouse_up(Listener<MouseUpEvent> f, MouseWhere w) {
  cur().mouse.push_back({w, {}, std::move(f), {}, {}});
}

void DispatchTree::on_mouse_move(Listener<MouseMoveEvent> f, MouseWhere w) {
  cur().mouse.push_back({w, {}, {}, std::move(f), {}});
}

void DispatchTree::set_key_context(KeyContext c) { cur().context = std::move(c); }

void DispatchTree::track_focus(const FocusHandle& h) { cur().focus = h; }

void DispatchTree::set_group(std::string g) { cur().group = std::move(g); }

void DispatchTree::set_a11y(A11yInfo a) { cur().a11y = std::move(a); }

void DispatchTree::on_key_down(Listener<KeyEvent> f) { cur().key_down.push_back(std::move(f)); }

void DispatchTree::on_key_up(Listener<KeyEvent> f) { cur().key_up.push_back(std::move(f)); }

void DispatchTree::on_scroll(Listener<ScrollEvent> f) { cur().mouse.push_back({MouseWhere::Over, {}, {}, {}, std::move(f)}); }

void DispatchTree::on_click(Listener<ClickEvent> f) { cur().click.push_back(std::move(f)); }

void DispatchTree::on_hover_change(std::function<void(bool, EventContext&)> f) { cur().hover_change = std::move(f); }

void DispatchTree::on_file_drop(Listener<FileDropEvent> f) { cur().file_drop = std::move(f); }

void DispatchTree::on_action(std::type_index type, std::function<void(const Action&, EventContext&)> f, Phase phase) {
  cur().actions.push_back({type, phase, std::move(f)});
}

DispatchTree::Node::Node() = default;
DispatchTree::Node::Node(const Node&) = default;
DispatchTree::Node::Node(Node&&) noexcept = default;
DispatchTree::Node& DispatchTree::Node::operator=(const Node&) = default;
DispatchTree::Node& DispatchTree::Node::operator=(Node&&) noexcept = default;
DispatchTree::Node::~Node() = default;

void DispatchTree::reserve(size_t n) { nodes_.reserve(n); }

void DispatchTree::pop() {
  if (stack_.empty()) orv::stop("dispatch tree: pop without a node");
  stack_.pop_back();
}

// The reference points into `nodes_` and must not be kept across a push, which may move the nodes.
DispatchTree::Node& DispatchTree::cur() {
  if (stack_.empty()) orv::stop("dispatch tree: no node is open");
  return nodes_[stack_.back()];
}

void DispatchTree::set_hitbox(InputHitbox h) {
  Node& n = cur();
  // Lists the node once, at its first hitbox. A second call replaces the box but keeps its place
  // in the stacking order.
  if (!n.hitbox) hitbox_nodes_.push_back(current());
  n.hitbox = h;
}

// Merges `from` into the open node: lists are appended, while single values replace the old ones
// only where `from` has them. Parents, key and hitbox of `from` are not taken over.
void DispatchTree::add_listeners(Node&& from) {
  Node& n = cur();
  auto append = [](auto& to, auto& more) {
    for (auto& x : more) to.push_back(std::move(x));
  };
  if (from.context) n.context = std::move(from.context);
  if (from.focus) n.focus = std::move(from.focus);
  if (!from.group.empty()) n.group = std::move(from.group);
  if (from.a11y) n.a11y = std::move(from.a11y);
  append(n.key_down, from.key_down);
  append(n.key_up, from.key_up);
  append(n.actions, from.actions);
  append(n.mouse, from.mouse);
  append(n.click, from.click);
  if (from.hover_change) n.hover_change = std::move(from.hover_change);
  // Source and preview travel together, so a new source without a preview also clears the older
  // preview.
  if (from.drag_source) {
    n.drag_source = std::move(from.drag_source);
    n.drag_preview = std::move(from.drag_preview);
  }
  append(n.drag_move, from.drag_move);
  append(n.drop, from.drop);
  if (from.file_drop) n.file_drop = std::move(from.file_drop);
}

// Follows `context_parent`, the logical ancestry that focus and key contexts use, and returns it
// root first with the node itself last.
std::vector<NodeId> DispatchTree::path(NodeId id) const {
  std::vector<NodeId> out;
  for (NodeId n = id; n != kNoNode; n = nodes_[n].context_parent) out.push_back(n);
  std::reverse(out.begin(), out.end());
  return out;
}

// A node contains itself. The walk uses `context_parent`, unlike paints_within(), which follows
// the painted `parent`.
bool DispatchTree::contains(NodeId a, NodeId b) const {
  for (NodeId n = b; n != kNoNode; n = nodes_[n].context_parent)
    if (n == a) return true;
  return false;
}

bool DispatchTree::paints_within(NodeId a, NodeId b) const {
  for (NodeId n = b; n != kNoNode; n = nodes_[n].parent)
    if (n == a) return true;
  return false;
}

// If several nodes track the same handle, the one opened first wins.
NodeId DispatchTree::node_for_focus(const FocusHandle& h) const {
  for (NodeId i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].focus && *nodes_[i].focus == h) return i;
  return kNoNode;
}

NodeId DispatchTree::find_key(std::string_view key) const {
  for (NodeId i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].key == key) return i;
  return kNoNode;
}

// Contexts come out from the root to the node, and nodes without one are left out.
KeyContextStack DispatchTree::context_stack(NodeId id) const {
  KeyContextStack out;
  if (id == kNoNode) return out;
  for (NodeId n : path(id))
    if (nodes_[n].context) out.push_back(*nodes_[n].context);
  return out;
}

// --- app-wide handlers and key tables ---

void on_app_action(App& cx, std::type_index type, std::function<void(const Action&, App&)> f) {
  // Entries keep the order of registration, and dispatch_action() runs just the first one whose
  // type matches.
  cx.update_default_global<AppActionHandlers>(
      [&](AppActionHandlers& h, App&) { h.entries.push_back({type, std::move(f)}); });
}

void bind_keys(App& cx, std::vector<KeyBindingRow> rows) {
  cx.update_default_global<Keymap>([&](Keymap& km, App&) { km.add(std::move(rows)); });
  // keystrokes_for_action() may now answer differently, so the open windows draw again.
  for (Window* w : open_windows(cx)) w->refresh();
}

// --- focus ---

void WindowInput::set_tree(DispatchTree tree) {
  // Ids of the former tree mean nothing in the new one, so the focus path is looked up again from
  // the handle and the hover from the pointer.
  tree_ = std::move(tree);
  auto f = focused();
  NodeId n = f ? tree_.node_for_focus(*f) : kNoNode;
  focused_path_ = n == kNoNode ? std::vector<NodeId>{} : tree_.path(n);
  // The focused element is missing from this tree. Listeners are not told yet; deliver() checks
  // again first, since the focus may still move.
  if (f && n == kNoNode) lost_pending_ = true;
  // Without a context the hovered nodes, their keys and the cursor are updated, but no hover
  // listener is called.
  recompute_hover(nullptr);
}

NodeId WindowInput::focused_node() const { return focused_path_.empty() ? kNoNode : focused_path_.back(); }

void WindowInput::queue_focus_change(const std::optional<FocusHandle>& old_h, const std::optional<FocusHandle>& new_h) {
  // Subtrees the focus left and entered, from the paths in this tree.
  std::vector<NodeId> old_path = focused_path_;
  NodeId nn = new_h ? tree_.node_for_focus(*new_h) : kNoNode;
  std::vector<NodeId> new_path = nn == kNoNode ? std::vector<NodeId>{} : tree_.path(nn);
  auto in = [](const std::vector<NodeId>& p, NodeId x) { return std::find(p.begin(), p.end(), x) != p.end(); };
  std::vector<FocusHandle> outs, ins;
  // An ancestor on both paths gets no event: moving from x to y inside panel p gives Out for x and
  // In for y, and nothing for p.
  for (NodeId x : old_path)
    if (tree_.node(x).focus && !in(new_path, x)) outs.push_back(*tree_.node(x).focus);
  for (NodeId x : new_path)
    if (tree_.node(x).focus && !in(old_path, x)) ins.push_back(*tree_.node(x).focus);
  // A handle that is not in the tree has no path, so it gets its own Out or In here.
  if (old_h && old_path.empty()) outs.push_back(*old_h);
  if (new_h && new_path.empty()) ins.push_back(*new_h);
  // Set right away, so keys typed before deliver() already follow the new focus.
  focused_path_ = new_path;

  std::vector<std::function<void(App&)>> evs;
  WeakFocusHandle to = new_h ? new_h->downgrade() : WeakFocusHandle();
  // Only ids and weak handles are queued, so a queued event keeps no element's handle alive;
  // listeners are looked up again at delivery, so one dropped meanwhile does not run.
  auto fire = [this](FocusListener::Kind k, const FocusHandle& h, WeakFocusHandle dest) {
    return [this, k, id = h.id(), dest](App& cx) {
      std::vector<std::pair<std::weak_ptr<void>, size_t>> hits;
      for (size_t i = 0; i < focus_listeners_.size(); ++i) {
        const auto& l = focus_listeners_[i];
        if (l.kind == k && !l.alive.expired() && l.id == id) hits.push_back({l.alive, i});
      }
      for (auto& [alive, i] : hits) {
        if (alive.expired() || i >= focus_listeners_.size()) continue;
        auto l = focus_listeners_[i];
        if (k == FocusListener::Out) l.out_fn(dest.upgrade(), cx);
        else l.fn(cx);
      }
    };
  };
  // Fixes the order of one change: Blur, Out, Focus, In. A further change before delivery queues
  // its events behind these.
  if (old_h) evs.push_back(fire(FocusListener::Blur, *old_h, to));
  for (auto& h : outs) evs.push_back(fire(FocusListener::Out, h, to));
  if (new_h) evs.push_back(fire(FocusListener::Focus, *new_h, to));
  for (auto& h : ins) evs.push_back(fire(FocusListener::In, h, to));
  for (auto& e : evs) focus_events_.push_back(std::move(e));
}

void WindowInput::focus(const FocusHandle& h) {
  auto old = focused();
  // Focusing the focused handle again raises no events.
  if (old && *old == h) return;
  queue_focus_change(old, h);
  // The window holds the focus weakly and so does not keep the element's handle alive.
  focused_ = h.downgrade();
  lost_pending_ = false;
}

void WindowInput::blur() {
  auto old = focused();
  if (!old) return;
  queue_focus_change(old, std::nullopt);
  focused_ = WeakFocusHandle();
}

// The focused handle contains itself even when no node tracks it; otherwise both must be in the
// tree.
bool WindowInput::contains_focused(const FocusHandle& h) const {
  if (is_focused(h)) return true;
  NodeId n = tree_.node_for_focus(h);
  NodeId f = focused_node();
  return n != kNoNode && f != kNoNode && tree_.contains(n, f);
}

std::vector<FocusHandle> WindowInput::tab_stops(const std::optional<FocusHandle>& within) const {
  NodeId scope = within ? tree_.node_for_focus(*within) : kNoNode;
  // A scope that is not in the tree yields no stops, rather than those of the whole window.
  if (within && scope == kNoNode) return {};
  std::vector<std::pair<int, NodeId>> stops;
  for (NodeId i = 0; i < tree_.size(); ++i) {
    const auto& n = tree_.node(i);
    if (!n.focus || !n.focus->is_tab_stop()) continue;
    if (scope != kNoNode && (i == scope || !tree_.contains(scope, i))) continue;
    stops.push_back({n.focus->tab_index(), i});
  }
  // Stable, so equal indexes stay in tree order: nodes 3, 5 and 8 with indexes 1, 0 and 0 give 5,
  // 8, 3.
  std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<FocusHandle> out;
  for (auto& [_, i] : stops) out.push_back(*tree_.node(i).focus);
  return out;
}

namespace {
bool step_focus(WindowInput& w, const std::optional<FocusHandle>& within, int dir) {
  auto stops = w.tab_stops(within);
  if (stops.empty()) return false;
  auto f = w.focused();
  size_t at = stops.size();
  for (size_t i = 0; f && i < stops.size(); ++i)
    if (stops[i] == *f) at = i;
  size_t next;
  // `at` equal to the size means the focus is on no stop: forward then starts at the first,
  // backward at the last. Otherwise the step wraps, so going back from 0 among 3 stops gives (0 +
  // 3 + 2) % 3 = 2.
  if (at == stops.size()) next = dir > 0 ? 0 : stops.size() - 1;
  else next = (at + stops.size() + static_cast<size_t>(dir > 0 ? 1 : stops.size() - 1)) % stops.size();
  w.focus(stops[next]);
  return true;
}
}  // namespace

bool WindowInput::focus_next(const std::optional<FocusHandle>& within) { return step_focus(*this, within, 1); }
bool WindowInput::focus_prev(const std::optional<FocusHandle>& within) { return step_focus(*this, within, -1); }

// The caller owns the token and the listener holds it weakly, so dropping the token ends the
// listening, at once if the return value is ignored.
WindowInput::Token WindowInput::add_listener(FocusListener l) {
  auto token = std::make_shared<int>(0);
  l.alive = token;
  // Ended listeners are dropped here rather than at their end, since tokens do not call back.
  std::erase_if(focus_listeners_, [](const FocusListener& x) { return x.alive.expired(); });
  focus_listeners_.push_back(std::move(l));
  return token;
}

WindowInput::Token WindowInput::on_focus(const FocusHandle& h, std::function<void(App&)> f) {
  return add_listener({FocusListener::Focus, h.id(), std::move(f), {}, {}});
}
WindowInput::Token WindowInput::on_blur(const FocusHandle& h, std::function<void(App&)> f) {
  return add_listener({FocusListener::Blur, h.id(), std::move(f), {}, {}});
}
WindowInput::Token WindowInput::on_focus_in(const FocusHandle& h, std::function<void(App&)> f) {
  return add_listener({FocusListener::In, h.id(), std::move(f), {}, {}});
}
WindowInput::Token WindowInput::on_focus_out(const FocusHandle& h,
                                             std::function<void(std::optional<FocusHandle>, App&)> f) {
  return add_listener({FocusListener::Out, h.id(), {}, std::move(f), {}});
}
WindowInput::Token WindowInput::on_focus_lost(std::function<void(App&)> f) {
  // The id 0 is a filler, as Lost listeners are found by their kind alone.
  return add_listener({FocusListener::Lost, 0, std::move(f), {}, {}});
}

// Repeats until nothing is queued, because listeners may move the focus and so queue more events.
// Lost is handled after the ordinary events have run out.
void WindowInput::deliver(App& cx) {
  while (!focus_events_.empty() || lost_pending_) {
    // Taken out first, so events queued by a listener go to the next round and do not change the
    // vector being walked.
    auto evs = std::move(focus_events_);
    focus_events_.clear();
    for (auto& e : evs) e(cx);
    if (lost_pending_ && focus_events_.empty()) {
      lost_pending_ = false;
      // Still lost: no listener of an earlier event moved the focus back into the tree.
      auto f = focused();
      if (f && tree_.node_for_focus(*f) == kNoNode) {
        // Callbacks are copied with their tokens, so a listener may add others during the loop,
        // and one whose token was dropped by an earlier listener is skipped.
        std::vector<std::pair<std::weak_ptr<void>, std::function<void(App&)>>> lost;
        for (const auto& l : focus_listeners_)
          if (l.kind == FocusListener::Lost && !l.alive.expired()) lost.push_back({l.alive, l.fn});
        for (auto& [alive, fn] : lost)
          if (!alive.expired()) fn(cx);
      }
    }
  }
}

KeyContextStack WindowInput::key_context() const {
  NodeId n = focused_node();
  // Without a focused node the first node stands in, so bindings in its context still work.
  // focus_path() falls back the same way.
  if (n == kNoNode && tree_.size() > 0) n = 0;
  return tree_.context_stack(n);
}

// --- keys and actions ---

const Keymap* WindowInput::keymap(App* cx) const {
  // A key map set on this object takes precedence over the one shared through the app.
  if (keymap_) return keymap_;
  if (cx) return cx->try_global<Keymap>();
  return nullptr;
}

std::vector<NodeId> WindowInput::focus_path() const {
  if (!focused_path_.empty()) return focused_path_;
  if (tree_.size() > 0) return {0};
  return {};
}

// Capture runs from the root to the focused node, bubble back again, and app-wide handlers come
// last. The result tells whether something took the action.
bool WindowInput::dispatch_action(const Action& a, EventContext& ecx) {
  std::type_index t = a.type();
  auto path = focus_path();
  auto run = [&](NodeId n, Phase ph) {
    // Copied: a listener may replace the tree.
    auto listeners = tree_.node(n).actions;
    for (const auto& l : listeners) {
      if (l.type != t || l.phase != ph) continue;
      ecx.phase = ph;
      // Cleared before the call, so a listener that runs consumes the action unless it sets the
      // flag itself.
      ecx.propagate = false;
      l.fn(a, ecx);
      if (!ecx.propagate) return true;
    }
    return false;
  };
  for (NodeId n : path)
    if (run(n, Phase::Capture)) return true;
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if (run(*it, Phase::Bubble)) return true;
  ecx.phase = Phase::Bubble;
  ecx.propagate = true;
  if (ecx.app) {
    if (const auto* h = ecx.app->try_global<AppActionHandlers>()) {
      // Copied, since a handler may register more handlers while it runs.
      auto entries = h->entries;
      for (auto& e : entries)
        if (e.type == t) {
          e.fn(a, *ecx.app);
          return true;
        }
    }
  }
  return false;
}

std::optional<std::string> WindowInput::keystrokes_for_action(const Action& a, App& cx) const {
  const Keymap* km = keymap(&cx);
  if (!km) return std::nullopt;
  // Looks up under the current key context, so the answer can change with the focus.
  const KeyBinding* b = km->binding_for_action(a, key_context());
  if (!b) return std::nullopt;
  return keystrokes_text(b->keystrokes);
}

// The part of a key press after the key map: bubbling listeners, then the keyboard click, then
// text input. The first to take the key ends it, so space on a focused button clicks and types
// nothing.
bool WindowInput::key_tail(const KeyEvent& e, EventContext& ecx) {
  auto path = focus_path();
  ecx.phase = Phase::Bubble;
  ecx.propagate = true;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    auto ls = tree_.node(*it).key_down;
    for (auto& l : ls) {
      l(e, ecx);
      if (!ecx.propagate) return true;
    }
  }
  // The keyboard click: enter or space without modifiers on a focused element that takes clicks.
  NodeId f = focused_node();
  if (f != kNoNode && !e.keystroke.modifiers.any() && (e.keystroke.key == "enter" || e.keystroke.key == "space") &&
      !tree_.node(f).click.empty()) {
    ClickEvent c;
    c.keyboard = true;
    // A keyboard click has no pointer, so the centre of the hitbox stands for both positions.
    if (tree_.node(f).hitbox) c.down = c.up = tree_.node(f).hitbox->bounds.center();
    auto ls = tree_.node(f).click;
    for (auto& l : ls) l(c, ecx);
    return true;
  }
  const auto& m = e.keystroke.modifiers;
  // Shift is left out of the test because shifted keys still type, as in a capital letter; with
  // control, alt or the platform key nothing is inserted.
  if (!e.text.empty() && !m.control && !m.alt && !m.platform && input_handler_) {
    input_handler_->replace_text_in_range(std::nullopt, e.text);
    return true;
  }
  return false;
}

// Matches the waiting keys plus this one against the key map. The outcome is to wait for more, to
// run a binding, or to treat the keys as ordinary input.
bool WindowInput::key_down_after_capture(const KeyEvent& e, EventContext& ecx, bool use_keymap) {
  const Keymap* km = use_keymap ? keymap(ecx.app) : nullptr;
  if (km) {
    KeystrokeSequence typed = pending_;
    typed.push_back(e.keystroke);
    auto m = km->resolve(typed, key_context());
    // Waiting comes before a binding that is already complete, so a key that is bound alone and
    // also begins a longer sequence is held back until the next key or key_timeout().
    if (m.pending) {
      pending_ = typed;
      pending_events_.push_back(e);
      return true;
    }
    if (m.binding) {
      // Cleared before dispatch, so a key press caused by the action does not continue the
      // finished sequence.
      pending_.clear();
      pending_events_.clear();
      BoxedAction a = m.binding->action;
      // If nothing takes the action, this key goes on to key_tail() like an unbound one.
      if (dispatch_action(*a, ecx)) return true;
    } else if (!pending_.empty()) {
      // Nothing completes: the waiting keys replay as ordinary keys, then this one starts afresh.
      auto replay = std::move(pending_events_);
      pending_.clear();
      pending_events_.clear();
      // The waiting keys had their capture pass when they were pressed, so they replay through
      // key_tail() alone.
      for (auto& p : replay) key_tail(p, ecx);
      // `pending_` is now empty, so the repeated call matches this key by itself and does not
      // replay again.
      return key_down_after_capture(e, ecx, true);
    }
  }
  return key_tail(e, ecx);
}

// Capture listeners see the key before the key map does, so one that stops it also keeps its
// binding from running.
bool WindowInput::key_down(const KeyEvent& e, EventContext& ecx) {
  auto path = focus_path();
  ecx.phase = Phase::Capture;
  ecx.propagate = true;
  for (NodeId n : path) {
    auto ls = tree_.node(n).key_down;
    for (auto& l : ls) {
      l(e, ecx);
      if (!ecx.propagate) return true;
    }
  }
  return key_down_after_capture(e, ecx, true);
}

void WindowInput::key_timeout(EventContext& ecx) {
  if (pending_.empty()) return;
  const Keymap* km = keymap(ecx.app);
  // Both lists are emptied before listeners run, so a key pressed from within one starts a fresh
  // sequence.
  auto events = std::move(pending_events_);
  auto typed = std::move(pending_);
  pending_.clear();
  pending_events_.clear();
  // The keys typed so far may complete a shorter binding.
  if (km) {
    auto m = km->resolve(typed, key_context());
    if (m.binding) {
      BoxedAction a = m.binding->action;
      // A completed binding uses up the typed keys; without one, or if nothing takes its action,
      // they replay as ordinary keys.
      if (dispatch_action(*a, ecx)) return;
    }
  }
  for (auto& ev : events) key_tail(ev, ecx);
}

// Key releases skip the key map and go to the listeners of the focus path in both phases.
bool WindowInput::key_up(const KeyEvent& e, EventContext& ecx) {
  auto path = focus_path();
  ecx.phase = Phase::Capture;
  ecx.propagate = true;
  for (NodeId n : path)
    for (auto& l : tree_.node(n).key_up) {
      l(e, ecx);
      if (!ecx.propagate) return true;
    }
  ecx.phase = Phase::Bubble;
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    for (auto& l : tree_.node(*it).key_up) {
      l(e, ecx);
      if (!ecx.propagate) return true;
    }
  return false;
}

void WindowInput::reset_input_method() {
  ++record_.ime_resets;
  if (ime_reset_hook_) ime_reset_hook_();
}

// --- mouse ---

std::vector<NodeId> WindowInput::hovered_hitboxes(Point p) const {
  // Hitboxes are listed in stacking order, later ones on top, and the result keeps that order, so
  // its last element is the topmost hit.
  const auto& hb = tree_.hitbox_nodes();
  std::vector<NodeId> out;
  for (size_t i = 0; i < hb.size(); ++i) {
    const auto& h = *tree_.node(hb[i]).hitbox;
    if (!h.bounds.contains(p)) continue;
    bool occluded = false;
    for (size_t j = i + 1; j < hb.size() && !occluded; ++j) {
      const auto& g = *tree_.node(hb[j]).hitbox;
      // A blocking hitbox hides those listed before it, except the ones it is painted inside: a
      // popup hides the button below it, but a button's blocking label does not hide the button.
      if (g.blocks && g.bounds.contains(p) && !tree_.paints_within(hb[i], hb[j])) occluded = true;
    }
    if (!occluded) out.push_back(hb[i]);
  }
  return out;
}

void WindowInput::recompute_hover(EventContext* ecx) {
  hovered_ = hovered_hitboxes(pointer_);
  std::vector<std::string> keys;
  for (NodeId n : hovered_)
    if (!tree_.node(n).key.empty()) keys.push_back(tree_.node(n).key);
  // Hover changes by element identity, so a new frame's equal tree changes nothing.
  if (ecx) {
    for (NodeId i = 0; i < tree_.size(); ++i) {
      const auto& n = tree_.node(i);
      // Elements without a key cannot be matched between trees, so they get no hover events.
      if (!n.hover_change || n.key.empty()) continue;
      bool was = std::find(hovered_keys_.begin(), hovered_keys_.end(), n.key) != hovered_keys_.end();
      bool now = std::find(keys.begin(), keys.end(), n.key) != keys.end();
      if (was != now) n.hover_change(now, *ecx);
    }
  }
  hovered_keys_ = std::move(keys);
  CursorStyle c = CursorStyle::Arrow;
  // The topmost hitbox that names a cursor wins; one without a cursor lets the one below decide.
  for (auto it = hovered_.rbegin(); it != hovered_.rend(); ++it)
    if (tree_.node(*it).hitbox->cursor) {
      c = *tree_.node(*it).hitbox->cursor;
      break;
    }
  // Only a change is stored and recorded, so moving within one element adds no entry.
  if (c != cursor_) {
    cursor_ = c;
    record_.cursors.push_back(c);
  }
}

bool WindowInput::is_hovered(NodeId n) const { return std::find(hovered_.begin(), hovered_.end(), n) != hovered_.end(); }

bool WindowInput::is_group_hovered(NodeId n, std::string_view group) const {
  // The nearest painted ancestor with this group name decides, counting the node itself; a farther
  // one of the same name is not asked.
  for (NodeId x = n; x != kNoNode; x = tree_.node(x).parent)
    if (tree_.node(x).group == group) return is_hovered(x);
  return false;
}

// Compared by key, so the pressed look survives a new tree. A node without a key is not active.
bool WindowInput::is_active(NodeId n) const {
  const auto& k = tree_.node(n).key;
  return !k.empty() && std::find(active_keys_.begin(), active_keys_.end(), k) != active_keys_.end();
}

NodeId WindowInput::top_hit() const { return hovered_.empty() ? kNoNode : hovered_.back(); }

NodeId WindowInput::nearest_with(NodeId from, const std::function<bool(const DispatchTree::Node&)>& pred) const {
  for (NodeId x = from; x != kNoNode; x = tree_.node(x).parent)
    if (pred(tree_.node(x))) return x;
  return kNoNode;
}

namespace {
// Runs the mouse listeners of `pick` over every node: capture in paint order, then bubble.
template <typename E, typename Pick>
void run_mouse(const DispatchTree& t, const std::vector<NodeId>& hovered, const E& e, EventContext& ecx, Pick pick) {
  // Visits all nodes, not just the hovered ones, because Outside listeners must hear of events
  // elsewhere. A listener runs once in each phase and tells them apart by `ecx.phase`.
  auto is_h = [&](NodeId n) { return std::find(hovered.begin(), hovered.end(), n) != hovered.end(); };
  auto call = [&](NodeId n) {
    auto ms = t.node(n).mouse;
    for (auto& m : ms) {
      const auto& fn = pick(m);
      if (!fn) continue;
      bool over = is_h(n);
      if ((m.where == MouseWhere::Over && !over) || (m.where == MouseWhere::Outside && over)) continue;
      fn(e, ecx);
      if (!ecx.propagate) return false;
    }
    return true;
  };
  ecx.propagate = true;
  ecx.phase = Phase::Capture;
  for (NodeId n = 0; n < t.size(); ++n)
    if (!call(n)) return;
  ecx.phase = Phase::Bubble;
  // The test lowers `n` before the body runs, so three nodes are visited as 2, 1, 0, the topmost
  // first.
  for (NodeId n = static_cast<NodeId>(t.size()); n-- > 0;)
    if (!call(n)) return;
}
}  // namespace

void WindowInput::mouse_down(const MouseDownEvent& in, EventContext& ecx) {
  pointer_ = in.position;
  // Must precede the listeners, as run_mouse() and top_hit() read the hovered nodes.
  recompute_hover(&ecx);
  MouseDownEvent e = in;
  // Clicks are counted here: Qt reports no third click.
  Instant now = ecx.app ? ecx.app->now() : Instant{};
  float dx = e.position.x - last_click_pos_.x, dy = e.position.y - last_click_pos_.y;
  // Compares with the previous press, so quick presses in place count 1, 2, 3 and a late or
  // distant one starts at 1. Without an app the time stands still and distance alone decides.
  if (last_click_at_ && now - *last_click_at_ <= click_interval_ && std::hypot(dx, dy) <= click_distance_)
    ++click_count_;
  else
    click_count_ = 1;
  last_click_at_ = now;
  last_click_pos_ = e.position;
  e.click_count = click_count_;

  ecx.default_prevented = false;
  run_mouse(tree_, hovered_, e, ecx, [](const DispatchTree::Node::Mouse& m) -> const auto& { return m.down; });

  NodeId top = top_hit();
  if (e.button == MouseButton::Left) {
    active_keys_.clear();
    // The pressed element and its painted ancestors become active together.
    for (NodeId n = top; n != kNoNode; n = tree_.node(n).parent)
      if (!tree_.node(n).key.empty()) active_keys_.push_back(tree_.node(n).key);
  }
  // Stopping propagation does not prevent the focus change; a listener has to set
  // `default_prevented`. A press with nothing focusable above it leaves the focus where it was.
  if (!ecx.default_prevented) {
    // The element pressed belongs to the focus of the elements it was drawn from, also when it
    // is deferred content painted elsewhere.
    NodeId f = kNoNode;
    for (NodeId x = top; x != kNoNode && f == kNoNode; x = tree_.node(x).context_parent)
      if (tree_.node(x).focus) f = x;
    if (f != kNoNode) focus(*tree_.node(f).focus);
  }
  NodeId c = nearest_with(top, [](const DispatchTree::Node& n) { return !n.click.empty(); });
  // Remembered by key because the tree may be replaced before the release. An empty key means that
  // mouse_up() makes no click.
  click_key_ = c == kNoNode ? std::string() : tree_.node(c).key;
  click_down_ = e.position;
  click_mods_ = e.modifiers;
  drag_candidate_.reset();
  if (e.button == MouseButton::Left) {
    NodeId d = nearest_with(top, [](const DispatchTree::Node& n) { return n.drag_source.has_value(); });
    if (d != kNoNode) {
      // Only a candidate so far: mouse_move() turns it into a drag. It is copied, as this node may
      // be gone by then.
      drag_candidate_ = tree_.node(d).drag_source;
      drag_candidate_preview_ = tree_.node(d).drag_preview;
      drag_start_ = e.position;
    }
  }
}

void WindowInput::mouse_move(const MouseMoveEvent& e, EventContext& ecx) {
  pointer_ = e.position;
  // Small movements during a click start no drag: an offset of (2, 2) is about 2.8 and stays a
  // click, while (3, 1) is about 3.2 and starts one.
  if (drag_candidate_ && !drag_ && e.pressed == MouseButton::Left &&
      std::hypot(e.position.x - drag_start_.x, e.position.y - drag_start_.y) > 3.0f) {
    drag_ = std::move(drag_candidate_);
    // A moved-from optional still holds a value, so the candidate is cleared explicitly.
    drag_candidate_.reset();
    // The preview is built once, when the drag starts, and kept until the release.
    drag_preview_value_ = drag_candidate_preview_ && ecx.app ? drag_candidate_preview_(*ecx.app) : nullptr;
    click_key_.clear();  // a drag is no click
  }
  recompute_hover(&ecx);
  ecx.propagate = true;
  if (drag_) {
    // Typed drag-move listeners run first, wherever the pointer is.
    ecx.phase = Phase::Capture;
    for (NodeId n = 0; n < tree_.size() && ecx.propagate; ++n) {
      auto ls = tree_.node(n).drag_move;
      for (auto& l : ls) {
        if (l.type != drag_->type) continue;
        // The event carries the listener's own bounds, so it can place the pointer relative to its
        // element.
        DragMoveEvent dm{e.position, tree_.node(n).hitbox ? tree_.node(n).hitbox->bounds : Bounds{}};
        l.fn(dm, *drag_, ecx);
        if (!ecx.propagate) break;
      }
    }
    // A drag listener that stops the event also keeps it from the plain move listeners.
    if (!ecx.propagate) return;
  }
  run_mouse(tree_, hovered_, e, ecx, [](const DispatchTree::Node::Mouse& m) -> const auto& { return m.move; });
}

void WindowInput::mouse_up(const MouseUpEvent& in, EventContext& ecx) {
  pointer_ = in.position;
  recompute_hover(&ecx);
  MouseUpEvent e = in;
  // The release repeats the count of the last press, so the up event of a double click carries 2
  // as well.
  e.click_count = click_count_;
  run_mouse(tree_, hovered_, e, ecx, [](const DispatchTree::Node::Mouse& m) -> const auto& { return m.up; });
  NodeId top = top_hit();
  if (drag_) {
    // The drag is over before the drop listeners run, so they find no drag in progress.
    DragPayload p = std::move(*drag_);
    drag_.reset();
    drag_preview_value_.reset();
    // Climbs from the topmost hit to the nearest node that takes this payload type. All its
    // matching listeners run, and the climb ends there; if none matches, the payload is discarded.
    for (NodeId n = top; n != kNoNode; n = tree_.node(n).parent) {
      auto ds = tree_.node(n).drop;
      bool dropped = false;
      for (auto& d : ds)
        if (d.type == p.type) {
          ecx.phase = Phase::Bubble;
          d.fn(p, e.position, ecx);
          dropped = true;
        }
      if (dropped) break;
    }
  } else if (e.button == MouseButton::Left && !click_key_.empty()) {
    NodeId c = nearest_with(top, [](const DispatchTree::Node& n) { return !n.click.empty(); });
    // A click needs press and release on the same element: pressing one button and releasing over
    // another gives none.
    if (c != kNoNode && tree_.node(c).key == click_key_) {
      // The modifiers are those of the press, not of the release.
      ClickEvent ce{click_down_, e.position, click_mods_, click_count_, false};
      ecx.phase = Phase::Bubble;
      auto ls = tree_.node(c).click;
      for (auto& l : ls) l(ce, ecx);
    }
  }
  // Runs whether or not a click or drop happened, so the next press starts without leftovers.
  drag_candidate_.reset();
  click_key_.clear();
  if (e.button == MouseButton::Left) active_keys_.clear();
}

void WindowInput::scroll(const ScrollEvent& e, EventContext& ecx) {
  // The event's position replaces the last known pointer, so the hover is right even if no move
  // came before.
  pointer_ = e.position;
  recompute_hover(&ecx);
  run_mouse(tree_, hovered_, e, ecx, [](const DispatchTree::Node::Mouse& m) -> const auto& { return m.scroll; });
}

void WindowInput::file_drop(const FileDropEvent& e, EventContext& ecx) {
  pointer_ = e.position;
  recompute_hover(&ecx);
  // The nearest element with a drop listener gets the files, and its ancestors do not hear of
  // them.
  NodeId n = nearest_with(top_hit(), [](const DispatchTree::Node& x) { return static_cast<bool>(x.file_drop); });
  if (n == kNoNode) return;
  ecx.phase = Phase::Bubble;
  tree_.node(n).file_drop(e, ecx);
}

}  // namespace orv_gui
