// The input half of the demo's field and button: what they register on the frame's dispatch tree.
#include "demo_input.hpp"

#include <orv_gui/input/dispatch.hpp>

namespace orv_gui {

void register_demo_input(App& cx) {
  ActionRegistry::global().add<DemoSubmit>();
  ActionRegistry::global().add<DemoClear>();
  std::vector<KeyBindingRow> rows;
  rows.push_back({"enter", BoxedAction(DemoSubmit{}), kDemoFieldContext});
  rows.push_back({"escape", BoxedAction(DemoClear{}), kDemoFieldContext});
  // Plain "enter" submits only within the field's context, which leaves it free to click a focused
  // button; this binding has no such limit.
  rows.push_back({"secondary-enter", BoxedAction(DemoSubmit{}), ""});
  bind_keys(cx, std::move(rows));
}

void dispatch_demo_field(DispatchTree& d, WindowInput& input, const std::shared_ptr<DemoField>& field, Bounds bounds) {
  // Set on each dispatch, since the bounds can change between frames. The width is a fixed 8, not
  // a measured one, and the candidate window's position follows from it.
  field->set_layout(bounds, 8);
  d.set_key_context(KeyContext(kDemoFieldContext));
  d.track_focus(field->focus_handle());
  d.set_hitbox(InputHitbox{bounds, true, CursorStyle::IBeam});
  A11yInfo a;
  a.role = A11yRole::TextField;
  a.name = field->label().empty() ? field->placeholder() : field->label();
  a.value = field->text();
  a.caret = field->caret();
  a.anchor = field->anchor();
  a.text_handler = field;
  d.set_a11y(std::move(a));
  // The handlers hold the field weakly: they do not keep it alive, and do nothing once it is gone.
  std::weak_ptr<DemoField> weak = field;
  d.on_key_down([weak](const KeyEvent& e, EventContext& ecx) {
    if (ecx.phase != Phase::Bubble) return;
    // Only a key the field used is stopped; one it refuses goes on to other handlers.
    if (auto f = weak.lock(); f && f->edit_key(e)) ecx.stop_propagation();
  });
  d.on_action<DemoClear>([weak](const DemoClear&, EventContext&) {
    if (auto f = weak.lock()) f->set_text("");
  });
  // Typing and the input method reach the field while it holds the focus.
  if (input.is_focused(field->focus_handle())) input.set_input_handler(field);
}

void dispatch_demo_button(DispatchTree& d, const FocusHandle& focus, const std::string& label, Bounds bounds,
                          std::function<void(EventContext&)> press) {
  d.track_focus(focus);
  d.set_hitbox(InputHitbox{bounds, true, CursorStyle::PointingHand});
  A11yInfo a;
  a.role = A11yRole::Button;
  a.name = label;
  d.set_a11y(std::move(a));
  // Runs after this function has returned, so whatever `press` holds by reference has to live as
  // long as the tree.
  d.on_click([press = std::move(press)](const ClickEvent&, EventContext& ecx) { press(ecx); });
}

}  // namespace orv_gui
