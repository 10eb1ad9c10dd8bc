// The demo's focus keys: "tab" and "shift-tab" move the focus between the field and the Send
// button, wrapping around, from either of them, and the button shows that it holds the focus.
#include "../support/demo_input.hpp"
#include <orv_gui/input/dispatch.hpp>

#include "../support/element_fixture.hpp"

namespace orv_gui {
namespace {

// Puts the demo's field and Send button in a test window, sends key events through it, and reads
// the outcome from both the input state and the drawn frame. The content closure builds the
// elements from the current focus, while the dispatch builder takes their bounds from the frame to
// register the handlers. Both share the field and the send handle, so a focus moved by a key shows
// in the next frame.
struct DemoFocusKeys : testing::ElementFixture {
  std::shared_ptr<DemoField> field = std::make_shared<DemoField>("Message");
  FocusHandle send = FocusHandle().tab_stop(true);

  void SetUp() override {
    ElementFixture::SetUp();
    register_demo_input(cx.app());
    register_demo_focus_keys(cx.app());
    content = [this](Window& w, App&) -> AnyElement {
      return div()
          .id("root")
          .child(demo_field("field", *field, w.input().is_focused(field->focus_handle())))
          .child(demo_button("send", "Send", w.input().is_focused(send)));
    };
    window->set_dispatch_builder([this](DispatchTree& d, WindowInput& input, const Frame& f, App&) {
      dispatch_demo_focus_keys(d, input);
      // The handlers need the drawn bounds, so an element absent from the frame gets no dispatch
      // node.
      if (const ElementRecord* r = f.find("field")) {
        d.push("field-input");
        dispatch_demo_field(d, input, field, r->bounds);
        d.pop();
      }
      if (const ElementRecord* r = f.find("send")) {
        d.push("send-input");
        dispatch_demo_button(d, send, "Send", r->bounds, [](EventContext&) {});
        d.pop();
      }
    });
    window->input().focus(field->focus_handle());
    cx.drain_until_idle();
  }
};

TEST_F(DemoFocusKeys, TabAndShiftTabMoveTheFocusBetweenFieldAndButton) {
  struct Step {
    const char* key;
    bool on_send;  // where the focus is afterwards
  };
  // With two stops each key flips the focus. It starts in the field, so the second tab and the
  // first shift-tab are the steps that wrap around.
  const Step steps[] = {{"tab", true}, {"tab", false}, {"shift-tab", true}, {"shift-tab", false}, {"shift-tab", true}};
  const ElementRecord* plain = window->last_frame().find("send");
  ASSERT_NE(plain, nullptr);
  // Taken while the field has the focus, and copied by value because later draws may replace the
  // frame that plain points into.
  const std::optional<Hsla> unfocused_border = plain->border_color;
  for (const auto& s : steps) {
    EXPECT_TRUE(window->dispatch_key_down(KeyEvent{*Keystroke::parse(s.key), ""})) << s.key;
    cx.drain_until_idle();
    EXPECT_EQ(window->input().is_focused(send), s.on_send) << s.key;
    EXPECT_EQ(window->input().is_focused(field->focus_handle()), !s.on_send) << s.key;
    const ElementRecord* b = window->last_frame().find("send");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->border_color != unfocused_border, s.on_send) << "the focused button looks focused, after " << s.key;
  }
  EXPECT_EQ(field->text(), "") << "tab types nothing into the field";
}

}  // namespace
}  // namespace orv_gui
