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

DispatchTree element_dispatch_tree(Window& w, App& cx) {
  DispatchTree tree;
  WindowElements* kept = window_elements(cx, w.id());
  if (kept) tree.reserve(kept->dispatch.size() + 1);
  tree.push();
  if (kept) {
    const PathTable& paths = kept->paths;
    // Entries come in paint order, an element's before its children's, so an open node whose
    // path does not lead to the next entry is finished.
    std::vector<uint32_t> open;
    // Every node by its path, closed ones too: deferred content comes after its ancestors were
    // closed, and its keys and focus still belong inside the nearest of them.
    std::vector<NodeId> by_path(paths.span(), kNoNode);
    for (ElementDispatch& d : kept->dispatch) {
      const uint32_t at = d.path.index();
      while (!open.empty() && !paths.is_within(at, open.back())) {
        tree.pop();
        open.pop_back();
      }
      const uint32_t open_depth = open.empty() ? 0 : paths.depth(open.back());
      NodeId context_parent = kNoNode;
      for (uint32_t up = paths.parent(at); context_parent == kNoNode && up != PathTable::kNone &&
                                           paths.depth(up) > open_depth;
           up = paths.parent(up))
        context_parent = by_path[up];
      NodeId node = tree.push(paths.debug(at));
      if (context_parent != kNoNode) tree.set_context_parent(context_parent);
      // The first node of a path keeps it, as later ones repeat it.
      if (by_path[at] == kNoNode) by_path[at] = node;
      if (d.hitbox && *d.hitbox < kept->hitboxes.size()) {
        const Hitbox& h = kept->hitboxes[*d.hitbox];
        tree.set_hitbox(InputHitbox{h.bounds, h.blocks, h.cursor});
      }
      // The listeners move into the tree: what they captured goes with the next frame's tree.
      if (d.listeners) {
        tree.add_listeners(std::move(*d.listeners));
        d.listeners.reset();
      }
      open.push_back(at);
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
