// The `Diagram` element of a Mermaid block: the drawing once the asset cache has it, an empty box of
// 3 rem while it is drawn, or a panel with the failure above the diagram's source. The drawing is
// asked of the cache at every frame under the element's id; equal requests share one drawing, and
// a drawing no element shows any more leaves the cache.
#pragma once

#include <orv_tavu_component/documents/diagram/drawer.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace orv_gui {
class Window;
}  // namespace orv_gui

namespace orv_tavu_component::documents::diagram {

class Diagram : public orv_gui::Element {
 public:
  Diagram(orv_gui::ElementId id, std::string_view source)
      : id_(std::move(id)), source_(std::make_shared<const std::string>(source)) {}

  // The request this element makes in the current theme at the window's scale.
  DiagramKey key(orv_gui::Window& window, orv_gui::App& cx) const;
  // The element tree of this frame: drawing, placeholder or failure panel.
  orv_gui::AnyElement render(orv_gui::ElementContext& cx);

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<const std::string> source_;
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::documents::diagram
