// The context of a frame's element phases: the window and app, the layout engine, the id path of
// the element at hand (with element state under it), the inherited text style, hitboxes recorded
// for input, hover from the last frame's hitboxes, and the records that inspection reads.
#pragma once

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/elements/element_state.hpp>
#include <orv_gui/elements/path_table.hpp>
#include <orv_gui/window/frame.hpp>
#include <orv_gui/layout/layout.hpp>
#include <orv_gui/style/style.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orv_gui {

class App;
class Window;

// A region that takes pointer input, in window coordinates, clipped by the content masks around
// it. Hit testing goes through hitboxes in reverse order; the first one that blocks hides what
// lies under it, except its own ancestors, which count as under the pointer too.
struct Hitbox {
  uint32_t id = 0;
  Bounds bounds;
  PathRef path;
  std::optional<CursorStyle> cursor;
  bool blocks = true;
};

// The hitboxes under a point, topmost first, as the rule above selects them.
std::vector<const Hitbox*> hit_test(const std::vector<Hitbox>& hitboxes, Point p);

// What one element declared for input in a frame, in paint order: the hitbox it inserted (an
// index into the frame's hitboxes) and what its dispatch node carries (listeners, key context,
// focus handle, accessibility). The window's dispatch tree takes the listeners out, so what they
// captured lives for one frame.
struct ElementDispatch {
  PathRef path;
  std::optional<uint32_t> hitbox;
  // Apart from the entry: most entries are a hitbox alone, and a node is large to move.
  std::unique_ptr<DispatchTree::Node> listeners;
};

// How text leaves are measured and painted: the text system installs this as an app global.
struct ElementText {
  std::function<std::shared_ptr<Measurer>(const std::string& text, const TextStyle& style)> measurer;
  // Paints the text laid out in `bounds` and returns its visual lines; none: text leaves are laid
  // out and recorded, not painted.
  std::function<std::vector<std::string>(Frame& frame, const std::string& text, const TextStyle& style, Bounds bounds)>
      paint;
};

// What a window keeps of its elements between frames. The layout nodes stay too: an element takes
// the node it had in the last frame, found by its id path and its place among the nodes requested
// under that path, and a node whose style, children and text are the same as before keeps its
// laid-out result, so relayout only revisits what changed, and a subtree with ids keeps its nodes
// however the nodes before it changed.
struct WindowElements {
  PathTable paths;  // first in, last out: the state and the hitboxes below hold its entries
  ElementStateStore state{paths};
  std::vector<Hitbox> hitboxes;  // the last frame's
  std::vector<ElementDispatch> dispatch;  // the last frame's, in paint order
  // The frame before's, emptied: the next frame fills them without growing them again.
  std::vector<Hitbox> spare_hitboxes;
  std::vector<ElementDispatch> spare_dispatch;
  LayoutEngine layout;
  struct TextKey {
    std::string text;
    TextStyle style;
    bool operator==(const TextKey&) const = default;
  };
  std::vector<std::optional<TextKey>> text_keys;  // per layout node: the text it measures
  // A node's key: the hash of its element's id path, and how many nodes that path requested before it.
  struct NodeKey {
    uint64_t path = 0;
    uint32_t nth = 0;
    auto operator<=>(const NodeKey&) const = default;
  };
  struct KeptNode {
    NodeKey key;
    LayoutId id = kNoLayoutNode;
  };
  std::vector<KeptNode> nodes;       // the last frame's, sorted by key
  std::vector<KeptNode> next_nodes;  // this frame's, in request order
  std::vector<uint8_t> taken;        // per layout node: requested in this frame
};

class ElementContext {
 public:
  ElementContext(Window& window, App& app, WindowElements& kept, Frame& frame, const ElementText* text,
                 std::optional<Point> pointer);

  Window& window() { return window_; }
  App& app() { return app_; }
  // Laid-out results and styles; nodes are made through the request calls below.
  const LayoutEngine& layout() const { return layout_; }

  // --- request layout ---
  LayoutId request_layout_node(const Style& style, std::span<const LayoutId> children);
  // A text leaf, measured by the installed text system; the same text in the same style as the
  // last frame keeps its measured result.
  LayoutId request_text_layout(const Style& style, const std::string& text, const TextStyle& text_style);
  // A leaf with its own measurer; it is measured again unless it measures like the last frame's.
  LayoutId request_measured_layout(const Style& style, std::shared_ptr<Measurer> measurer);
  Frame& frame() { return frame_; }
  float rem() const { return frame_.rem; }

  // --- ids and element state ---
  // Runs f with `id` pushed on the path (nothing pushed when it is none). In request_layout this
  // also marks the path as drawn in this frame.
  template <typename F>
  decltype(auto) with_id(const std::optional<ElementId>& id, F&& f) {
    if (!id) return std::forward<F>(f)();
    push_id(*id);
    struct Pop {
      ElementContext* cx;
      ~Pop() { cx->pop_id(); }
    } pop{this};
    return std::forward<F>(f)();
  }
  // The current path's ids, made afresh: path_ref() and path_debug() read the window's table.
  ElementPath path() const { return paths_.path(here_); }
  PathRef path_ref() const { return paths_.ref(here_); }
  // Debug notation of the current path and of its last id, kept in the table between frames
  // (the reference holds until the next id is pushed).
  const std::string& path_debug() const { return paths_.debug(here_); }
  const std::string& id_debug() const { return paths_.id_debug(here_); }
  // The value under the current path, the type T and `word`, made by init() on first use.
  // Needs an element id: state under a bare view scope or no id at all would be shared by chance.
  template <typename T, typename Init>
  T& element_state(std::string_view word, StateLifetime lifetime, Init&& init) {
    ORV_ASSERT(here_ != PathTable::kRoot && !paths_.id(here_).is_view_scope(), "element state needs an element id");
    return kept_.state.get_or_insert<T>(here_, word, lifetime, std::forward<Init>(init));
  }
  template <typename T, typename Init>
  T& element_state(StateLifetime lifetime, Init&& init) {
    return element_state<T>(std::string_view(), lifetime, std::forward<Init>(init));
  }

  // --- text style ---
  const TextStyle& text_style() const { return text_styles_.back(); }
  template <typename F>
  decltype(auto) with_text_style(const TextStyleRefinement& r, F&& f) {
    text_styles_.push_back(r.inherit(text_styles_.back(), rem()));
    struct Pop {
      ElementContext* cx;
      ~Pop() { cx->text_styles_.pop_back(); }
    } pop{this};
    return std::forward<F>(f)();
  }
  std::shared_ptr<Measurer> text_measurer(const std::string& text, const TextStyle& style);
  // Paints a text leaf (unless hidden) and joins its text and lines to the open records.
  void paint_text(const std::string& text, const TextStyle& style, Bounds bounds);

  // --- layout results ---
  Bounds bounds(LayoutId id) const;

  // --- input: hover from the last frame, hitboxes for the next ---
  // The current path is under the pointer.
  bool is_hovered() const { return std::find(hovered_.begin(), hovered_.end(), here_) != hovered_.end(); }
  // Groups whose nearest declaring ancestor is hovered.
  std::vector<std::string> hovered_groups() const;
  template <typename F>
  decltype(auto) with_group(const std::string& name, bool hovered, F&& f) {
    if (name.empty()) return std::forward<F>(f)();
    groups_.emplace_back(name, hovered);
    struct Pop {
      ElementContext* cx;
      ~Pop() { cx->groups_.pop_back(); }
    } pop{this};
    return std::forward<F>(f)();
  }
  uint32_t insert_hitbox(Bounds bounds, std::optional<CursorStyle> cursor, bool blocks = true);
  // The element at the current path declares these for input this frame; `hitbox` is the one it
  // inserted just before, if any. Call it before the children prepaint, so nodes nest in paint
  // order.
  void add_listeners(DispatchTree::Node listeners, std::optional<uint32_t> hitbox = std::nullopt);
  void add_listeners(std::unique_ptr<DispatchTree::Node> listeners, std::optional<uint32_t> hitbox = std::nullopt);
  // The line height of the text style in force, in px: what a wheel turn of one line moves.
  float line_height() const { return text_style().line_height_px(); }
  const std::vector<Hitbox>& hitboxes() const { return hitboxes_; }
  std::vector<Hitbox> take_hitboxes() { return std::move(hitboxes_); }
  // Content masks (overflow hidden) for hitboxes in prepaint.
  void push_clip(Bounds b);
  void pop_clip();

  // --- inspection records (paint) ---
  // Opens the record of the element at the current path; texts painted until it closes join it.
  size_t open_record(ElementRecord r);
  void close_record(size_t index);
  // Inside a subtree with visibility hidden: laid out and recorded, not painted.
  bool painting_hidden = false;

  // --- nesting ---
  // One container further down while it lives: request_layout counts the containers around the
  // element at hand, which flatten what lies past kElementDepth.
  class Nesting {
   public:
    explicit Nesting(ElementContext& cx) : cx_(cx) { ++cx_.depth_; }
    ~Nesting() { --cx_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    ElementContext& cx_;
  };
  size_t depth() const { return depth_; }

 private:
  void push_id(const ElementId& id);
  void pop_id();
  LayoutId take_node(const Style& style);
  // After the request phase: the nodes no element took go, and this frame's keys become the last.
  void release_untaken_nodes();

  Window& window_;
  App& app_;
  LayoutEngine& layout_;
  WindowElements& kept_;
  PathTable& paths_;
  Frame& frame_;
  const ElementText* text_;
  uint32_t here_ = PathTable::kRoot;
  // Per level of the path, the root's first: its hash and the nodes requested under it so far.
  struct PathLevel {
    uint64_t hash = 0;
    uint32_t nodes = 0;
  };
  std::vector<PathLevel> levels_{PathLevel{}};
  std::vector<TextStyle> text_styles_;
  std::vector<uint32_t> hovered_;  // paths under the pointer in the last frame's hitboxes
  std::vector<std::pair<std::string, bool>> groups_;
  std::vector<Hitbox> hitboxes_;
  std::vector<ElementDispatch> dispatch_;
  std::vector<Bounds> clips_;
  std::vector<size_t> open_records_;
  bool marking_drawn_ = true;
  size_t depth_ = 0;

  friend void draw_element_frame(AnyElement& root, Window& window, App& app, Frame& frame);
};

// The element tree's part of a window's frame: request layout, layout in the viewport, prepaint,
// paint, then frame-lifetime state of ids the frame did not draw is dropped.
void draw_element_frame(AnyElement& root, Window& window, App& app, Frame& frame);
// Makes windows draw their root view's elements (installs the frame hook); called once at start.
void install_element_frames();
// What the window keeps of its elements (its element state and last hitboxes); none before its
// first frame.
WindowElements* window_elements(App& app, uint64_t window_id);

}  // namespace orv_gui
