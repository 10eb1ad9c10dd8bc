/*
 * Builds the elements of a frame and carries them through three passes that must run in order:
 * request_layout, prepaint, paint. Layout settles the style from hover, focus, press and drag
 * state and stores it with the layout nodes; the later passes read those stored results. Prepaint
 * hands hitboxes and listeners to the context, and paint fills the scene and the element records.
 * The passes enter the same id scope, so an element has one path throughout. Containers own their
 * children, and deep trees are flattened or freed with explicit stacks instead of recursion.
 */
#include <orv_gui/elements/elements.hpp>

#include <orv_gui/scene/scene.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>
#include <limits>
#include <numeric>

namespace orv_gui {

namespace {

// Both callers pass the box's width as base, for vertical extents too, so the radii in an
// element's record match those its quad is painted with.
Corners<float> resolve_radii(const Corners<Length>& r, float rem, float base) {
  return {r.top_left.resolve_or_zero(rem, base), r.top_right.resolve_or_zero(rem, base),
          r.bottom_right.resolve_or_zero(rem, base), r.bottom_left.resolve_or_zero(rem, base)};
}

bool has_border(const Edges<float>& b) { return b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0; }

// Shadows under the box in declaration order, then its background and borders.
void paint_div_box(Scene& scene, const Style& st, const Bounds& b, float rem) {
  Corners<float> radii = resolve_radii(st.corner_radii, rem, b.size.width);
  for (const BoxShadow& s : st.box_shadows)
    scene.insert(Shadow{.bounds = b,
                        .radii = radii,
                        .offset = {s.offset_x.resolve_or_zero(rem, b.size.width), s.offset_y.resolve_or_zero(rem, b.size.height)},
                        .blur = s.blur.resolve_or_zero(rem, std::nullopt),
                        .spread = s.spread.resolve_or_zero(rem, std::nullopt),
                        .color = s.color});
  // Radii alone paint nothing: without a background or a border wider than zero no quad is
  // inserted, though the shadows above still are.
  if (st.background || has_border(st.border_widths))
    scene.insert(Quad{.bounds = b,
                      .background = st.background,
                      .border_widths = st.border_widths,
                      .border_color = st.border_color,
                      .radii = radii});
}

// One axis that is not Visible is enough, and the callers then push the whole bounds, so the other
// axis is clipped as well.
bool clips(const Style& s) { return s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible; }

// Call this inside the element's id scope and before it paints: the path comes from the current
// scope, and paint_order is the scene's size before the element adds anything of its own.
ElementRecord record_for(ElementContext& cx, const Bounds& b, bool visible) {
  ElementRecord r;
  r.id = cx.id_debug();
  r.path = cx.path_debug();
  r.bounds = b;
  Scene& scene = cx.frame().scene;
  auto clip = scene.current_clip();
  // Touching edges count as clipped out: a box spanning x 0 to 10 under a clip that starts at 10
  // leaves a width of 0. With no clip in force this test is skipped, so an empty box can still be
  // reported visible.
  bool clipped_out = clip && (intersect(b, *clip).size.width <= 0 || intersect(b, *clip).size.height <= 0);
  r.visible = visible && !clipped_out && scene.current_opacity() > 0;
  r.paint_order = static_cast<uint32_t>(scene.size());
  return r;
}

}  // namespace

// Uses a heap-allocated stack in place of nested destructors, so call depth does not grow with the
// tree. For [A[B[C]], D], A moves to pending and D is freed; A is popped and B moves out of it; B
// is popped and its leaf C is freed by clearing its list.
void ChildElements::release() noexcept {
  auto nests = [](AnyElement& e) {
    std::vector<AnyElement>* kids = e.get() ? e.get()->owned_children() : nullptr;
    return kids && !kids->empty();
  };
  // Elements with children of their own are taken apart here, a level at a time, so that freeing
  // them frees only leaves and emptied lists.
  std::vector<AnyElement> pending;
  for (AnyElement& e : *this)
    if (nests(e)) pending.push_back(std::move(e));
  // What is left in the list here is leaves and moved-from holders, so this clear does not descend
  // into a subtree.
  clear();
  while (!pending.empty()) {
    AnyElement e = std::move(pending.back());
    pending.pop_back();
    // The reference stays valid while pending grows, because e is a local that owns the list until
    // the end of the iteration. The list is cleared before e is destroyed, so e's destructor meets
    // an empty one.
    std::vector<AnyElement>& kids = *e.get()->owned_children();
    for (AnyElement& c : kids)
      if (nests(c)) pending.push_back(std::move(c));
    kids.clear();
  }
}

Div::Div() = default;
Div::Div(Div&&) noexcept = default;
Div& Div::operator=(Div&&) noexcept = default;
Div::~Div() = default;

// Wraps the listener in a phase test, so a call in another phase returns without running it and
// the dispatch node needs no phase stored for mouse and key listeners.
template <typename E>
Listener<E> Div::in_phase(Listener<E> f, Phase phase) {
  return [f = std::move(f), phase](const E& e, EventContext& c) {
    if (c.phase == phase) f(e, c);
  };
}

// A state is identified by kind, group and payload together, so group_hover on "a" and on "b"
// coexist. A replacement goes to the end rather than into the old slot: hover, active, hover
// leaves active, hover, and the new hover style now wins over active.
Div&& Div::add_state(StateStyle s) && {
  std::erase_if(style_.states, [&](const StateStyle& o) { return o.when == s.when && o.group == s.group && o.payload == s.payload; });
  style_.states.push_back(std::move(s));
  return std::move(*this);
}

Div&& Div::child(AnyView view) && { return std::move(*this).child(AnyElement(ViewElement(std::move(view)))); }

Div&& Div::id(ElementId id) && {
  id_ = std::move(id);
  return std::move(*this);
}

Div&& Div::key_context(std::string context) && {
  key_context_ = std::move(context);
  return std::move(*this);
}

// The name lives in the style because request_layout needs it for the descendants' group scope;
// prepaint copies the computed name to the dispatch node later.
Div&& Div::group(std::string name) && {
  style_.base.group = std::move(name);
  return std::move(*this);
}

Div&& Div::child(AnyElement e) && {
  if (!e.is_empty()) children_.push_back(std::move(e));
  return std::move(*this);
}

Div&& Div::child(std::optional<AnyElement> e) && {
  if (e && !e->is_empty()) children_.push_back(std::move(*e));
  return std::move(*this);
}

Div&& Div::children(std::vector<AnyElement> list) && {
  for (auto& e : list)
    if (!e.is_empty()) children_.push_back(std::move(e));
  return std::move(*this);
}

// Each mouse setter appends an entry of its own with one of the four listener slots filled (down,
// up, move, scroll, in that order), so every listener keeps its own `where`.
Div&& Div::on_mouse_down(Listener<MouseDownEvent> f, MouseWhere where, Phase phase) && {
  input().mouse.push_back({where, in_phase(std::move(f), phase), {}, {}, {}});
  return std::move(*this);
}

Div&& Div::on_mouse_up(Listener<MouseUpEvent> f, MouseWhere where, Phase phase) && {
  input().mouse.push_back({where, {}, in_phase(std::move(f), phase), {}, {}});
  return std::move(*this);
}

Div&& Div::on_mouse_move(Listener<MouseMoveEvent> f, MouseWhere where, Phase phase) && {
  input().mouse.push_back({where, {}, {}, in_phase(std::move(f), phase), {}});
  return std::move(*this);
}

Div&& Div::on_scroll(Listener<ScrollEvent> f, Phase phase) && {
  input().mouse.push_back({MouseWhere::Over, {}, {}, {}, in_phase(std::move(f), phase)});
  return std::move(*this);
}

Div&& Div::on_click(Listener<ClickEvent> f) && {
  input().click.push_back(std::move(f));
  return std::move(*this);
}

// Assigned, not appended: a second call replaces the first callback, unlike on_click, which
// collects its listeners.
Div&& Div::on_hover_change(std::function<void(bool, EventContext&)> f) && {
  input().hover_change = std::move(f);
  return std::move(*this);
}

Div&& Div::on_key_down(Listener<KeyEvent> f, Phase phase) && {
  input().key_down.push_back(in_phase(std::move(f), phase));
  return std::move(*this);
}

Div&& Div::on_key_up(Listener<KeyEvent> f, Phase phase) && {
  input().key_up.push_back(in_phase(std::move(f), phase));
  return std::move(*this);
}

Div&& Div::track_focus(FocusHandle h) && {
  focus_ = std::move(h);
  return std::move(*this);
}

Div&& Div::on_file_drop(Listener<FileDropEvent> f) && {
  input().file_drop = std::move(f);
  return std::move(*this);
}

Div&& Div::a11y(A11yInfo info) && {
  input().a11y = std::move(info);
  return std::move(*this);
}

// Creates the node on first use. Prepaint moves the node out, so a listener must be declared
// before that pass to reach the frame's dispatch tree.
DispatchTree::Node& Div::input() {
  if (!input_) input_ = std::make_unique<DispatchTree::Node>();
  return *input_;
}

// Containers are opened until only elements without owned children remain. [A[x, y[z]], b] becomes
// [x, z, b]: A is popped and its children pushed in reverse, x comes out, y is opened to give z,
// then b follows. The styles, ids and listeners of A and y go with them. A container with no
// children counts as a leaf and stays.
void Div::flatten_children() {
  bool deep = false;
  for (AnyElement& c : children_) {
    std::vector<AnyElement>* kids = c.get() ? c.get()->owned_children() : nullptr;
    deep = deep || (kids && !kids->empty());
  }
  if (!deep) return;
  // A stack in reverse tree order: the next element in tree order on top.
  std::vector<AnyElement> pending;
  pending.reserve(children_.size());
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) pending.push_back(std::move(*it));
  children_.clear();
  while (!pending.empty()) {
    AnyElement e = std::move(pending.back());
    pending.pop_back();
    std::vector<AnyElement>* kids = e.get() ? e.get()->owned_children() : nullptr;
    if (kids && !kids->empty()) {
      for (auto it = kids->rbegin(); it != kids->rend(); ++it) pending.push_back(std::move(*it));
      kids->clear();
      continue;
    }
    children_.push_back(std::move(e));
  }
}

// The scopes nest as id, then group, then text style, and the children are laid out inside all
// three, which is how they inherit this element's group and text style.
LayoutId Div::request_layout(ElementContext& cx) {
  const ElementContext::Nesting nesting(cx);
  return cx.with_id(id_, [&] {
    StyleConditions when;
    when.hovered = id_ && cx.is_hovered();
    when.hovered_groups = cx.hovered_groups();
    const WindowInput& input = cx.window().input();
    // Focus is read now, so a focus change made earlier in this frame shows at once.
    when.focused = focus_ && input.is_focused(*focus_);
    auto declares = [&](StyleState st) {
      return std::any_of(style_.states.begin(), style_.states.end(), [&](const StateStyle& x) { return x.when == st; });
    };
    // The tree is searched only when an active style is declared, as nothing else here uses the
    // answer. An element whose path has no node in that tree is simply not active.
    if (id_ && declares(StyleState::Active)) {
      NodeId n = input.tree().find_key(cx.path_debug());
      when.active = n != kNoNode && input.is_active(n);
    }
    // The payload type is set only while hovered, and hovered requires an id, so a drag-over style
    // needs an id too.
    if (when.hovered && input.drag_payload()) when.drag_payload = input.drag_payload()->type;
    computed_ = style_.computed(when);
    hovered_ = when.hovered;
    return cx.with_group(computed_.group, hovered_, [&] {
      return cx.with_text_style(computed_.text, [&] {
        // Read inside the text scope so that it includes this element's own text refinements;
        // paint copies it into the record.
        text_ = cx.text_style();
        // Flattening must come before the layout ids are collected, because child_layouts_ and
        // children_ are matched by index from here on.
        if (cx.depth() >= kElementDepth) flatten_children();
        child_layouts_.clear();
        child_layouts_.reserve(children_.size());
        for (AnyElement& c : children_) child_layouts_.push_back(c.request_layout(cx));
        // A copy without the children that take no node, only when there are such.
        if (std::ranges::find(child_layouts_, kNoLayoutNode) == child_layouts_.end()) {
          layout_ = cx.request_layout_node(computed_, child_layouts_);
        } else {
          // Only this copy is filtered. child_layouts_ keeps its kNoLayoutNode entries, so that
          // entry i still belongs to children_[i] when paint_order looks up z-indices.
          std::vector<LayoutId> kids;
          for (LayoutId l : child_layouts_)
            if (l != kNoLayoutNode) kids.push_back(l);
          layout_ = cx.request_layout_node(computed_, kids);
        }
        return layout_;
      });
    });
  });
}

// Equal neighbours are fine: 0, 0, 5 passes, while 0, 5, 1 fails at the 1. A child without a
// layout node counts as 0, as in paint_order; the two must agree, since this test decides whether
// the sort can be skipped.
bool Div::paints_in_tree_order(ElementContext& cx) const {
  int last = std::numeric_limits<int>::min();
  for (LayoutId l : child_layouts_) {
    const int z = l == kNoLayoutNode ? 0 : cx.layout().style(l).z_index;
    if (z < last) return false;
    last = z;
  }
  return true;
}

std::vector<size_t> Div::paint_order(ElementContext& cx) const {
  // Siblings paint in tree order, a higher z-index later; hit testing follows the same order.
  std::vector<size_t> order(children_.size());
  std::iota(order.begin(), order.end(), 0);
  auto z = [&](size_t i) {
    LayoutId l = child_layouts_[i];
    return l == kNoLayoutNode ? 0 : cx.layout().style(l).z_index;
  };
  // The sort has to be stable to keep siblings of equal z-index in tree order: z-indices 0, 5, 0,
  // -1 give the order 3, 0, 2, 1.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z(a) < z(b); });
  return order;
}

bool Div::takes_pointer() const {
  return input_ && (!input_->mouse.empty() || !input_->click.empty() || input_->hover_change ||
                    input_->drag_source || !input_->drag_move.empty() || !input_->drop.empty() || input_->file_drop);
}

// This element's hitbox goes in before its children's, and the children follow in the same order
// as in paint, so hit testing agrees with what is drawn on top.
void Div::prepaint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    // Clicks, hover changes and drags are matched across events by the element's path; without
    // an id it would be its parent's.
    ORV_ASSERT(id_ || !input_ || (input_->click.empty() && !input_->hover_change && !input_->drag_source),
               "an element with a click, hover or drag listener needs an id");
    std::optional<uint32_t> hitbox;
    // An id alone earns a hitbox, since hover is read back through it. takes_pointer must be asked
    // before input_ is moved away below.
    if (id_ || computed_.cursor || takes_pointer()) hitbox = cx.insert_hitbox(b, computed_.cursor);
    if (!key_context_.empty()) input().context = KeyContext(key_context_);
    if (focus_) input().focus = *focus_;
    if (!computed_.group.empty()) input().group = computed_.group;
    // A group name by itself is not enough to add a node: without an id, a cursor or a pointer
    // listener there is no hitbox, and so nothing to hover the group by.
    bool declares = input_ && (input_->context || input_->focus || input_->a11y || !input_->key_down.empty() ||
                               !input_->key_up.empty() || !input_->actions.empty() || takes_pointer() ||
                               (hitbox && !input_->group.empty()));
    if (declares) cx.add_listeners(std::move(input_), hitbox);
    input_.reset();
    bool clip = clips(computed_);
    // Pushed after this element's own hitbox, so the clip applies to the children only.
    if (clip) cx.push_clip(b);
    if (paints_in_tree_order(cx))
      for (AnyElement& c : children_) c.prepaint(cx);
    else
      for (size_t i : paint_order(cx)) children_[i].prepaint(cx);
    if (clip) cx.pop_clip();
  });
}

void Div::paint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    Scene& scene = cx.frame().scene;
    bool was_hidden = cx.painting_hidden;
    // Hidden is inherited: a descendant cannot turn itself visible again under a hidden ancestor.
    // The children are still walked, so those with an id get a record, marked not visible.
    cx.painting_hidden = was_hidden || computed_.visibility == Visibility::Hidden;
    bool faded = computed_.opacity < 1;
    // Pushed before the record is made, so record_for sees this element's own opacity: at 0 it is
    // recorded as not visible.
    if (faded) scene.push_opacity(computed_.opacity);
    std::optional<size_t> record;
    if (id_) {
      ElementRecord r = record_for(cx, b, !cx.painting_hidden);
      r.background = computed_.background;
      r.text_color = text_.color;
      r.font_family = text_.font_family;
      r.font_size = text_.font_size;
      r.font_weight = text_.font_weight;
      r.opacity = computed_.opacity;
      r.border_color = computed_.border_color;
      r.border_widths = computed_.border_widths;
      r.corner_radii = resolve_radii(computed_.corner_radii, cx.rem(), b.size.width);
      scene.set_owner(r.path);
      // Stays open while the children paint and is closed after them, so their records open and
      // close within this one.
      record = cx.open_record(std::move(r));
    }
    if (!cx.painting_hidden) paint_div_box(scene, computed_, b, cx.rem());
    // The clip starts after the box is painted, so an element's overflow setting does not cut off
    // its own shadows.
    bool clip = clips(computed_);
    if (clip) scene.push_clip(b);
    if (paints_in_tree_order(cx))
      for (AnyElement& c : children_) c.paint(cx);
    else
      for (size_t i : paint_order(cx)) children_[i].paint(cx);
    if (clip) scene.pop_clip();
    if (record) cx.close_record(*record);
    if (faded) scene.pop_opacity();
    cx.painting_hidden = was_hidden;
  });
}

Text::Text(std::string text) : text_(std::move(text)) {}
Text::Text(const Text&) = default;
Text::Text(Text&&) noexcept = default;
Text& Text::operator=(const Text&) = default;
Text& Text::operator=(Text&&) noexcept = default;
Text::~Text() = default;

LayoutId Text::request_layout(ElementContext& cx) {
  return cx.with_id(id_, [&] {
    // Resolved anew from the inherited style and kept, so that paint draws with the same style the
    // text was measured with.
    style_ = refinement_.inherit(cx.text_style(), cx.rem());
    layout_ = cx.request_text_layout(Style{}, text_, style_);
    return layout_;
  });
}

void Text::paint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    std::optional<size_t> record;
    if (id_) {
      ElementRecord r = record_for(cx, b, !cx.painting_hidden);
      r.text_color = style_.color;
      r.font_family = style_.font_family;
      r.font_size = style_.font_size;
      r.font_weight = style_.font_weight;
      record = cx.open_record(std::move(r));
    }
    cx.paint_text(text_, style_, b);
    if (record) cx.close_record(*record);
  });
}

// The view is rendered here, once per layout pass, and the resulting element is kept for prepaint
// and paint, which would otherwise have nothing to forward to.
LayoutId ViewElement::request_layout(ElementContext& cx) {
  return cx.with_id(ElementId::view_scope(view_.entity_id()), [&] {
    rendered_ = view_.render_view(cx.window(), cx.app());
    return rendered_.request_layout(cx);
  });
}

// Entering the same scope as in request_layout gives the view's elements the same paths in both
// passes.
void ViewElement::prepaint(ElementContext& cx) {
  cx.with_id(ElementId::view_scope(view_.entity_id()), [&] { rendered_.prepaint(cx); });
}

void ViewElement::paint(ElementContext& cx) {
  cx.with_id(ElementId::view_scope(view_.entity_id()), [&] { rendered_.paint(cx); });
}

}  // namespace orv_gui
