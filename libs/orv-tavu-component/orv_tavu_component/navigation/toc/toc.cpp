/*
 * Draws a scrolling column and collects the laid-out bounds of the anchors inside it. A drawing
 * goes layout, prepaint, paint: the anchor keeps its child's layout node from the first step,
 * reads that node's bounds in the second and stores them in the shared list of records when they
 * differ from what is there.
 */
#include <orv_tavu_component/navigation/toc/toc.hpp>

#include <orv_tavu_component/menus/probe.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::navigation::toc {

// Linear search giving the first match, or null for an unknown id. The pointer leads into the
// vector, so a later record_anchor that appends may leave it dangling.
const AnchorRecord* Sections::anchor(std::string_view id) const {
  for (const AnchorRecord& a : anchors)
    if (a.id == id) return &a;
  return nullptr;
}

orv_gui::AnyElement Sections::render(orv_gui::Window& window, orv_gui::Context<Sections>& cx) {
  orv_gui::ScrollArea column = orv_gui::scroll_area(id).track_scroll(scroll).with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.width = orv_gui::full();
    s.height = orv_gui::full();
  });
  if (content)
    for (orv_gui::AnyElement& e : content(window, cx)) std::move(column).child(std::move(e));
  return column;
}

bool record_anchor(std::vector<AnchorRecord>& anchors, const std::string& id, orv_gui::Bounds bounds) {
  for (AnchorRecord& a : anchors)
    if (a.id == id) {
      if (menus::same_bounds(a.bounds, bounds)) return false;
      a.bounds = bounds;
      return true;
    }
  anchors.push_back(AnchorRecord{id, bounds});
  return true;
}

// The child's own node stands for the anchor, so wrapping a heading changes nothing of its layout.
orv_gui::LayoutId Anchor::request_layout(orv_gui::ElementContext& cx) {
  layout_ = cx.with_id(orv_gui::ElementId(id_), [&] { return child_.request_layout(cx); });
  return layout_;
}

void Anchor::prepaint(orv_gui::ElementContext& cx) {
  cx.with_id(orv_gui::ElementId(id_), [&] { child_.prepaint(cx); });
  std::optional<orv_gui::Entity<Sections>> sections = sections_.upgrade();
  // Nothing is recorded once the sections entity is gone or when no layout node was kept, since
  // there are then no bounds to store.
  if (!sections || layout_ == orv_gui::kNoLayoutNode) return;
  const orv_gui::Bounds b = cx.bounds(layout_);
  orv_gui::App& app = cx.app();
  // Reading first keeps an unchanged layout from updating the entity and so from another frame.
  const AnchorRecord* now = sections->read(app).anchor(id_);
  if (now && menus::same_bounds(now->bounds, b)) return;
  sections->update(app, [&](Sections& s, orv_gui::Context<Sections>& ecx) {
    if (record_anchor(s.anchors, id_, b)) ecx.notify();
  });
  cx.window().refresh();
}

void Anchor::paint(orv_gui::ElementContext& cx) {
  cx.with_id(orv_gui::ElementId(id_), [&] { child_.paint(cx); });
}

}  // namespace orv_tavu_component::navigation::toc
