// Dispatch: the tree of one frame's listeners, hitboxes, key contexts and focus handles (built by
// the elements during prepaint, in paint order), and the per-window input state that routes keys,
// actions, mouse, wheel, drags and drops through it.
//
// Order of one key press: capture key-down listeners (root → focused); the key map over the focus
// path, whose action runs capture then bubble then the application-wide handlers; bubble key-down
// listeners (focused → root); the keyboard click; then the text, to the focused input handler.
// A prefix of a longer binding waits (kKeySequenceTimeout); keys that complete nothing replay.
//
// Mouse listeners run in capture (paint order) then bubble (reverse paint order). Hover comes from
// this frame's hitboxes: a hitbox is hovered when it holds the pointer and no later blocking hitbox
// outside its own subtree does, so deferred content occludes what lies under it.
#pragma once

#include <orv_gui/a11y/a11y.hpp>
#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/input/action.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/input/input_events.hpp>
#include <orv_gui/input/key_context.hpp>
#include <orv_gui/input/keymap.hpp>
#include <orv_gui/style/style.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace orv_gui {

class App;

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

struct InputHitbox {
  Bounds bounds;
  bool blocks = true;  // false: hits below it still count (the resize band)
  std::optional<CursorStyle> cursor;
};

template <typename E>
using Listener = std::function<void(const E&, EventContext&)>;

// Where a mouse listener hears events: over its own hitbox, anywhere, or only outside it.
enum class MouseWhere : uint8_t { Over, Anywhere, Outside };

// What a typed drag-move listener receives.
struct DragMoveEvent {
  Point position;
  Bounds bounds;  // the listening element's hitbox
};

// A drag's payload, shared (and possibly mutable) between source, listeners and drop target.
struct DragPayload {
  std::type_index type = typeid(void);
  std::shared_ptr<void> value;
  template <typename T>
  T* get() const {
    return type == std::type_index(typeid(T)) ? static_cast<T*>(value.get()) : nullptr;
  }
};

// The preview under the pointer while a drag lasts: the window embeds whatever this returns.
using DragPreview = std::function<std::shared_ptr<void>(App&)>;

class DispatchTree {
 public:
  struct Node {
    // Out of line: the members are many, and their inline moves and destruction in every file
    // that includes this were slow to compile.
    Node();
    Node(const Node&);
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();

    // The node painted around it: hit testing and mouse routing follow this one.
    NodeId parent = kNoNode;
    // The node whose key contexts, focus and actions enclose it: the element it was drawn from.
    // The same as `parent` except for deferred content, which is painted after everything else.
    NodeId context_parent = kNoNode;
    std::string key;  // the element's id path: identity across frames
    std::optional<KeyContext> context;
    std::optional<FocusHandle> focus;
    std::optional<InputHitbox> hitbox;
    uint32_t hitbox_order = 0;
    std::string group;
    std::optional<A11yInfo> a11y;

    std::vector<Listener<KeyEvent>> key_down, key_up;
    struct ActionListener {
      std::type_index type;
      Phase phase;
      std::function<void(const Action&, EventContext&)> fn;
    };
    std::vector<ActionListener> actions;
    struct Mouse {
      MouseWhere where;
      Listener<MouseDownEvent> down;
      Listener<MouseUpEvent> up;
      Listener<MouseMoveEvent> move;
      Listener<ScrollEvent> scroll;
    };
    std::vector<Mouse> mouse;
    std::vector<Listener<ClickEvent>> click;
    std::function<void(bool, EventContext&)> hover_change;
    std::optional<DragPayload> drag_source;
    DragPreview drag_preview;
    struct TypedMove {
      std::type_index type;
      std::function<void(const DragMoveEvent&, const DragPayload&, EventContext&)> fn;
    };
    std::vector<TypedMove> drag_move;
    struct Drop {
      std::type_index type;
      std::function<void(const DragPayload&, Point, EventContext&)> fn;
    };
    std::vector<Drop> drop;
    Listener<FileDropEvent> file_drop;
  };

  // --- building, in paint order ---
  NodeId push(std::string key = {});
  // A node under `parent` painted later (deferred content): it follows every node before it.
  NodeId push_under(NodeId parent, std::string key = {});
  void pop();
  // Room for `n` nodes: a node is large, and growing the tree one at a time moves each many times.
  void reserve(size_t n);
  NodeId current() const { return stack_.empty() ? kNoNode : stack_.back(); }
  // The open node's keys, focus and actions belong inside `p`, wherever it is painted.
  void set_context_parent(NodeId p) { cur().context_parent = p; }

  void set_key_context(KeyContext c);
  void track_focus(const FocusHandle& h);
  void set_hitbox(InputHitbox h);
  void set_group(std::string g);
  void set_a11y(A11yInfo a);
  void on_key_down(Listener<KeyEvent> f);
  void on_key_up(Listener<KeyEvent> f);
  // Called in `phase` only. A call handles the action unless it calls ecx.decline().
  void on_action(std::type_index type, std::function<void(const Action&, EventContext&)> f,
                 Phase phase = Phase::Bubble);
  template <typename A>
  void on_action(std::function<void(const A&, EventContext&)> f, Phase phase = Phase::Bubble) {
    on_action(typeid(A), [f = std::move(f)](const Action& a, EventContext& e) { f(static_cast<const A&>(a), e); },
              phase);
  }
  void on_mouse_down(Listener<MouseDownEvent> f, MouseWhere w = MouseWhere::Over);
  void on_mouse_up(Listener<MouseUpEvent> f, MouseWhere w = MouseWhere::Over);
  void on_mouse_move(Listener<MouseMoveEvent> f, MouseWhere w = MouseWhere::Over);
  void on_scroll(Listener<ScrollEvent> f);
  void on_click(Listener<ClickEvent> f);
  void on_hover_change(std::function<void(bool, EventContext&)> f);
  // This frame, a press and a move past the threshold drags `payload`.
  template <typename T>
  void on_drag(std::shared_ptr<T> payload, DragPreview preview = {}) {
    cur().drag_source = DragPayload{typeid(T), std::move(payload)};
    cur().drag_preview = std::move(preview);
  }
  // Every pointer move of a drag of a T, anywhere in the window, before other listeners.
  template <typename T>
  void on_drag_move(std::function<void(const DragMoveEvent&, T&, EventContext&)> f) {
    cur().drag_move.push_back({typeid(T), [f = std::move(f)](const DragMoveEvent& e, const DragPayload& p,
                                                             EventContext& c) { f(e, *p.get<T>(), c); }});
  }
  template <typename T>
  void on_drop(std::function<void(T&, Point, EventContext&)> f) {
    cur().drop.push_back({typeid(T), [f = std::move(f)](const DragPayload& p, Point at, EventContext& c) {
                            f(*p.get<T>(), at, c);
                          }});
  }
  void on_file_drop(Listener<FileDropEvent> f);
  // Everything `from` declares (its parent, key and hitbox aside) joins the open node: the way an
  // element's listeners, collected during prepaint, reach the tree.
  void add_listeners(Node&& from);

  // --- queries ---
  size_t size() const { return nodes_.size(); }
  const Node& node(NodeId id) const { return nodes_[id]; }
  // Root first, along the context parents: the focus path of `id`.
  std::vector<NodeId> path(NodeId id) const;
  // True when `a` is `b` or one of its context ancestors (for focus and keys).
  bool contains(NodeId a, NodeId b) const;
  // True when `a` is `b` or one of its painted ancestors (for hit testing).
  bool paints_within(NodeId a, NodeId b) const;
  NodeId node_for_focus(const FocusHandle& h) const;
  NodeId find_key(std::string_view key) const;
  KeyContextStack context_stack(NodeId id) const;
  // Nodes with hitboxes, in paint order.
  const std::vector<NodeId>& hitbox_nodes() const { return hitbox_nodes_; }

 private:
  Node& cur();
  std::vector<Node> nodes_;
  std::vector<NodeId> stack_;
  std::vector<NodeId> hitbox_nodes_;
};

// Application-wide action handlers: they run after the element path, in the bubble phase, only
// when no element nearer the focus handled the action. Kept as a global of the application.
struct AppActionHandlers {
  struct Entry {
    std::type_index type;
    std::function<void(const Action&, App&)> fn;
  };
  std::vector<Entry> entries;
};
void on_app_action(App& cx, std::type_index type, std::function<void(const Action&, App&)> f);
template <typename A>
void on_app_action(App& cx, std::function<void(const A&, App&)> f) {
  on_app_action(cx, typeid(A), [f = std::move(f)](const Action& a, App& c) { f(static_cast<const A&>(a), c); });
}

// Adds a fixed key table to the application's key map (the Keymap global) and redraws every
// window. Texts that do not parse stop the program.
void bind_keys(App& cx, std::vector<KeyBindingRow> rows);

// Records what the desktop services of input did, for tests (cursor set, input-method resets).
struct InputRecord {
  std::vector<CursorStyle> cursors;  // each change of the shown cursor
  uint32_t ime_resets = 0;
};

class WindowInput {
 public:
  WindowInput() = default;

  // --- frames ---
  // The new frame's tree, after prepaint. Hover is recomputed, and when no element tracks the
  // focused handle any more, the focus-lost listeners run (in registration order) at deliver().
  void set_tree(DispatchTree tree);
  const DispatchTree& tree() const { return tree_; }

  // --- focus ---
  std::optional<FocusHandle> focused() const { return focused_.upgrade(); }
  // Takes effect at once: later queries in the same frame see it. Events wait for deliver().
  void focus(const FocusHandle& h);
  void blur();
  bool is_focused(const FocusHandle& h) const { return focused_.is(h); }
  // `h` or an element inside the element tracking it holds the focus.
  bool contains_focused(const FocusHandle& h) const;
  NodeId focused_node() const;
  // The tab stops by tab index, then tree order; inside the element tracking `within` if given.
  std::vector<FocusHandle> tab_stops(const std::optional<FocusHandle>& within = std::nullopt) const;
  // One stop forwards or backwards, wrapping around; false when there is no stop.
  bool focus_next(const std::optional<FocusHandle>& within = std::nullopt);
  bool focus_prev(const std::optional<FocusHandle>& within = std::nullopt);

  using Token = std::shared_ptr<void>;  // dropping it ends the listener
  [[nodiscard]] Token on_focus(const FocusHandle& h, std::function<void(App&)> f);
  [[nodiscard]] Token on_blur(const FocusHandle& h, std::function<void(App&)> f);
  [[nodiscard]] Token on_focus_in(const FocusHandle& h, std::function<void(App&)> f);
  // Carries where the focus went (none: nowhere).
  [[nodiscard]] Token on_focus_out(const FocusHandle& h, std::function<void(std::optional<FocusHandle>, App&)> f);
  // "The focused element has left the element tree", after a frame in which no element tracked
  // the focused handle; in registration order, so a later scope has the last word.
  [[nodiscard]] Token on_focus_lost(std::function<void(App&)> f);
  // Runs the focus events queued since the last call, in the order they happened.
  void deliver(App& cx);

  // The declared contexts along the focused element's path, root first.
  KeyContextStack key_context() const;

  // --- keys and actions ---
  // The key map to resolve against; by default the application's Keymap global.
  void set_keymap(const Keymap* km) { keymap_ = km; }
  // True when something took the key.
  bool key_down(const KeyEvent& e, EventContext& ecx);
  bool key_up(const KeyEvent& e, EventContext& ecx);
  // The pending keystrokes time out: they replay as ordinary keys.
  void key_timeout(EventContext& ecx);
  bool has_pending_keys() const { return !pending_.empty(); }
  // Along the focus path "exactly as a key binding would"; true when handled.
  bool dispatch_action(const Action& a, EventContext& ecx);
  // The keystrokes a menu entry shows for the action: the winning binding in the current context.
  std::optional<std::string> keystrokes_for_action(const Action& a, App& cx) const;

  // The focused element's input handler, registered at paint.
  void set_input_handler(std::shared_ptr<InputHandler> h) { input_handler_ = std::move(h); }
  InputHandler* input_handler() const { return input_handler_.get(); }
  // The owner dropped a composition: the platform's input method is told to reset.
  void reset_input_method();
  void set_ime_reset_hook(std::function<void()> f) { ime_reset_hook_ = std::move(f); }

  // --- mouse ---
  void mouse_down(const MouseDownEvent& e, EventContext& ecx);
  void mouse_up(const MouseUpEvent& e, EventContext& ecx);
  void mouse_move(const MouseMoveEvent& e, EventContext& ecx);
  void scroll(const ScrollEvent& e, EventContext& ecx);
  void file_drop(const FileDropEvent& e, EventContext& ecx);
  // Double-click time and distance (QStyleHints on a desktop).
  void set_click_rules(Duration interval, float distance) {
    click_interval_ = interval;
    click_distance_ = distance;
  }
  Duration click_interval() const { return click_interval_; }
  float click_distance() const { return click_distance_; }

  Point pointer() const { return pointer_; }
  bool is_hovered(NodeId n) const;
  // The nearest ancestor of `n` (or `n`) in `group` is hovered.
  bool is_group_hovered(NodeId n, std::string_view group) const;
  // The left button went down on it and is still down.
  bool is_active(NodeId n) const;
  CursorStyle cursor() const { return cursor_; }

  // --- drags ---
  bool is_dragging() const { return drag_.has_value(); }
  const DragPayload* drag_payload() const { return drag_ ? &*drag_ : nullptr; }
  template <typename T>
  bool is_dragging() const {
    return drag_ && drag_->type == std::type_index(typeid(T));
  }
  const std::shared_ptr<void>& drag_preview() const { return drag_preview_value_; }

  InputRecord& record() { return record_; }

 private:
  void recompute_hover(EventContext* ecx);
  std::vector<NodeId> hovered_hitboxes(Point p) const;
  NodeId top_hit() const;
  NodeId nearest_with(NodeId from, const std::function<bool(const DispatchTree::Node&)>& pred) const;
  std::vector<NodeId> focus_path() const;
  bool key_down_after_capture(const KeyEvent& e, EventContext& ecx, bool use_keymap);
  bool key_tail(const KeyEvent& e, EventContext& ecx);
  void queue_focus_change(const std::optional<FocusHandle>& old_h, const std::optional<FocusHandle>& new_h);
  const Keymap* keymap(App* cx) const;

  DispatchTree tree_;
  WeakFocusHandle focused_;
  std::vector<NodeId> focused_path_;  // of the focused handle's node in this tree

  struct FocusListener {
    enum Kind { Focus, Blur, In, Out, Lost } kind;
    uint64_t id;  // the handle's
    std::function<void(App&)> fn;
    std::function<void(std::optional<FocusHandle>, App&)> out_fn;
    std::weak_ptr<void> alive;
  };
  Token add_listener(FocusListener l);
  std::vector<FocusListener> focus_listeners_;
  std::vector<std::function<void(App&)>> focus_events_;
  bool lost_pending_ = false;

  const Keymap* keymap_ = nullptr;
  KeystrokeSequence pending_;
  std::vector<KeyEvent> pending_events_;
  std::shared_ptr<InputHandler> input_handler_;
  std::function<void()> ime_reset_hook_;

  Point pointer_{-1e9f, -1e9f};
  std::vector<NodeId> hovered_;  // nodes whose hitbox is hovered, this tree
  std::vector<std::string> hovered_keys_;
  CursorStyle cursor_ = CursorStyle::Arrow;
  std::vector<std::string> active_keys_;
  std::string click_key_;
  Point click_down_;
  Modifiers click_mods_;
  uint32_t click_count_ = 0;
  std::optional<Instant> last_click_at_;
  Point last_click_pos_;
  Duration click_interval_ = std::chrono::milliseconds(400);
  float click_distance_ = 5;
  std::optional<DragPayload> drag_candidate_;
  DragPreview drag_candidate_preview_;
  Point drag_start_;
  std::optional<DragPayload> drag_;
  std::shared_ptr<void> drag_preview_value_;
  InputRecord record_;
};

}  // namespace orv_gui
