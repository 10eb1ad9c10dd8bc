// What the demo's field and button draw: the placeholder only while empty and unfocused, the text
// split at the caret while focused, and the button's label.
#include "../support/demo_input.hpp"

#include "../support/element_fixture.hpp"

namespace orv_gui {
namespace {

using testing::ElementFixture;

TEST_F(ElementFixture, DemoFieldDrawsItsTextAroundTheCaret) {
  struct Case {
    const char* text;
    size_t caret;  // bytes
    bool focused;
    const char* want;
  };
  const Case cases[] = {
      {"", 0, false, "Your name"},
      {"", 0, true, ""},
      {"abc", 2, false, "ab\nc"},
      {"abc", 3, true, "abc"},
      {"añb", 1, true, "a\nñb"},
  };
  for (const auto& c : cases) {
    DemoField field("Name", "Your name");
    field.set_text(c.text);
    // Walk the caret back from the end to where the case puts it.
    while (field.caret() > c.caret) field.edit_key(KeyEvent{*Keystroke::parse("left"), ""});
    content = [&](Window&, App&) -> AnyElement {
      return div().id("root").child(demo_field("field", field, c.focused)).child(demo_button("send", "Send"));
    };
    const Frame& f = draw();
    const ElementRecord* r = f.find("field");
    ASSERT_NE(r, nullptr) << c.text;
    EXPECT_EQ(r->text.value_or(""), c.want) << c.text << " at " << c.caret;
    const ElementRecord* b = f.find("send");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text.value_or(""), "Send");
  }
}

}  // namespace
}  // namespace orv_gui
