/*
 * Requests an absolutely placed node, which takes no room from its siblings, and keeps its id so
 * that prepaint can look up the finished rectangle; an empty callback is skipped.
 */
#include <orv_tavu_component/menus/probe.hpp>

namespace orv_tavu_component::menus {

orv_gui::LayoutId BoundsProbe::request_layout(orv_gui::ElementContext& cx) {
  orv_gui::Style s;
  s.position = orv_gui::Position::Absolute;
  s.inset.top = orv_gui::px(0);
  s.inset.left = orv_gui::px(0);
  s.width = orv_gui::full();
  s.height = orv_gui::full();
  layout_ = cx.request_layout_node(s, {});
  return layout_;
}

void BoundsProbe::prepaint(orv_gui::ElementContext& cx) {
  if (on_bounds_) on_bounds_(cx.bounds(layout_), cx);
}

}  // namespace orv_tavu_component::menus
