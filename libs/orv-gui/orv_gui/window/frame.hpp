// One frame of a window: the scene it painted and what the inspection dump reads of its elements.
// The window's pipeline: flush effects, render the root view, lay out, prepaint, paint into the
// scene, present, then the next-frame and first-frame callbacks, then flush again. A window with a
// root view draws its element tree (draw_element_frame, or the hook when one is set); a window
// without one paints from its frame source (tools and tests that draw a scene themselves).
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/scene/scene.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {

class App;
class Window;

// What inspection knows of one element in the last frame.
struct ElementRecord {
  std::string id;    // own id, debug notation
  std::string path;  // full id path, debug notation ("/"-joined)
  Bounds bounds;     // window coordinates
  bool visible = true;  // not clipped out, not hidden, opacity > 0
  std::optional<std::string> text;       // a text element's text, or a container's texts in order
  std::vector<std::string> lines;        // the wrapped lines of that text
  std::optional<Hsla> background;
  std::optional<Hsla> text_color;
  std::optional<std::string> font_family;
  std::optional<float> font_size;
  std::optional<uint16_t> font_weight;
  float opacity = 1;
  std::optional<Hsla> border_color;
  Edges<float> border_widths;
  Corners<float> corner_radii;
  uint32_t paint_order = 0;
  // Set for an element painted in a deferred layer: the layer's name ("" when unnamed) and its
  // priority.
  std::optional<std::string> layer;
  std::optional<uint32_t> priority;
};

struct Frame {
  uint64_t number = 0;  // 1 for the first frame
  Size viewport;
  float scale = 1;
  float rem = 16;
  Scene scene;
  std::vector<ElementRecord> elements;

  // The first element with this own id, or null.
  const ElementRecord* find(std::string_view id) const;
  std::vector<const ElementRecord*> find_all(std::string_view id) const;
  const ElementRecord* find_path(std::string_view path) const;
};

// A deferred draw marks the records it opened, from `first` on, as painted in its layer; records
// already marked belong to a draw nested inside it.
inline void mark_deferred_records(Frame& frame, size_t first, const std::string& layer, uint32_t priority) {
  for (size_t i = first; i < frame.elements.size(); ++i) {
    if (frame.elements[i].priority) continue;
    frame.elements[i].layer = layer;
    frame.elements[i].priority = priority;
  }
}

// Builds a frame's scene and records for a window whose content is not an element tree.
using FrameSource = std::function<void(Window&, App&, Frame&)>;

// The element tree's part of a frame: lay out `root` in the frame's viewport, prepaint, paint into
// frame.scene and fill frame.elements. Unset, windows call draw_element_frame.
using ElementFrameHook = std::function<void(AnyElement& root, Window&, App&, Frame&)>;
void set_element_frame_hook(ElementFrameHook hook);
const ElementFrameHook& element_frame_hook();

}  // namespace orv_gui
