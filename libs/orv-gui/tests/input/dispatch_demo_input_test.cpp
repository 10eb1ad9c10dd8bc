// The demo's field and button through the real dispatcher: editing keys and typed text in UTF-8,
// a composition through Qt's input-method events, the bound actions in the field's context, and
// the button's pointer and keyboard clicks.
#include "../support/demo_input.hpp"
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/test_app.hpp>
// After the layer's headers: Qt's `emit` macro would eat the app's emit().
#include <orv_gui/platform/ime_qt.hpp>

#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

// Runs the demo's field and button through WindowInput and a DispatchTree, without a window or
// drawn elements. The frame() method stands in for a paint: it builds the tree from fixed bounds
// and hands it over, and key() and click() call it after their events so that the next event meets
// a fresh tree. Submits and button presses go to the log, while the results of editing are read
// from the field itself.
struct Fixture {
  TestAppContext t;
  WindowInput w;
  Keymap km;
  std::shared_ptr<DemoField> field = std::make_shared<DemoField>("Name", "Your name");
  FocusHandle button;
  std::vector<std::string> log;

  EventContext ecx() { return EventContext{&t.app(), nullptr}; }

  Fixture() {
    km.add({{"enter", DemoSubmit{}, kDemoFieldContext},
            {"escape", DemoClear{}, kDemoFieldContext},
            {"secondary-enter", DemoSubmit{}, ""}});
    w.set_keymap(&km);
    frame();
  }
  // One frame: the field above the button, the submit handler on the root.
  void frame() {
    DispatchTree d;
    d.push("demo");
    // Both children lie under this node, so a submit is heard whichever of them has the focus.
    d.on_action<DemoSubmit>([this](const DemoSubmit&, EventContext&) { log.push_back("submit " + field->text()); });
    d.push("field");
    dispatch_demo_field(d, w, field, Bounds{Point{10, 10}, Size{200, 24}});
    d.pop();
    d.push("button");
    dispatch_demo_button(d, button, "Send", Bounds{Point{10, 50}, Size{80, 24}},
                         [this](EventContext&) { log.push_back("pressed"); });
    d.pop();
    d.pop();
    w.set_tree(std::move(d));
  }
  // Returns whether the dispatcher took the key. The keystroke must be one that parse accepts,
  // since the result is dereferenced at once; produced is the text the key types and stays empty
  // for editing keys.
  bool key(const char* keystroke, std::string produced = "") {
    auto c = ecx();
    KeyEvent e{*Keystroke::parse(keystroke), std::move(produced)};
    bool taken = w.key_down(e, c);
    frame();  // the field registers its handler again, as at every paint
    return taken;
  }
  // Sends one key per UTF-8 character: the inner loop gathers the continuation bytes, so "é" goes
  // as a single key with two bytes of text. A multi-byte character travels under the key name "a",
  // and its produced text is what gets inserted.
  void type(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      std::string ch = s.substr(i, n);
      key(ch.size() == 1 ? ch.c_str() : "a", ch);
      i += n;
    }
  }
  void click(Point at) {
    auto c = ecx();
    w.mouse_move(MouseMoveEvent{at, {}, std::nullopt}, c);
    w.mouse_down(MouseDownEvent{MouseButton::Left, at, {}, 1, false}, c);
    w.mouse_up(MouseUpEvent{MouseButton::Left, at, {}, 1}, c);
    frame();
  }
};

TEST(DemoInput, ClickFocusesTheFieldAndTypingEdits) {
  Fixture f;
  f.click(Point{20, 20});
  ASSERT_TRUE(f.w.is_focused(f.field->focus_handle()));
  EXPECT_EQ(f.w.cursor(), CursorStyle::IBeam);
  ASSERT_EQ(f.w.input_handler(), f.field.get());
  f.type("héllo");
  EXPECT_EQ(f.field->text(), "héllo");
  // The é takes two bytes and the other four letters one each, which makes 6.
  EXPECT_EQ(f.field->caret(), 6u) << "byte offsets";
  f.key("backspace");
  f.key("left");
  f.key("left");
  f.key("backspace");  // the two-byte é
  // After the first backspace the caret is at 5, and two steps left put it at 3, right behind the
  // é at bytes 1 and 2.
  EXPECT_EQ(f.field->text(), "hll");
  EXPECT_EQ(f.field->caret(), 1u);
  f.key("shift-end");
  f.type("i");
  EXPECT_EQ(f.field->text(), "hi") << "typing replaces the selection";
  f.key("home");
  f.key("delete");
  EXPECT_EQ(f.field->text(), "i");
}

TEST(DemoInput, BoundActionsFireInTheFieldsContext) {
  Fixture f;
  f.w.focus(f.field->focus_handle());
  f.frame();
  f.type("ok");
  EXPECT_TRUE(f.key("enter"));
  f.key("escape");
  EXPECT_EQ(f.field->text(), "");
  EXPECT_EQ(f.log, (std::vector<std::string>{"submit ok"}));
  // Outside the field "enter" is not bound; "secondary-enter" is, everywhere.
  f.w.focus(f.button);
  f.frame();
  f.log.clear();
  f.key("ctrl-enter");
  // No text follows "submit" because escape has emptied the field.
  EXPECT_EQ(f.log, (std::vector<std::string>{"submit "}));
}

TEST(DemoInput, ButtonTakesPointerAndKeyboardClicks) {
  Fixture f;
  f.click(Point{30, 60});
  EXPECT_EQ(f.w.cursor(), CursorStyle::PointingHand);
  EXPECT_TRUE(f.w.is_focused(f.button));
  f.key("space");
  f.key("enter");
  // One entry each for the pointer, space and enter. Enter reaches the button as a click because
  // its submit binding holds only in the field's context.
  EXPECT_EQ(f.log, (std::vector<std::string>{"pressed", "pressed", "pressed"}));
}

TEST(DemoInput, CompositionThroughQtReplacesTheSelection) {
  Fixture f;
  f.w.focus(f.field->focus_handle());
  f.frame();
  f.type("añob");
  f.key("left");
  f.key("shift-left");
  f.key("shift-left");  // "ño" selected
  // The ñ fills bytes 1 and 2 and the o byte 3, so the anchor stays at 4 while the caret moves
  // back to 1.
  ASSERT_EQ(f.field->anchor(), 4u);
  ASSERT_EQ(f.field->caret(), 1u);
  // Qt counts this position in UTF-16 units, so 2 is the place after both characters.
  QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, 2, 1, QVariant()}};
  QInputMethodEvent pre(QStringLiteral("日本"), attrs);
  ASSERT_TRUE(platform::deliver_ime_event(pre, f.w.input_handler()));
  EXPECT_EQ(f.field->text(), "a日本b");
  // Each character takes three bytes in UTF-8, so the marked range runs from 1 to 1 + 6 = 7.
  EXPECT_EQ(f.field->marked(), (std::pair<size_t, size_t>{1, 7}));
  QInputMethodQueryEvent q(Qt::ImSurroundingText | Qt::ImCursorPosition);
  platform::deliver_ime_event(q, f.w.input_handler());
  // The text reported to Qt leaves out the characters still being composed, so the cursor stands
  // at 1, between a and b.
  EXPECT_EQ(q.value(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
  EXPECT_EQ(q.value(Qt::ImCursorPosition).toInt(), 1);
  EXPECT_FALSE(f.key("backspace")) << "keys during a composition are the input method's";
  QInputMethodEvent done;
  done.setCommitString(QStringLiteral("日本語"));
  platform::deliver_ime_event(done, f.w.input_handler());
  EXPECT_EQ(f.field->text(), "a日本語b");
  EXPECT_FALSE(f.field->marked());
  // Three characters of three bytes follow the a: 1 + 9 = 10.
  EXPECT_EQ(f.field->caret(), 10u);
}

}  // namespace
}  // namespace orv_gui
