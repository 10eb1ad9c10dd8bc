// The flexbox layout engine: a tree of nodes with styles, laid out by the CSS flexible box rules
// (direction, wrap, grow, shrink, basis, the alignments, gaps, min and max sizes with the automatic
// minimum, the aspect ratio, percentages, absolutely positioned children) with leaves measured
// through Measurer.
// Results are kept per node, so a second layout only revisits the subtrees marked dirty since.
// Boxes are border-box and positions are not rounded. There are no automatic margins (the style
// cannot ask for one), baseline alignment or reversed directions, which nothing asks for.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/style/style.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orv_gui {

// The room a box may take along one axis: a definite length, or its min- or max-content size.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0;

  static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
  static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
  bool is_definite() const { return kind == Kind::Definite; }
  bool operator==(const AvailableSpace&) const = default;
};

// Measures a leaf's content (text, a custom element): its content-box size for a width or height
// the layout has fixed, or else within the available space (wrapping at a definite width,
// unwrapped for max-content, at its narrowest for min-content). The text system implements it.
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual Size measure(std::optional<float> known_width, std::optional<float> known_height,
                       AvailableSpace width, AvailableSpace height) = 0;
  // Whether this measurer answers every question as `other` does (the same text in the same style),
  // so that a leaf handed an equal one keeps the sizes already found.
  virtual bool measures_like(const Measurer& other) const {
    (void)other;
    return false;
  }
};

namespace layout_detail {
// A style's box with lengths in px, as the engine resolves it. Sizes are border-box; an auto
// minimum counts as 0 here (the flex algorithm supplies the automatic minimum of items) and an
// auto maximum as none.
struct Box {
  static constexpr float kNone = std::numeric_limits<float>::infinity();
  Edges<float> padding;
  Edges<float> border;
  Edges<float> margin;
  std::optional<float> width, height;
  float min_width = 0, max_width = kNone, min_height = 0, max_height = kNone;

  float pb_width() const { return padding.left + padding.right + border.left + border.right; }
  float pb_height() const { return padding.top + padding.bottom + border.top + border.bottom; }
  // Min wins over max, as in CSS.
  float clamp_width(float v) const { return std::max(pb_width(), std::max(min_width, std::min(v, max_width))); }
  float clamp_height(float v) const { return std::max(pb_height(), std::max(min_height, std::min(v, max_height))); }
};
}  // namespace layout_detail

using LayoutId = uint32_t;
inline constexpr LayoutId kNoLayoutNode = std::numeric_limits<LayoutId>::max();

// The layout walks the tree down as deep as it nests, a few stack frames a level: a node this deep
// lays out the nodes without children below it as its own items, in tree order, and the nodes
// between take its box.
inline constexpr size_t kLayoutDepth = 2000;

// A node's border box, its origin relative to its parent's border box.
struct NodeLayout {
  Point origin;
  Size size;
};

class LayoutEngine {
 public:
  LayoutId add_node(Style style, std::span<const LayoutId> children = {});
  LayoutId add_leaf(Style style, std::shared_ptr<Measurer> measurer);
  // Drops every node; ids start again from 0.
  void clear();
  // Drops the nodes from `count` on (a frame that made fewer nodes than the last one).
  void truncate(size_t count);
  // Drops one node: its children lose their parent, its parent loses it, and a later add_node may
  // take its id. Releasing a released node does nothing.
  void release(LayoutId id);
  // Ids below it, released ones included.
  size_t node_count() const { return nodes_.size(); }

  const Style& style(LayoutId id) const;
  // A style that lays out differently marks the node dirty; a paint-only change does not.
  void set_style(LayoutId id, const Style& style);
  // New children mark the node dirty; the same children again do not.
  void set_children(LayoutId id, std::span<const LayoutId> children);
  bool is_leaf(LayoutId id) const { return nodes_.at(id).measurer != nullptr; }
  void set_measurer(LayoutId id, std::shared_ptr<Measurer> measurer);
  const Measurer* measurer(LayoutId id) const { return nodes_.at(id).measurer.get(); }
  // The node's content changed (a leaf's text, say): it and its ancestors are laid out again.
  void mark_dirty(LayoutId id);
  std::span<const LayoutId> children(LayoutId id) const;
  LayoutId parent(LayoutId id) const;

  // Lays out the tree under root in a viewport of the given size: the root fills a definite width
  // unless its style sets one, and takes its content's height unless its style sets one.
  void compute(LayoutId root, AvailableSpace width, AvailableSpace height, float rem_px);

  const NodeLayout& layout(LayoutId id) const;
  // The node's border box in the coordinates the root was laid out in (the root sits at its margins).
  Bounds bounds(LayoutId id) const;

  // Node computations (cache misses) since the engine was made; tests and benchmarks read it.
  uint64_t computations() const { return computations_; }

  // What a node is asked: sizes its parent fixed, the room it has, and the percentage bases.
  struct Query {
    std::optional<float> known_width, known_height;
    AvailableSpace width, height;
    std::optional<float> base_width, base_height;
    // Asks for the content's size along an axis, ignoring the node's own size and limits there.
    bool content_width = false, content_height = false;
    // The known height is the box's size but not one its contents may take percentages of (an item
    // of a column of automatic height, an item its content sizes in a row).
    bool height_indefinite = false;
    bool operator==(const Query&) const = default;
  };

 private:
  struct CacheEntry {
    Query query;
    Size size;
    uint32_t used_in = 0;  // the layout that last asked it
  };
  // Sizes by query. Within one layout nothing is dropped, so every question a node is asked is
  // answered once however deep the tree; answers older layouts left unused go when it fills up.
  // The first eight answers live in the node and the rest in a list that starts with room for
  // eight, so that a node of a flat tree allocates once at most rather than at every doubling.
  class SizeCache {
   public:
    const Size* find(const Query& q, uint32_t generation);
    void add(const Query& q, Size size, uint32_t generation);
    void clear();

   private:
    void drop_unused(uint32_t generation);

    static constexpr size_t kInPlace = 8;
    std::array<CacheEntry, kInPlace> in_place_{};
    uint8_t count_ = 0;
    std::vector<CacheEntry> more_;
  };
  struct Node {
    Style style;
    std::vector<LayoutId> children;
    LayoutId parent = kNoLayoutNode;
    std::shared_ptr<Measurer> measurer;
    NodeLayout layout;
    bool uses_percent = false;  // else the percentage bases of a query are left out of its key
    SizeCache sized;
    std::optional<Query> laid_out_for;
    std::optional<layout_detail::Box> box;  // resolved once while the style has no percentages
    bool in_use = true;  // false once released, until add_node takes the slot again
  };
  struct Item;
  // The steps of one container's flex layout (layout.cpp).
  struct FlexPass;

  Size compute_node(LayoutId id, const Query& q, bool perform_layout);
  Size compute_leaf(Node& n, const Query& q);
  Size compute_flex(LayoutId id, const Query& q, bool perform_layout);
  float intrinsic_main(LayoutId id, const Query& q, bool row, bool min_content);
  // The children a node lays out: its own, or past kLayoutDepth the childless nodes below it,
  // gathered into `flat`.
  std::span<const LayoutId> laid_out_children(LayoutId id, std::vector<LayoutId>& flat) const;
  // Past kLayoutDepth: the nodes between a node and the items it laid out take its box.
  void cover_flattened(LayoutId id, Size size);
  void layout_absolute(LayoutId id, LayoutId child, Size node_size, const Edges<float>& padding);
  void clear_cache(Node& n);
  layout_detail::Box box_of(Node& n, std::optional<float> base_w, std::optional<float> base_h);

  std::vector<Node> nodes_;
  std::vector<LayoutId> free_;  // released slots, taken again last released first
  float rem_px_ = 16;
  uint64_t computations_ = 0;
  uint32_t generation_ = 0;
  size_t depth_ = 0;  // of the node being computed, the root's 1
};

}  // namespace orv_gui
