// The inline chat box on its own: Send usable only for a question that is not blank, the question
// handed on trimmed, Working, and Close only with its callback.
#include "view_fixture.hpp"

#include <orv_tavu_component/editor/inline_chat.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

namespace orv_tavu_component::editor::testing {
namespace {

using forms::text::TextInput;

// The render closure reads these fields on each draw, so a test sets working or closable before it
// calls open_box. What the callbacks record in sent and closed outlives a box, which is why a test
// that opens several clears sent itself.
class ChatBox : public ViewTest {
 protected:
  bool working = false;
  bool closable = true;
  std::vector<std::string> sent;
  int closed = 0;
  orv_gui::Entity<TextInput> field;
  bool ready = false;

  void open_box(std::string text) {
    // Until ready is set the closure draws an empty div. The field takes the window in its
    // constructor, so it can't exist while the window is being opened, and on a second call the
    // old field belongs to the window before.
    ready = false;
    open("|", [this] {
      if (!ready) return orv_gui::AnyElement(orv_gui::div());
      chat::InlineChat box = chat::InlineChat("inline-chat", field).working(working).on_send([this](SharedText q, orv_gui::Window&, orv_gui::App&) {
        sent.push_back(*q);
      });
      if (closable) box = std::move(box).on_close([this](orv_gui::Window&, orv_gui::App&) { ++closed; });
      return orv_gui::AnyElement(orv_gui::into_element(std::move(box)));
    });
    field = cx.app().new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) {
      TextInput t(*window, c);
      t.set_text(text, c);
      return t;
    });
    ready = true;
    // The synthetic input is bound to one window, so each box opened gets its own.
    input = std::make_unique<orv_gui::SyntheticInput>(*window, clipboard);
    settle();
  }
  void send() {
    // The click is expected to find the button even when Send is disabled, so the tests judge by
    // what arrives in sent.
    ASSERT_TRUE(input->click("send"));
    settle();
  }
};

TEST_F(ChatBox, ABlankQuestionIsNeverSent) {
  for (const char* blank : {"", "   "}) {
    sent.clear();
    open_box(blank);
    send();
    EXPECT_TRUE(sent.empty()) << "'" << blank << "'";
  }
  // The same box goes on with new text. The last round left sent empty, so exactly one entry,
  // without the two leading spaces, must follow.
  field.update(cx.app(), [](TextInput& t, orv_gui::Context<TextInput>& c) { t.set_text("  x", c); });
  settle();
  send();
  EXPECT_EQ(sent, (std::vector<std::string>{"x"})) << "one letter makes it usable";
}

TEST_F(ChatBox, TheQuestionGoesOutTrimmedAndStaysInTheField) {
  open_box("  why this loop?\n ");
  send();
  EXPECT_EQ(sent, (std::vector<std::string>{"why this loop?"}));
  EXPECT_EQ(messages().back(), "inline chat: asked why this loop?");
  EXPECT_EQ(field.read(cx.app()).text(), "  why this loop?\n ") << "the box neither clears nor closes";
  const orv_gui::ElementRecord* hint = find("hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text.value_or(""), "Enter sends \u00B7 Escape closes");
}

TEST_F(ChatBox, WorkingDisablesSend) {
  working = true;
  open_box("a question");
  EXPECT_NE(find("send")->text.value_or("").find("Working"), std::string::npos);
  send();
  EXPECT_TRUE(sent.empty());
}

TEST_F(ChatBox, CloseOnlyWithItsCallback) {
  open_box("q");
  ASSERT_TRUE(input->click("close"));
  settle();
  EXPECT_EQ(closed, 1);
  // The callback is attached while drawing, so the box is opened again for the change to count.
  closable = false;
  open_box("q");
  EXPECT_EQ(find("close"), nullptr);
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
