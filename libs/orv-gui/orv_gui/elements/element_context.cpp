/*
 * Runs one window's element frame and carries over what the next frame reuses: layout nodes,
 * element state, hitboxes and dispatch entries. The frame function builds a context over the
 * window's kept data, requests layout for the root and any drag preview, releases nodes that
 * nobody took, then computes layout, prepaints and paints. A request finds its old node by path
 * hash and ordinal, so reuse depends on pushing the same ids in the same order. Hover is read from
 * the last frame's hitboxes while this frame's gather in the context, and they replace the kept
 * ones at the end.
 */
#include <orv_gui/elements/element_context.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <unordered_map>

namespace orv_gui {

namespace {

// Every window's kept element data, held by the app so that entities in element state drop
// with the app's other values.
struct ElementWindows {
  // The unique_ptr values make the map uncopyable; behind a shared_ptr this struct can still be
  // copied, and every copy refers to the same map.
  std::shared_ptr<std::unordered_map<uint64_t, std::unique_ptr<WindowElements>>> windows =
      std::make_shared<std::unordered_map<uint64_t, std::unique_ptr<WindowElements>>>();
};

std::unordered_map<uint64_t, std::unique_ptr<WindowElements>>& windows_of(App& app) {
  if (!app.has_global<ElementWindows>()) app.set_global(ElementWindows{});
  return *app.global<ElementWindows>().windows;
}

}  // namespace

// Walks from the last inserted hitbox to the first. If root, panel, an overlapping sibling and a
// button inside the panel were inserted in that order, all blocking, the button becomes the
// blocker, the sibling is skipped, and panel and root still count. The pointers refer into
// `hitboxes` and hold only while that vector is unchanged.
std::vector<const Hitbox*> hit_test(const std::vector<Hitbox>& hitboxes, Point p) {
  std::vector<const Hitbox*> under;
  const Hitbox* blocker = nullptr;
  for (auto it = hitboxes.rbegin(); it != hitboxes.rend(); ++it) {
    if (!it->bounds.contains(p)) continue;
    if (!blocker) {
      under.push_back(&*it);
      // Only the topmost blocking hitbox is remembered; blocking ancestors found later do not
      // replace it.
      if (it->blocks) blocker = &*it;
    } else if (blocker->path.is_within(it->path)) {
      under.push_back(&*it);
    }
  }
  return under;
}

ElementContext::ElementContext(Window& window, App& app, WindowElements& kept, Frame& frame, const ElementText* text,
                               std::optional<Point> pointer)
    : window_(window), app_(app), layout_(kept.layout), kept_(kept), paths_(kept.paths), frame_(frame), text_(text) {
  // The bottom of the style stack, so text_style() has a value before any element refines it.
  TextStyle base;
  base.font_size = frame.rem;
  text_styles_.push_back(std::move(base));
  hitboxes_ = std::move(kept.spare_hitboxes);
  hitboxes_.clear();
  dispatch_ = std::move(kept.spare_dispatch);
  dispatch_.clear();
  // Stored as path indices, which is_hovered() compares directly with here_. With no pointer the
  // list stays empty and nothing is hovered.
  if (pointer)
    for (const Hitbox* h : hit_test(kept_.hitboxes, *pointer)) hovered_.push_back(h->path.index());
}

// The new level counts its nodes from 0, so pushing the same path again in one frame asks for the
// same keys again.
void ElementContext::push_id(const ElementId& id) {
  here_ = paths_.child(here_, id);
  levels_.push_back({paths_.hash(here_), 0});
  if (marking_drawn_) kept_.state.mark_drawn(here_);
}

void ElementContext::pop_id() {
  here_ = paths_.parent(here_);
  levels_.pop_back();
}

// Measuring insists on an installed text system, while paint_text goes on without one and still
// records the text.
std::shared_ptr<Measurer> ElementContext::text_measurer(const std::string& text, const TextStyle& style) {
  ORV_ASSERT(text_ && text_->measurer, "a text element was laid out with no text system installed");
  return text_->measurer(text, style);
}

// The text joins every open record, not just the innermost, so an ancestor gathers the texts of
// its whole subtree: "A" then "B" gives "A\nB". Hidden text adds no lines.
void ElementContext::paint_text(const std::string& text, const TextStyle& style, Bounds bounds) {
  std::vector<std::string> lines;
  if (!painting_hidden && text_ && text_->paint) lines = text_->paint(frame_, text, style, bounds);
  for (size_t i : open_records_) {
    ElementRecord& r = frame_.elements[i];
    if (!r.text) r.text = text;
    else *r.text += "\n" + text;
    r.lines.insert(r.lines.end(), lines.begin(), lines.end());
  }
}

// The key is the path's hash and a running count under that path, so the third node requested
// there has nth 2. The lookup is a binary search and relies on kept_.nodes being sorted by key.
LayoutId ElementContext::take_node(const Style& style) {
  const WindowElements::NodeKey key{levels_.back().hash, levels_.back().nodes++};
  auto same = std::ranges::equal_range(kept_.nodes, key, {}, &WindowElements::KeptNode::key);
  // A path drawn twice in a frame (or two paths of one hash) asks a key twice: the first takes it.
  auto kept = std::ranges::find_if(same, [&](const WindowElements::KeptNode& k) { return !kept_.taken[k.id]; });
  LayoutId id;
  if (kept != same.end()) {
    id = kept->id;
    layout_.set_style(id, style);
  } else {
    id = layout_.add_node(style);
    // Both tables are indexed by node id, so they must cover a new node before its entry is
    // written below.
    if (kept_.taken.size() < layout_.node_count()) {
      kept_.taken.resize(layout_.node_count());
      kept_.text_keys.resize(layout_.node_count());
    }
  }
  kept_.taken[id] = 1;
  kept_.next_nodes.push_back({key, id});
  return id;
}

// Turns this frame's requests into the next frame's lookup table. The sort is what equal_range in
// take_node depends on, and the cleared marks let the next frame take each node again.
void ElementContext::release_untaken_nodes() {
  for (size_t id = 0; id < kept_.taken.size(); ++id) {
    if (kept_.taken[id]) continue;
    layout_.release(static_cast<LayoutId>(id));
    kept_.text_keys[id].reset();
  }
  std::ranges::fill(kept_.taken, 0);
  std::ranges::sort(kept_.next_nodes, {}, &WindowElements::KeptNode::key);
  std::swap(kept_.nodes, kept_.next_nodes);
  kept_.next_nodes.clear();
}

LayoutId ElementContext::request_layout_node(const Style& style, std::span<const LayoutId> children) {
  LayoutId id = take_node(style);
  // The reused node may have been a leaf in the last frame; its measurer has to go before it holds
  // children.
  if (layout_.is_leaf(id)) layout_.set_measurer(id, nullptr);
  kept_.text_keys[id].reset();
  layout_.set_children(id, children);
  return id;
}

LayoutId ElementContext::request_text_layout(const Style& style, const std::string& text, const TextStyle& text_style) {
  // The node is taken before its text key is looked at, because take_node can grow text_keys and a
  // reference held across that would dangle.
  LayoutId id = take_node(style);
  layout_.set_children(id, {});
  // Compared in place: most texts are the last frame's, and a key is copied only when it changed.
  const std::optional<WindowElements::TextKey>& last = kept_.text_keys[id];
  if (!layout_.is_leaf(id) || !last || last->text != text || last->style != text_style) {
    layout_.set_measurer(id, text_measurer(text, text_style));
    kept_.text_keys[id] = WindowElements::TextKey{text, text_style};
  }
  return id;
}

LayoutId ElementContext::request_measured_layout(const Style& style, std::shared_ptr<Measurer> measurer) {
  LayoutId id = take_node(style);
  layout_.set_children(id, {});
  // A measurer like the last frame's keeps the sizes that one found.
  const Measurer* last = layout_.measurer(id);
  if (!last || !measurer || !last->measures_like(*measurer)) layout_.set_measurer(id, std::move(measurer));
  // Without this, a text leaf taking the node later could match an old key and keep this measurer.
  kept_.text_keys[id].reset();
  return id;
}

Bounds ElementContext::bounds(LayoutId id) const { return layout_.bounds(id); }

// Searches from the innermost declaration outwards, and an inner one hides outer ones of the same
// name even when it is not hovered. With a (hovered), b (hovered), a (not hovered) from outside
// in, only b is returned.
std::vector<std::string> ElementContext::hovered_groups() const {
  std::vector<std::string> out;
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
    bool seen = std::any_of(groups_.rbegin(), it, [&](const auto& g) { return g.first == it->first; });
    if (!seen && it->second) out.push_back(it->first);
  }
  return out;
}

// The id is the hitbox's index in this frame's list. Its dispatch entry starts without listeners,
// which add_listeners may fill in directly afterwards.
uint32_t ElementContext::insert_hitbox(Bounds b, std::optional<CursorStyle> cursor, bool blocks) {
  if (!clips_.empty()) b = intersect(b, clips_.back());
  auto id = static_cast<uint32_t>(hitboxes_.size());
  hitboxes_.push_back(Hitbox{id, b, path_ref(), cursor, blocks});
  dispatch_.push_back(ElementDispatch{path_ref(), id, nullptr});
  return id;
}

void ElementContext::add_listeners(DispatchTree::Node listeners, std::optional<uint32_t> hitbox) {
  add_listeners(std::make_unique<DispatchTree::Node>(std::move(listeners)), hitbox);
}

// With a hitbox, the listeners go into the newest dispatch entry, so nothing else may have been
// added since; without one, they get an entry of their own.
void ElementContext::add_listeners(std::unique_ptr<DispatchTree::Node> listeners, std::optional<uint32_t> hitbox) {
  ORV_ASSERT(listeners != nullptr, "no listeners were given");
  if (hitbox) {
    ORV_ASSERT(!dispatch_.empty() && dispatch_.back().hitbox == hitbox && !dispatch_.back().listeners,
               "listeners join only the hitbox their element inserted just before");
    dispatch_.back().listeners = std::move(listeners);
    return;
  }
  dispatch_.push_back(ElementDispatch{path_ref(), std::nullopt, std::move(listeners)});
}

// Each stored clip is already cut by those around it, so insert_hitbox needs to look at the last
// one only.
void ElementContext::push_clip(Bounds b) { clips_.push_back(clips_.empty() ? b : intersect(b, clips_.back())); }
void ElementContext::pop_clip() { clips_.pop_back(); }

// Records are tracked by index, since nested elements append to the same vector and may move its
// contents.
size_t ElementContext::open_record(ElementRecord r) {
  frame_.elements.push_back(std::move(r));
  open_records_.push_back(frame_.elements.size() - 1);
  return frame_.elements.size() - 1;
}

void ElementContext::close_record(size_t index) {
  ORV_ASSERT(!open_records_.empty() && open_records_.back() == index, "element records closed out of order");
  open_records_.pop_back();
}


void draw_element_frame(AnyElement& root, Window& window, App& app, Frame& frame) {
  auto& windows = windows_of(app);
  // Window-lifetime state goes with its window.
  for (auto it = windows.begin(); it != windows.end();) {
    // The window being drawn is kept without looking it up among the open ones.
    if (it->first != window.id() && !find_open_window(app, it->first)) it = windows.erase(it);
    else ++it;
  }
  auto& slot = windows[window.id()];
  if (!slot) slot = std::make_unique<WindowElements>();
  WindowElements& kept = *slot;
  kept.paths.begin_frame();

  ElementContext cx(window, app, kept, frame, app.try_global<ElementText>(), window.mouse_position());
  // The root view's elements sit under its scope, as every embedded view's do.
  std::optional<ElementId> scope;
  if (window.root_view()) scope = ElementId::view_scope(window.root_view()->entity_id());
  LayoutId top = cx.with_id(scope, [&] { return root.request_layout(cx); });
  // While a drag lasts, the preview its source made is drawn over everything at the pointer.
  AnyElement ghost;
  // The preview is type-erased and cast back below without a check, so it must have been stored as
  // an AnyView.
  if (const std::shared_ptr<void>& preview = window.input().drag_preview()) {
    const Point at = window.mouse_position();
    // A layer the size of the window, the preview placed in it: a root of its own is not moved.
    ghost = div()
                .with_style([&](StyleRefinement& s) {
                  s.width = px(frame.viewport.width);
                  s.height = px(frame.viewport.height);
                })
                .child(div()
                           .with_style([&](StyleRefinement& s) {
                             s.position = Position::Absolute;
                             s.inset = Edges<std::optional<Length>>{px(at.y), std::nullopt, std::nullopt, px(at.x)};
                           })
                           .child(*std::static_pointer_cast<AnyView>(preview)));
  }
  const ElementId ghost_scope("drag-preview");
  LayoutId ghost_top = ghost.is_empty() ? kNoLayoutNode : cx.with_id(ghost_scope, [&] { return ghost.request_layout(cx); });
  // Waits until both trees have made their requests; any earlier, the nodes the preview had in the
  // last frame would be released before it could take them.
  cx.release_untaken_nodes();
  const AvailableSpace width = AvailableSpace::definite(frame.viewport.width);
  const AvailableSpace height = AvailableSpace::definite(frame.viewport.height);
  if (top != kNoLayoutNode) {
    kept.layout.compute(top, width, height, frame.rem);
    // Drawn paths were marked while layout was requested; prepaint and paint push the same ids
    // again and need not repeat it.
    cx.marking_drawn_ = false;
    cx.with_id(scope, [&] {
      root.prepaint(cx);
      root.paint(cx);
    });
  }
  if (ghost_top != kNoLayoutNode) {
    kept.layout.compute(ghost_top, width, height, frame.rem);
    // The ghost takes no pointer: the drop target under it must still be found.
    const size_t hitboxes = cx.hitboxes_.size(), dispatch = cx.dispatch_.size();
    cx.with_id(ghost_scope, [&] {
      ghost.prepaint(cx);
      ghost.paint(cx);
    });
    // Hitboxes and dispatch entries are cut back together, as the entries refer to hitboxes by
    // index.
    cx.hitboxes_.resize(hitboxes);
    cx.dispatch_.resize(dispatch);
  }
  kept.spare_hitboxes = std::exchange(kept.hitboxes, cx.take_hitboxes());
  kept.spare_dispatch = std::exchange(kept.dispatch, std::move(cx.dispatch_));
  // Cleared now: what the old listeners captured goes with their frame.
  kept.spare_hitboxes.clear();
  kept.spare_dispatch.clear();
  // The old hitboxes and ended state let go of their path entries before the path table ends its
  // own frame.
  kept.state.end_frame();
  kept.paths.end_frame();
}

void install_element_frames() { set_element_frame_hook(&draw_element_frame); }

// Uses find, so asking about an unknown window adds no entry. The map owns the result, which goes
// when a later frame finds the window closed.
WindowElements* window_elements(App& app, uint64_t window_id) {
  auto& windows = windows_of(app);
  auto it = windows.find(window_id);
  return it == windows.end() ? nullptr : it->second.get();
}

}  // namespace orv_gui
