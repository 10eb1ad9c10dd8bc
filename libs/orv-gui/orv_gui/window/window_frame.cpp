// A window's element frame on the platform's text system: the root view's tree is laid out,
// prepainted (hitboxes) and painted into the frame's scene by the element layer, and its text
// leaves are measured and painted by the platform text system, made on the first text that needs
// it. A program (or a test) that installed its own ElementText keeps it.
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <unordered_map>

namespace orv_gui::detail {

namespace {

// The text system the windows made for themselves; it lives as long as the ElementText that
// refers to it (both hold it).
struct OwnText {
  std::unique_ptr<TextSystem> system;
  std::unique_ptr<TextLayouts> layouts;
  ElementText inner;
  bool failed = false;

  bool ready() {
    if (layouts) return true;
    if (failed) return false;
    auto made = platform_text_system();
    if (!made) {
      // Reported once: every text of every window would say the same.
      failed = true;
      orv::log_error("orv_gui::window", "gui: texts are not drawn: {}", made.error().text());
      return false;
    }
    system = std::move(*made);
    layouts = std::make_unique<TextLayouts>(*system);
    inner = element_text(*layouts);
    return true;
  }
};

struct WindowText {
  std::shared_ptr<OwnText> text;
};

// Without a text system a text takes no room rather than stopping the program.
struct NoText final : Measurer {
  Size measure(std::optional<float>, std::optional<float>, AvailableSpace, AvailableSpace) override { return {}; }
};

}  // namespace

void install_window_text(App& cx) {
  if (cx.has_global<ElementText>()) return;
  auto own = std::make_shared<OwnText>();
  ElementText t;
  t.measurer = [own](const std::string& text, const TextStyle& style) -> std::shared_ptr<Measurer> {
    if (!own->ready()) return std::make_shared<NoText>();
    return own->inner.measurer(text, style);
  };
  t.paint = [own](Frame& frame, const std::string& text, const TextStyle& style, Bounds bounds) {
    if (!own->ready()) return std::vector<std::string>();
    return own->inner.paint(frame, text, style, bounds);
  };
  cx.set_global(std::move(t));
  cx.set_global(WindowText{own});
}

void end_window_text_frame(App& cx) {
  const auto* t = cx.try_global<WindowText>();
  if (t && t->text->layouts) t->text->layouts->end_frame();
}

namespace {

bool is_prefix(const ElementPath& a, const ElementPath& b) {
  return a.ids.size() <= b.ids.size() && std::equal(a.ids.begin(), a.ids.end(), b.ids.begin());
}

// A hash of the first `n` of a path's ids, from their hashes, so a prefix is looked up without
// copying it out.
size_t prefix_hash(const std::vector<size_t>& id_hashes, size_t n) {
  size_t h = n;
  for (size_t i = 0; i < n; ++i) h ^= id_hashes[i] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

DispatchTree element_dispatch_tree(Window& w, App& cx) {
  DispatchTree tree;
  tree.push();
  WindowElements* kept = window_elements(cx, w.id());
  if (kept) {
    // Entries come in paint order, an element's before its children's, so an open node whose
    // path does not lead to the next entry is finished.
    std::vector<const ElementPath*> open;
    // Every node by its path, closed ones too: deferred content comes after its ancestors were
    // closed, and its keys and focus still belong inside the nearest of them.
    // The paths stay in `kept` while the tree is built, so they are looked up by hash, not copied.
    std::unordered_multimap<size_t, std::pair<const ElementPath*, NodeId>> by_path;
    // The node of the first `n` ids of `p` (all of them by default), asked without copying them.
    auto find_path = [&](const ElementPath& p, size_t n, size_t hash) -> NodeId {
      auto [from, to] = by_path.equal_range(hash);
      for (auto it = from; it != to; ++it) {
        const std::vector<ElementId>& ids = it->second.first->ids;
        if (ids.size() == n && std::equal(ids.begin(), ids.end(), p.ids.begin())) return it->second.second;
      }
      return kNoNode;
    };
    std::vector<size_t> id_hashes;
    for (ElementDispatch& d : kept->dispatch) {
      while (!open.empty() && !is_prefix(*open.back(), d.path)) {
        tree.pop();
        open.pop_back();
      }
      const size_t open_depth = open.empty() ? 0 : open.back()->ids.size();
      NodeId context_parent = kNoNode;
      id_hashes.clear();
      for (const ElementId& id : d.path.ids) id_hashes.push_back(id.hash());
      for (size_t n = d.path.ids.size(); n-- > open_depth + 1 && context_parent == kNoNode;)
        context_parent = find_path(d.path, n, prefix_hash(id_hashes, n));
      NodeId node = tree.push(d.path.debug());
      if (context_parent != kNoNode) tree.set_context_parent(context_parent);
      // The first node of a path keeps it, as later ones repeat it.
      const size_t hash = prefix_hash(id_hashes, d.path.ids.size());
      if (find_path(d.path, d.path.ids.size(), hash) == kNoNode) by_path.emplace(hash, std::pair{&d.path, node});
      if (d.hitbox && *d.hitbox < kept->hitboxes.size()) {
        const Hitbox& h = kept->hitboxes[*d.hitbox];
        tree.set_hitbox(InputHitbox{h.bounds, h.blocks, h.cursor});
      }
      // The listeners move into the tree: what they captured goes with the next frame's tree.
      if (d.listeners) {
        tree.add_listeners(std::move(*d.listeners));
        d.listeners.reset();
      }
      open.push_back(&d.path);
    }
    for (size_t i = 0; i < open.size(); ++i) tree.pop();
  }
  return tree;
}

void draw_root_elements(AnyElement& root, Window& w, App& cx, Frame& frame) {
  // A hook set by the element layer or a test takes the frame; otherwise the window draws the
  // tree itself.
  if (const auto& hook = element_frame_hook()) hook(root, w, cx, frame);
  else draw_element_frame(root, w, cx, frame);
}

}  // namespace orv_gui::detail
