#include <orv_gui/layout/layout.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Sums of float sizes drift; a line fits when it overflows by less than this.
constexpr float kEpsilon = 1.0f / 1024.0f;
// Kept sizes a node holds before those that older layouts left unused are dropped.
constexpr size_t kCacheRoom = 16;

// Min wins over max, as in CSS.
float clamp_size(float v, float min, float max) { return std::max(min, std::min(v, max)); }

using Box = layout_detail::Box;

// Padding and margins resolve their percentages against the containing block's width, on every side.
Box resolve_box(const Style& s, std::optional<float> base_w, std::optional<float> base_h, float rem) {
  Box b;
  b.padding = {s.padding.top.resolve_or_zero(rem, base_w), s.padding.right.resolve_or_zero(rem, base_w),
               s.padding.bottom.resolve_or_zero(rem, base_w), s.padding.left.resolve_or_zero(rem, base_w)};
  b.margin = {s.margin.top.resolve_or_zero(rem, base_w), s.margin.right.resolve_or_zero(rem, base_w),
              s.margin.bottom.resolve_or_zero(rem, base_w), s.margin.left.resolve_or_zero(rem, base_w)};
  b.border = s.border_widths;
  b.width = s.width.resolve(rem, base_w);
  b.height = s.height.resolve(rem, base_h);
  b.min_width = s.min_width.resolve(rem, base_w).value_or(0);
  b.min_height = s.min_height.resolve(rem, base_h).value_or(0);
  b.max_width = s.max_width.resolve(rem, base_w).value_or(kInfinity);
  b.max_height = s.max_height.resolve(rem, base_h).value_or(kInfinity);
  return b;
}

AvailableSpace shrink(AvailableSpace a, float by) {
  if (!a.is_definite()) return a;
  return AvailableSpace::definite(std::max(0.0f, a.value - by));
}

// A node's box as a query sees it: a content-size query drops its own size and limits on that axis.
Box query_box(Box b, const LayoutEngine::Query& q) {
  if (q.content_width) {
    b.width.reset();
    b.min_width = 0;
    b.max_width = kInfinity;
  }
  if (q.content_height) {
    b.height.reset();
    b.min_height = 0;
    b.max_height = kInfinity;
  }
  return b;
}

std::optional<float> ratio_of(const Style& s) {
  if (s.aspect_ratio && *s.aspect_ratio > 0) return s.aspect_ratio;
  return std::nullopt;
}

// A width that the ratio will turn into the height: the height's limits carry over through the
// ratio, yielding to the width's own where they disagree.
float clamp_width_by_ratio(const Box& b, float w, float ratio) {
  float lo = std::max(b.min_width, std::min(b.min_height * ratio, b.max_width));
  float hi = std::min(b.max_width, std::max(b.max_height * ratio, b.min_width));
  return std::max(b.pb_width(), clamp_size(w, lo, hi));
}
float clamp_height_by_ratio(const Box& b, float h, float ratio) {
  float lo = std::max(b.min_height, std::min(b.min_width / ratio, b.max_height));
  float hi = std::min(b.max_height, std::max(b.max_width / ratio, b.min_height));
  return std::max(b.pb_height(), clamp_size(h, lo, hi));
}

// The node's own border-box sizes where the query, its style or its ratio fixes them.
struct OwnSize {
  std::optional<float> width, height;
};
// A height the ratio gives is only the least height where content may overflow it: without a
// minimum height of its own and without clipping, the box grows to its content, and the ratio's
// height becomes the floor of the height the content decides. Leaves do so always; a container
// only when asked for its content's height (as a column item's automatic minimum asks). The
// content grows it no further than its maximum height, which a maximum width sets through the ratio.
void set_ratio_height(const Style& s, Box& b, OwnSize& o, float h, float ratio, bool content_floors) {
  if (content_floors && s.min_height.is_auto() && s.overflow_x == Overflow::Visible && s.overflow_y == Overflow::Visible) {
    b.min_height = h;
    b.max_height = std::min(b.max_height, b.max_width / ratio);
  } else {
    o.height = h;
  }
}

OwnSize own_size(const Style& s, Box& b, const LayoutEngine::Query& q, bool content_floors) {
  OwnSize o;
  if (q.known_width) o.width = q.known_width;
  else if (b.width) o.width = b.clamp_width(*b.width);
  if (q.known_height) o.height = q.known_height;
  else if (b.height) o.height = b.clamp_height(*b.height);
  if (auto r = ratio_of(s)) {
    if (o.width && !o.height) set_ratio_height(s, b, o, b.clamp_height(*o.width / *r), *r, content_floors);
    else if (o.height && !o.width) o.width = b.clamp_width(*o.height * *r);
  }
  return o;
}

// Whether a node's contents may take percentages of its height, once it has one: not when the
// parent fixed it as indefinite and the node's style sets none.
bool height_is_definite(const Box& b, const LayoutEngine::Query& q) {
  return !(q.known_height && q.height_indefinite && !b.height);
}

bool uses_percent(const Style& s) {
  auto p = [](const Length& l) { return l.unit == Length::Unit::Percent; };
  auto e = [&](const auto& x) { return p(x.top) || p(x.right) || p(x.bottom) || p(x.left); };
  return p(s.width) || p(s.height) || p(s.min_width) || p(s.min_height) || p(s.max_width) ||
         p(s.max_height) || p(s.flex_basis) || e(s.padding) || e(s.margin) || e(s.inset);
}

AlignItems item_alignment(const Style& container, const Style& item) {
  switch (item.align_self) {
    case AlignSelf::Auto: return container.align_items;
    case AlignSelf::Start: return AlignItems::Start;
    case AlignSelf::Center: return AlignItems::Center;
    case AlignSelf::End: return AlignItems::End;
    case AlignSelf::Stretch: return AlignItems::Stretch;
  }
  return container.align_items;
}

}  // namespace

// One in-flow child during a flex layout, in main and cross terms.
struct LayoutEngine::Item {
  LayoutId id = 0;
  Box box;
  AlignItems align = AlignItems::Stretch;
  bool stretch = false;
  float margin_main_start = 0, margin_main = 0, margin_cross_start = 0, margin_cross = 0;
  float pb_main = 0, pb_cross = 0;
  std::optional<float> def_main, def_cross;
  float min_main = 0, max_main = kInfinity, min_cross = 0, max_cross = kInfinity;
  float grow = 0, shrink = 1;
  float base = 0, hypo_main = 0, target = 0;
  bool frozen = false;
  float clamped_by = 0;  // what the limits moved the target in the last round of resolving
  bool main_by_ratio = false;
  float hypo_cross = 0, cross = 0;
  float main_pos = 0, cross_pos = 0;

  float outer_hypo() const { return hypo_main + margin_main; }
  float outer_target() const { return target + margin_main; }
  float clamp_main(float v) const { return std::max(pb_main, clamp_size(v, min_main, max_main)); }
  float clamp_cross(float v) const { return std::max(pb_cross, clamp_size(v, min_cross, max_cross)); }
};

LayoutId LayoutEngine::add_node(Style style, std::span<const LayoutId> children) {
  LayoutId id;
  if (!free_.empty()) {
    // A released slot keeps its lists' room, so a frame that trades nodes allocates less.
    id = free_.back();
    free_.pop_back();
    Node& n = nodes_[id];
    n.in_use = true;
    n.layout = {};
  } else {
    id = static_cast<LayoutId>(nodes_.size());
    nodes_.emplace_back();
  }
  nodes_[id].uses_percent = uses_percent(style);
  nodes_[id].style = std::move(style);
  set_children(id, children);
  return id;
}

LayoutId LayoutEngine::add_leaf(Style style, std::shared_ptr<Measurer> measurer) {
  LayoutId id = add_node(std::move(style));
  nodes_[id].measurer = std::move(measurer);
  return id;
}

void LayoutEngine::clear() {
  nodes_.clear();
  free_.clear();
}

void LayoutEngine::release(LayoutId id) {
  Node& n = nodes_.at(id);
  if (!n.in_use) return;
  for (LayoutId c : n.children)
    if (nodes_[c].parent == id) nodes_[c].parent = kNoLayoutNode;
  n.children.clear();
  if (n.parent != kNoLayoutNode) {
    const LayoutId p = n.parent;
    n.parent = kNoLayoutNode;
    if (std::erase(nodes_[p].children, id) > 0) mark_dirty(p);
  }
  n.measurer.reset();
  clear_cache(n);
  n.in_use = false;
  free_.push_back(id);
}

const Style& LayoutEngine::style(LayoutId id) const { return nodes_.at(id).style; }

void LayoutEngine::set_style(LayoutId id, const Style& style) {
  Node& n = nodes_.at(id);
  bool relayout = !n.style.same_layout(style);
  n.uses_percent = uses_percent(style);
  // Assigned over the old style, whose texts and lists keep their room: a frame allocates nothing here.
  n.style = style;
  if (relayout) mark_dirty(id);
}

void LayoutEngine::truncate(size_t count) {
  if (count >= nodes_.size()) return;
  nodes_.resize(count);
  std::erase_if(free_, [&](LayoutId f) { return f >= count; });
  for (Node& n : nodes_) {
    if (n.parent != kNoLayoutNode && n.parent >= count) n.parent = kNoLayoutNode;
    std::erase_if(n.children, [&](LayoutId c) { return c >= count; });
  }
}

void LayoutEngine::set_children(LayoutId id, std::span<const LayoutId> children) {
  Node& n = nodes_.at(id);
  if (std::equal(n.children.begin(), n.children.end(), children.begin(), children.end())) {
    for (LayoutId c : n.children) nodes_[c].parent = id;
    return;
  }
  for (LayoutId c : n.children)
    if (nodes_[c].parent == id) nodes_[c].parent = kNoLayoutNode;
  n.children.assign(children.begin(), children.end());
  for (LayoutId c : n.children) {
    ORV_ASSERT(c < nodes_.size() && c != id && nodes_[c].in_use, "a layout node was given a child that does not exist");
    nodes_[c].parent = id;
  }
  mark_dirty(id);
}

void LayoutEngine::set_measurer(LayoutId id, std::shared_ptr<Measurer> measurer) {
  nodes_.at(id).measurer = std::move(measurer);
  mark_dirty(id);
}

const Size* LayoutEngine::SizeCache::find(const Query& q, uint32_t generation) {
  for (size_t i = 0; i < count_; ++i)
    if (in_place_[i].query == q) {
      in_place_[i].used_in = generation;
      return &in_place_[i].size;
    }
  for (CacheEntry& e : more_)
    if (e.query == q) {
      e.used_in = generation;
      return &e.size;
    }
  return nullptr;
}

void LayoutEngine::SizeCache::add(const Query& q, Size size, uint32_t generation) {
  if (count_ + more_.size() >= kCacheRoom) drop_unused(generation);
  if (count_ < kInPlace) {
    in_place_[count_++] = {q, size, generation};
    return;
  }
  if (more_.empty()) more_.reserve(kInPlace);
  more_.push_back({q, size, generation});
}

// Keeps the answers this layout used, in place first.
void LayoutEngine::SizeCache::drop_unused(uint32_t generation) {
  size_t kept = 0;
  for (size_t i = 0; i < count_; ++i)
    if (in_place_[i].used_in == generation) in_place_[kept++] = in_place_[i];
  size_t spilled = 0;
  for (CacheEntry& e : more_) {
    if (e.used_in != generation) continue;
    if (kept < kInPlace) in_place_[kept++] = e;
    else more_[spilled++] = e;
  }
  count_ = static_cast<uint8_t>(kept);
  more_.resize(spilled);
}

void LayoutEngine::SizeCache::clear() {
  count_ = 0;
  more_.clear();
}

void LayoutEngine::clear_cache(Node& n) {
  n.sized.clear();
  n.laid_out_for.reset();
  n.box.reset();
}

Box LayoutEngine::box_of(Node& n, std::optional<float> base_w, std::optional<float> base_h) {
  // Without percentages the box hangs on the style and the rem size alone: resolved once, not at
  // every question its parent asks.
  if (n.uses_percent) return resolve_box(n.style, base_w, base_h, rem_px_);
  if (!n.box) n.box = resolve_box(n.style, std::nullopt, std::nullopt, rem_px_);
  return *n.box;
}

void LayoutEngine::mark_dirty(LayoutId id) {
  while (id != kNoLayoutNode) {
    Node& n = nodes_.at(id);
    clear_cache(n);
    id = n.parent;
  }
}

std::span<const LayoutId> LayoutEngine::children(LayoutId id) const { return nodes_.at(id).children; }
LayoutId LayoutEngine::parent(LayoutId id) const { return nodes_.at(id).parent; }
const NodeLayout& LayoutEngine::layout(LayoutId id) const { return nodes_.at(id).layout; }

Bounds LayoutEngine::bounds(LayoutId id) const {
  const Node& n = nodes_.at(id);
  Point p = n.layout.origin;
  for (LayoutId a = n.parent; a != kNoLayoutNode; a = nodes_[a].parent) {
    p.x += nodes_[a].layout.origin.x;
    p.y += nodes_[a].layout.origin.y;
  }
  return {p, n.layout.size};
}

void LayoutEngine::compute(LayoutId root, AvailableSpace width, AvailableSpace height, float rem_px) {
  ++generation_;
  if (rem_px != rem_px_) {
    for (Node& n : nodes_) clear_cache(n);
    rem_px_ = rem_px;
  }
  Node& n = nodes_.at(root);
  std::optional<float> base_w, base_h;
  if (width.is_definite()) base_w = width.value;
  if (height.is_definite()) base_h = height.value;
  Box b = resolve_box(n.style, base_w, base_h, rem_px_);
  Query q;
  q.width = shrink(width, b.margin.left + b.margin.right);
  q.height = shrink(height, b.margin.top + b.margin.bottom);
  q.base_width = base_w;
  q.base_height = base_h;
  if (b.width) q.known_width = b.clamp_width(*b.width);
  else if (q.width.is_definite()) q.known_width = b.clamp_width(q.width.value);
  if (b.height) q.known_height = b.clamp_height(*b.height);
  compute_node(root, q, true);
  nodes_[root].layout.origin = {b.margin.left, b.margin.top};
}

Size LayoutEngine::compute_node(LayoutId id, const Query& asked, bool perform_layout) {
  Query q = asked;
  if (!nodes_[id].uses_percent) {
    q.base_width.reset();
    q.base_height.reset();
  }
  // Room along an axis whose size is fixed changes nothing, nor does asking for the content's size
  // of a box that sets no size or limits of its own there: equal questions meet in the cache.
  {
    const Style& s = nodes_[id].style;
    if (q.known_width) q.width = AvailableSpace::definite(*q.known_width);
    if (q.known_height) q.height = AvailableSpace::definite(*q.known_height);
    const bool ratio = ratio_of(s).has_value();
    auto free_axis = [&](const Length& size, const Length& min, const Length& max) {
      return !ratio && size.is_auto() && max.is_auto() && (min.is_auto() || min == px(0));
    };
    if (q.content_width && free_axis(s.width, s.min_width, s.max_width)) q.content_width = false;
    if (q.content_height && free_axis(s.height, s.min_height, s.max_height)) q.content_height = false;
  }
  {
    Node& n = nodes_[id];
    if (n.laid_out_for && *n.laid_out_for == q) return n.layout.size;
    if (!perform_layout)
      if (const Size* kept = n.sized.find(q, generation_)) return *kept;
  }
  ++computations_;
  struct Down {
    size_t& depth;
    explicit Down(size_t& d) : depth(++d) {}
    ~Down() { --depth; }
  } down(depth_);
  Size s = nodes_[id].measurer ? compute_leaf(nodes_[id], q) : compute_flex(id, q, perform_layout);
  Node& n = nodes_[id];
  if (perform_layout) {
    n.laid_out_for = q;
    n.layout.size = s;
  } else {
    n.sized.add(q, s, generation_);
  }
  return s;
}

Size LayoutEngine::compute_leaf(Node& n, const Query& q) {
  Box b = query_box(box_of(n, q.base_width, q.base_height), q);
  OwnSize o = own_size(n.style, b, q, true);
  float pbw = b.pb_width(), pbh = b.pb_height();
  auto content = [&](std::optional<float> v, float pb) -> std::optional<float> {
    if (!v) return std::nullopt;
    return std::max(0.0f, *v - pb);
  };
  AvailableSpace aw = shrink(q.width, pbw), ah = shrink(q.height, pbh);
  if (!o.width) {
    // Within a definite room the width is fit-content: the room itself once the content wraps,
    // however narrow its widest line is.
    std::optional<float> ch = content(o.height, pbh);
    Size m = n.measurer->measure(std::nullopt, ch, aw.is_definite() ? AvailableSpace::max_content() : aw, ah);
    float cw = m.width;
    if (aw.is_definite() && cw > aw.value) {
      float least = n.measurer->measure(std::nullopt, ch, AvailableSpace::min_content(), ah).width;
      cw = std::max(least, aw.value);
    }
    auto r = ratio_of(n.style);
    float w = r && !o.height ? clamp_width_by_ratio(b, cw + pbw, *r) : b.clamp_width(cw + pbw);
    if (!o.height && !r && w == m.width + pbw) return {w, b.clamp_height(m.height + pbh)};
    o.width = w;
    if (r && !o.height) set_ratio_height(n.style, b, o, b.clamp_height(w / *r), *r, true);
  }
  if (!o.height) {
    Size m = n.measurer->measure(content(o.width, pbw), std::nullopt, AvailableSpace::definite(*o.width - pbw), ah);
    o.height = b.clamp_height(m.height + pbh);
  }
  return {*o.width, *o.height};
}

std::span<const LayoutId> LayoutEngine::laid_out_children(LayoutId id, std::vector<LayoutId>& flat) const {
  if (depth_ < kLayoutDepth) return nodes_[id].children;
  flat.clear();
  std::vector<LayoutId> pending(nodes_[id].children.rbegin(), nodes_[id].children.rend());
  while (!pending.empty()) {
    const LayoutId n = pending.back();
    pending.pop_back();
    const std::vector<LayoutId>& kids = nodes_[n].children;
    if (kids.empty()) flat.push_back(n);
    else pending.insert(pending.end(), kids.rbegin(), kids.rend());
  }
  return flat;
}

void LayoutEngine::cover_flattened(LayoutId id, Size size) {
  std::vector<LayoutId> pending(nodes_[id].children.begin(), nodes_[id].children.end());
  while (!pending.empty()) {
    const LayoutId n = pending.back();
    pending.pop_back();
    Node& node = nodes_[n];
    if (node.children.empty()) continue;
    node.layout = {{0, 0}, size};
    pending.insert(pending.end(), node.children.begin(), node.children.end());
  }
}

float LayoutEngine::intrinsic_main(LayoutId id, const Query& q, bool row, bool min_content) {
  // The container's min- or max-content width from its in-flow children's contributions;
  // percentages of the width being found count as auto.
  const Node& n = nodes_[id];
  const Style& s = n.style;
  Box b = box_of(nodes_[id], q.base_width, q.base_height);
  std::optional<float> height;
  if (q.known_height) height = q.known_height;
  else if (b.height) height = b.clamp_height(*b.height);
  std::optional<float> base_h;
  if (height && height_is_definite(b, q)) base_h = std::max(0.0f, *height - b.pb_height());
  const bool column_wrap = !row && s.flex_wrap == FlexWrap::Wrap;
  float gap = s.column_gap.resolve_or_zero(rem_px_, std::nullopt);
  float sum = 0, largest = 0;
  size_t count = 0;
  struct Outer {
    float width, height;
  };
  std::vector<Outer> outers;
  std::vector<LayoutId> flat;
  for (LayoutId c : laid_out_children(id, flat)) {
    const Style& cs = nodes_[c].style;
    if (cs.position == Position::Absolute) continue;
    Box cb = box_of(nodes_[c], std::nullopt, base_h);
    Query cq;
    cq.width = min_content ? AvailableSpace::min_content() : AvailableSpace::max_content();
    cq.height = AvailableSpace::max_content();
    cq.base_height = base_h;
    Size sz = compute_node(c, cq, false);
    float w = sz.width + cb.margin.left + cb.margin.right;
    sum += w;
    largest = std::max(largest, w);
    ++count;
    if (column_wrap) {
      float h = sz.height;
      if (auto basis = cs.flex_basis.resolve(rem_px_, base_h)) h = cb.clamp_height(*basis);
      outers.push_back({w, h + cb.margin.top + cb.margin.bottom});
    }
  }
  if (count == 0) return 0;
  if (column_wrap) {
    // A column that wraps is as wide as its columns: the items break into lines along the height
    // it has, or may have at most, and the lines' widths add up with the gaps between them.
    float limit = kInfinity;
    if (height) limit = std::max(0.0f, *height - b.pb_height());
    else if (b.max_height < kInfinity) limit = std::max(0.0f, b.max_height - b.pb_height());
    const float line_gap = s.row_gap.resolve_or_zero(rem_px_, base_h);
    float total = 0, line_width = 0, used = 0;
    size_t lines = 0;
    bool open = false;
    for (const Outer& o : outers) {
      if (open && used + line_gap + o.height > limit + kEpsilon) {
        total += line_width;
        line_width = used = 0;
        open = false;
      }
      if (!open) ++lines;
      used += (open ? line_gap : 0) + o.height;
      line_width = std::max(line_width, o.width);
      open = true;
    }
    return total + line_width + gap * static_cast<float>(lines - 1);
  }
  if (!row) return largest;
  if (min_content && s.flex_wrap == FlexWrap::Wrap) return largest;
  return sum + gap * static_cast<float>(count - 1);
}

// One container's flex layout in progress: its box and inner sizes, then its items and lines as
// each step of the algorithm fills them in, in main and cross terms.
struct LayoutEngine::FlexPass {
  struct Line {
    size_t begin = 0, end = 0;
    float cross = 0;
    float cross_pos = 0;
  };

  LayoutEngine& engine;
  const LayoutId id;
  const Query& q;
  const Style& s;
  const float rem;
  Box b;
  OwnSize o;
  const float pbw, pbh;
  const bool row, wrap;
  float inner_w = 0;
  std::optional<float> inner_h, base_h, base_main, inner_main, inner_cross;
  float main_gap = 0, cross_gap = 0;
  std::vector<Item> items;
  std::vector<LayoutId> absolutes;
  std::vector<LayoutId> flat;  // the items past kLayoutDepth
  std::vector<Line> lines;
  float lines_cross = 0;

  FlexPass(LayoutEngine& e, LayoutId node, const Query& query)
      : engine(e),
        id(node),
        q(query),
        s(e.nodes_[node].style),
        rem(e.rem_px_),
        b(query_box(e.box_of(e.nodes_[node], q.base_width, q.base_height), q)),
        o(own_size(s, b, q, q.content_height)),
        pbw(b.pb_width()),
        pbh(b.pb_height()),
        row(s.flex_direction == FlexDirection::Row),
        wrap(s.flex_wrap == FlexWrap::Wrap) {}

  void fit_width();
  void inner_sizes();
  void gather_items();
  void flex_base_sizes();
  void collect_lines();
  void resolve_flexible_lengths();
  void resolve_line(const Line& l);
  void cross_sizes();
  void align_lines();
  void place_items();
  Size size() const { return {*o.width, o.height ? *o.height : (row ? *inner_cross : *inner_main) + pbh}; }
  void lay_out_items(Size size);

  Query make_query(const Item& it, std::optional<float> main, std::optional<float> cross, AvailableSpace main_room,
                   AvailableSpace cross_room) const {
    Query cq;
    cq.base_width = inner_w;
    cq.base_height = base_h;
    cq.known_width = row ? main : cross;
    cq.known_height = row ? cross : main;
    cq.width = row ? main_room : cross_room;
    cq.height = row ? cross_room : main_room;
    // A stretched item's height is definite even in a row of automatic height; a column's items
    // have definite heights only where the column's own is.
    cq.height_indefinite = row ? !(it.def_cross || it.stretch) : !base_h;
    return cq;
  }
  float main_of(Size sz) const { return row ? sz.width : sz.height; }
  float cross_of(Size sz) const { return row ? sz.height : sz.width; }
  AvailableSpace cross_room(const Item& it) const {
    if (inner_cross) return AvailableSpace::definite(std::max(0.0f, *inner_cross - it.margin_cross));
    return shrink(row ? shrink(q.height, pbh) : AvailableSpace::definite(inner_w), it.margin_cross);
  }
  // The cross size an item is measured at before lines exist: a stretched item in a single-line
  // container with a definite cross size takes that size.
  std::optional<float> measuring_cross(const Item& it) const {
    if (it.def_cross) return it.def_cross;
    if (it.stretch && !wrap && inner_cross) return it.clamp_cross(*inner_cross - it.margin_cross);
    return std::nullopt;
  }
  // The item's content size along the main axis, for its flex base size and automatic minimum.
  Query content_query(const Item& it, std::optional<float> cross, AvailableSpace main_room) const {
    Query cq = make_query(it, std::nullopt, cross, main_room, cross_room(it));
    (row ? cq.content_width : cq.content_height) = true;
    return cq;
  }
  float gaps_in(const Line& l) const {
    return l.end > l.begin ? main_gap * static_cast<float>(l.end - l.begin - 1) : 0.0f;
  }
};

Size LayoutEngine::compute_flex(LayoutId id, const Query& q, bool perform_layout) {
  FlexPass f(*this, id, q);
  // A size only: nothing below can change it.
  if (!perform_layout && f.o.width && f.o.height) return {*f.o.width, *f.o.height};
  f.fit_width();
  f.inner_sizes();
  f.gather_items();
  f.flex_base_sizes();
  f.collect_lines();
  f.resolve_flexible_lengths();
  f.cross_sizes();
  f.align_lines();
  f.place_items();
  const Size size = f.size();
  if (perform_layout) f.lay_out_items(size);
  if (perform_layout && depth_ >= kLayoutDepth) cover_flattened(id, size);
  return size;
}

void LayoutEngine::FlexPass::fit_width() {
  // The width comes first: a container whose width is not fixed sizes itself to its content
  // (fit-content within a definite room, else its min- or max-content width).
  if (o.width) return;
  float v;
  if (q.width.is_definite()) {
    float room = std::max(0.0f, q.width.value - pbw);
    float most = engine.intrinsic_main(id, q, row, false);
    float least = engine.intrinsic_main(id, q, row, true);
    v = std::min(most, std::max(least, room));
  } else {
    v = engine.intrinsic_main(id, q, row, q.width.kind == AvailableSpace::Kind::MinContent);
  }
  auto r = ratio_of(s);
  o.width = r && !o.height ? clamp_width_by_ratio(b, v + pbw, *r) : b.clamp_width(v + pbw);
  if (r && !o.height) set_ratio_height(s, b, o, b.clamp_height(*o.width / *r), *r, q.content_height);
}

void LayoutEngine::FlexPass::inner_sizes() {
  inner_w = std::max(0.0f, *o.width - pbw);
  if (o.height) inner_h = std::max(0.0f, *o.height - pbh);
  // What percentages below resolve against: a height known only from this layout counts as unknown.
  base_h = height_is_definite(b, q) ? inner_h : std::nullopt;
  base_main = row ? std::optional<float>(inner_w) : base_h;
  inner_main = row ? std::optional<float>(inner_w) : inner_h;
  inner_cross = row ? inner_h : std::optional<float>(inner_w);
  main_gap = row ? s.column_gap.resolve_or_zero(rem, inner_w) : s.row_gap.resolve_or_zero(rem, inner_h);
  cross_gap = row ? s.row_gap.resolve_or_zero(rem, inner_h) : s.column_gap.resolve_or_zero(rem, inner_w);
}

void LayoutEngine::FlexPass::gather_items() {
  const std::span<const LayoutId> kids = engine.laid_out_children(id, flat);
  items.reserve(kids.size());
  for (LayoutId c : kids) {
    const Style& cs = engine.nodes_[c].style;
    if (cs.position == Position::Absolute) {
      absolutes.push_back(c);
      continue;
    }
    Item it;
    it.id = c;
    it.box = engine.box_of(engine.nodes_[c], inner_w, base_h);
    const Box& cb = it.box;
    it.align = item_alignment(s, cs);
    it.stretch = it.align == AlignItems::Stretch && (row ? cs.height : cs.width).is_auto();
    it.margin_main_start = row ? cb.margin.left : cb.margin.top;
    it.margin_main = row ? cb.margin.left + cb.margin.right : cb.margin.top + cb.margin.bottom;
    it.margin_cross_start = row ? cb.margin.top : cb.margin.left;
    it.margin_cross = row ? cb.margin.top + cb.margin.bottom : cb.margin.left + cb.margin.right;
    it.pb_main = row ? cb.pb_width() : cb.pb_height();
    it.pb_cross = row ? cb.pb_height() : cb.pb_width();
    it.def_main = row ? cb.width : cb.height;
    it.def_cross = row ? cb.height : cb.width;
    it.max_main = row ? cb.max_width : cb.max_height;
    it.min_cross = row ? cb.min_height : cb.min_width;
    it.max_cross = row ? cb.max_height : cb.max_width;
    it.grow = cs.flex_grow;
    it.shrink = cs.flex_shrink;
    if (it.def_cross) it.def_cross = it.clamp_cross(*it.def_cross);
    if (auto r = ratio_of(cs); r && !it.def_main) {
      // A definite cross size, its own or stretched to a single line's, gives the main size.
      std::optional<float> cross = it.def_cross;
      const std::optional<float> definite_cross = row ? base_h : std::optional<float>(inner_w);
      if (!cross && it.stretch && !wrap && definite_cross) cross = it.clamp_cross(*definite_cross - it.margin_cross);
      if (cross) {
        it.def_main = row ? *cross * *r : *cross / *r;
        it.main_by_ratio = true;
      }
    }
    items.push_back(std::move(it));
  }
}

void LayoutEngine::FlexPass::flex_base_sizes() {
  // Each item's flex base size, its minimum along the main axis and its hypothetical main size.
  for (Item& it : items) {
    const Style& cs = engine.nodes_[it.id].style;
    std::optional<float> basis = cs.flex_basis.resolve(rem, base_main);
    // A percentage of a size not known yet leaves the basis to the content, whatever size is set.
    const bool content_basis = !basis && cs.flex_basis.unit == Length::Unit::Percent;
    std::optional<float> cross = measuring_cross(it);
    AvailableSpace main_room = row ? AvailableSpace::max_content()
                                   : (inner_main ? AvailableSpace::definite(*inner_main) : AvailableSpace::max_content());
    if (basis) {
      it.base = std::max(*basis, it.pb_main);
    } else if (it.def_main && !content_basis) {
      it.base = *it.def_main;
    } else {
      it.base = main_of(engine.compute_node(it.id, content_query(it, cross, main_room), false));
    }
    const Length& min_len = row ? cs.min_width : cs.min_height;
    if (!min_len.is_auto()) {
      it.min_main = min_len.resolve(rem, inner_main).value_or(0);
    } else if (cs.overflow_x == Overflow::Visible && cs.overflow_y == Overflow::Visible) {
      // The automatic minimum: an item does not shrink below its min-content size (nor below a
      // size it sets itself, whichever is smaller).
      AvailableSpace least = row ? AvailableSpace::min_content() : main_room;
      float content = main_of(engine.compute_node(it.id, content_query(it, cross, least), false));
      if (auto r = ratio_of(cs)) {
        // With a ratio, the cross limits carried through it bound the content's size too.
        const float to_main = row ? *r : 1 / *r;
        content = clamp_size(content, it.min_cross * to_main, it.max_cross * to_main);
      }
      content = std::min(content, it.max_main);
      // A main size the ratio gives is no size the item sets itself: the content's bounds it.
      it.min_main = it.def_main && !it.main_by_ratio ? std::min(*it.def_main, content) : content;
    }
    it.hypo_main = it.clamp_main(it.base);
  }
}

void LayoutEngine::FlexPass::collect_lines() {
  float line_limit = kInfinity;
  if (inner_main) line_limit = *inner_main;
  else if (!row && b.max_height < kInfinity) line_limit = std::max(0.0f, b.max_height - pbh);
  Line cur;
  float used = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    float outer = items[i].outer_hypo();
    if (wrap && cur.end > cur.begin && used + main_gap + outer > line_limit + kEpsilon) {
      lines.push_back(cur);
      cur = Line{i, i, 0, 0};
      used = 0;
    }
    used += (cur.end > cur.begin ? main_gap : 0) + outer;
    cur.end = i + 1;
  }
  lines.push_back(cur);

  if (!inner_main) {
    // A column without a height: the longest line, within the container's limits.
    float longest = 0;
    for (const Line& l : lines) {
      float sum = gaps_in(l);
      for (size_t i = l.begin; i < l.end; ++i) sum += items[i].outer_hypo();
      longest = std::max(longest, sum);
    }
    inner_main = std::max(0.0f, b.clamp_height(longest + pbh) - pbh);
  }
}

void LayoutEngine::FlexPass::resolve_flexible_lengths() {
  for (const Line& l : lines) resolve_line(l);
}

void LayoutEngine::FlexPass::resolve_line(const Line& l) {
  float used = gaps_in(l);
  for (size_t i = l.begin; i < l.end; ++i) used += items[i].outer_hypo();
  const bool growing = used < *inner_main;
  for (size_t i = l.begin; i < l.end; ++i) {
    Item& it = items[i];
    it.target = it.hypo_main;
    float factor = growing ? it.grow : it.shrink;
    it.frozen = factor == 0 || (growing && it.base > it.hypo_main) || (!growing && it.base < it.hypo_main);
  }
  auto free_space = [&] {
    float sum = gaps_in(l);
    for (size_t i = l.begin; i < l.end; ++i)
      sum += items[i].frozen ? items[i].outer_target() : items[i].base + items[i].margin_main;
    return *inner_main - sum;
  };
  const float initial_free = free_space();
  for (size_t round = 0; round <= l.end - l.begin; ++round) {
    float factors = 0;
    bool any = false;
    for (size_t i = l.begin; i < l.end; ++i)
      if (!items[i].frozen) {
        any = true;
        factors += growing ? items[i].grow : items[i].shrink;
      }
    if (!any) break;
    float remaining = free_space();
    if (factors < 1) {
      float scaled = initial_free * factors;
      if (std::abs(scaled) < std::abs(remaining)) remaining = scaled;
    }
    if (growing) {
      for (size_t i = l.begin; i < l.end; ++i)
        if (!items[i].frozen) items[i].target = items[i].base + remaining * items[i].grow / factors;
    } else {
      // Shrinking is weighted by the content-box base size, so padding does not shrink.
      float weights = 0;
      for (size_t i = l.begin; i < l.end; ++i)
        if (!items[i].frozen) weights += items[i].shrink * std::max(0.0f, items[i].base - items[i].pb_main);
      for (size_t i = l.begin; i < l.end; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        float w = it.shrink * std::max(0.0f, it.base - it.pb_main);
        it.target = weights > 0 ? it.base + remaining * w / weights : it.base;
      }
    }
    float violation = 0;
    for (size_t i = l.begin; i < l.end; ++i) {
      Item& it = items[i];
      if (it.frozen) continue;
      float clamped = it.clamp_main(it.target);
      it.clamped_by = clamped - it.target;
      violation += clamped - it.target;
      it.target = clamped;
    }
    for (size_t i = l.begin; i < l.end; ++i) {
      Item& it = items[i];
      if (it.frozen) continue;
      float d = it.clamped_by;
      if (std::abs(violation) < kEpsilon || (violation > 0 && d > 0) || (violation < 0 && d < 0)) it.frozen = true;
    }
  }
}

void LayoutEngine::FlexPass::cross_sizes() {
  // The items' hypothetical cross sizes at their resolved main sizes, then the lines' and the
  // container's cross sizes from them.
  for (Item& it : items) {
    if (it.def_cross) {
      it.hypo_cross = *it.def_cross;
    } else {
      AvailableSpace main_room = AvailableSpace::definite(it.target);
      it.hypo_cross = cross_of(
          engine.compute_node(it.id, make_query(it, it.target, std::nullopt, main_room, cross_room(it)), false));
    }
  }
  for (Line& l : lines) {
    if (!wrap && inner_cross) {
      l.cross = *inner_cross;
      continue;
    }
    l.cross = 0;
    for (size_t i = l.begin; i < l.end; ++i) l.cross = std::max(l.cross, items[i].hypo_cross + items[i].margin_cross);
  }
  lines_cross = cross_gap * static_cast<float>(lines.size() - 1);
  for (const Line& l : lines) lines_cross += l.cross;
  if (!inner_cross) {
    float pb_c = row ? pbh : pbw;
    float total = row ? b.clamp_height(lines_cross + pb_c) : b.clamp_width(lines_cross + pb_c);
    inner_cross = std::max(0.0f, total - pb_c);
    if (!wrap) {
      lines[0].cross = *inner_cross;
      lines_cross = *inner_cross;
    }
  }
}

void LayoutEngine::FlexPass::align_lines() {
  // The lines across the container (align-content).
  float line_pos = 0;
  float between = cross_gap;
  if (wrap) {
    float free = *inner_cross - lines_cross;
    switch (s.align_content) {
      case AlignContent::Stretch:
        if (free > 0)
          for (Line& l : lines) l.cross += free / static_cast<float>(lines.size());
        break;
      case AlignContent::Start: break;
      case AlignContent::Center: line_pos = free / 2; break;
      case AlignContent::End: line_pos = free; break;
    }
  }
  for (Line& l : lines) {
    l.cross_pos = line_pos;
    line_pos += l.cross + between;
  }
}

void LayoutEngine::FlexPass::place_items() {
  // Each line's items along the main axis (justify-content) and within the line (align-items).
  const float main_start = row ? b.border.left + b.padding.left : b.border.top + b.padding.top;
  const float cross_start = row ? b.border.top + b.padding.top : b.border.left + b.padding.left;
  for (const Line& l : lines) {
    float used = gaps_in(l);
    for (size_t i = l.begin; i < l.end; ++i) used += items[i].outer_target();
    float free = *inner_main - used;
    size_t count = l.end - l.begin;
    float cursor = 0, spacing = main_gap;
    switch (s.justify_content) {
      case JustifyContent::Start: break;
      case JustifyContent::Center: cursor = free / 2; break;
      case JustifyContent::End: cursor = free; break;
      case JustifyContent::SpaceBetween:
        if (count > 1 && free > 0) spacing += free / static_cast<float>(count - 1);
        break;
    }
    for (size_t i = l.begin; i < l.end; ++i) {
      Item& it = items[i];
      it.cross = it.stretch ? it.clamp_cross(l.cross - it.margin_cross) : it.hypo_cross;
      float outer_cross = it.cross + it.margin_cross;
      float offset = 0;
      switch (it.align) {
        case AlignItems::Start:
        case AlignItems::Stretch: break;
        case AlignItems::Center: offset = (l.cross - outer_cross) / 2; break;
        case AlignItems::End: offset = l.cross - outer_cross; break;
      }
      it.main_pos = main_start + cursor + it.margin_main_start;
      it.cross_pos = cross_start + l.cross_pos + offset + it.margin_cross_start;
      cursor += it.outer_target() + spacing;
    }
  }
}

void LayoutEngine::FlexPass::lay_out_items(Size size) {
  // The items at their final sizes, then their origins; the absolutely positioned children last.
  for (const Item& it : items) {
    Query cq = make_query(it, it.target, it.cross, AvailableSpace::definite(it.target), AvailableSpace::definite(it.cross));
    engine.compute_node(it.id, cq, true);
    // Relative insets move the box without moving anything else.
    const Style& cs = engine.nodes_[it.id].style;
    float dx = 0, dy = 0;
    if (auto v = cs.inset.left.resolve(rem, inner_w)) dx = *v;
    else if (auto v2 = cs.inset.right.resolve(rem, inner_w)) dx = -*v2;
    if (auto v = cs.inset.top.resolve(rem, inner_h)) dy = *v;
    else if (auto v2 = cs.inset.bottom.resolve(rem, inner_h)) dy = -*v2;
    Point p = row ? Point{it.main_pos, it.cross_pos} : Point{it.cross_pos, it.main_pos};
    engine.nodes_[it.id].layout.origin = {p.x + dx, p.y + dy};
  }
  for (LayoutId c : absolutes) engine.layout_absolute(id, c, size, b.padding);
}

void LayoutEngine::layout_absolute(LayoutId id, LayoutId child, Size node_size, const Edges<float>& pad) {
  // Absolutely positioned children take no room; they are placed against the padding box.
  const Style& s = nodes_[id].style;
  const float rem = rem_px_;
  const Edges<float>& bw = s.border_widths;
  const float pw = std::max(0.0f, node_size.width - bw.left - bw.right);
  const float ph = std::max(0.0f, node_size.height - bw.top - bw.bottom);
  const Style& cs = nodes_[child].style;
  Box cb = resolve_box(cs, pw, ph, rem);
  std::optional<float> left = cs.inset.left.resolve(rem, pw), right = cs.inset.right.resolve(rem, pw);
  std::optional<float> top = cs.inset.top.resolve(rem, ph), bottom = cs.inset.bottom.resolve(rem, ph);
  const float mw = cb.margin.left + cb.margin.right, mh = cb.margin.top + cb.margin.bottom;

  const auto r = ratio_of(cs);
  std::optional<float> w, h;
  if (cb.width) w = cb.clamp_width(*cb.width);
  else if (left && right) w = pw - *left - *right - mw;
  if (cb.height) h = cb.clamp_height(*cb.height);
  // With a ratio and a width, the height follows the width even between two insets.
  else if (top && bottom && !(r && w)) h = ph - *top - *bottom - mh;
  if (r) {
    // An axis that only the insets size takes the other axis's limits through the ratio too.
    if (w && !h) {
      if (!cb.width) w = clamp_width_by_ratio(cb, *w, *r);
      h = cb.clamp_height(*w / *r);
    } else if (h && !w) {
      if (!cb.height) h = clamp_height_by_ratio(cb, *h, *r);
      w = cb.clamp_width(*h * *r);
    }
  }
  if (w && !cb.width) w = cb.clamp_width(*w);
  if (h && !cb.height) h = cb.clamp_height(*h);
  Query q;
  q.base_width = pw;
  q.base_height = ph;
  if (!w) {
    q.known_height = h;
    q.width = AvailableSpace::definite(std::max(0.0f, pw - left.value_or(0) - right.value_or(0) - mw));
    q.height = AvailableSpace::max_content();
    w = compute_node(child, q, false).width;
  }
  if (!h) {
    q.known_width = w;
    q.known_height.reset();
    q.width = AvailableSpace::definite(*w);
    q.height = AvailableSpace::max_content();
    h = compute_node(child, q, false).height;
  }
  q.known_width = w;
  q.known_height = h;
  q.width = AvailableSpace::definite(*w);
  q.height = AvailableSpace::definite(*h);
  compute_node(child, q, true);

  // Without insets on an axis the box sits where the container's alignment would put a lone item.
  const bool row = s.flex_direction == FlexDirection::Row;
  auto place = [&](bool main_axis, float content_start, float content_size, float size, float m_start,
                   float m_end) {
    float outer = size + m_start + m_end;
    float free = content_size - outer;
    float off = 0;
    if (main_axis) {
      switch (s.justify_content) {
        case JustifyContent::Center: off = free / 2; break;
        case JustifyContent::End: off = free; break;
        default: break;
      }
    } else {
      switch (item_alignment(s, cs)) {
        case AlignItems::Center: off = free / 2; break;
        case AlignItems::End: off = free; break;
        default: break;
      }
    }
    return content_start + off + m_start;
  };
  float x, y;
  if (left) x = bw.left + *left + cb.margin.left;
  else if (right) x = bw.left + pw - *right - cb.margin.right - *w;
  else x = place(row, bw.left + pad.left, pw - pad.left - pad.right, *w, cb.margin.left, cb.margin.right);
  if (top) y = bw.top + *top + cb.margin.top;
  else if (bottom) y = bw.top + ph - *bottom - cb.margin.bottom - *h;
  else y = place(!row, bw.top + pad.top, ph - pad.top - pad.bottom, *h, cb.margin.top, cb.margin.bottom);
  nodes_[child].layout.origin = {x, y};
}

}  // namespace orv_gui
