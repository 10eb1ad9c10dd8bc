// A native window on the offscreen platform: Qt's key and input-method events sent to the Qt
// window reach the focused field through the window's input, and a bound key reaches the
// application's handler with what was typed; readers see the field in the window's tree; the
// pointer over the field shows its I-beam, and the arrow again once it leaves the window.
#include <orv_gui/application.hpp>
#include <orv_gui/demo_input.hpp>
#include <orv_gui/dispatch.hpp>
#include <orv_gui/elements.hpp>
#include <orv_gui/platform/a11y_qt.hpp>
#include <orv_gui/window.hpp>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

struct FieldView {
  std::shared_ptr<DemoField> field;
  AnyElement render(Window& w, Context<FieldView>&) {
    return div().id("root").child(demo_field("field", *field, w.input().is_focused(field->focus_handle())));
  }
};

TEST(WindowQtInput, QtKeysAndTheInputMethodReachTheFocusedField) {
  auto field = std::make_shared<DemoField>("Name");
  std::vector<std::string> submitted;
  bool ime_enabled = false;
  std::string window_name, field_value;
  std::vector<Qt::CursorShape> cursors;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    register_demo_input(cx);
    on_app_action<DemoSubmit>(cx, [&](const DemoSubmit&, App&) { submitted.push_back(field->text()); });
    WindowOptions o;
    o.size = Size{300, 120};
    o.title = "input test";
    auto opened = open_window(cx, o, [&](Window& w, App& c) -> std::optional<AnyView> {
      w.set_dispatch_builder([field](DispatchTree& d, WindowInput& input, const Frame& f, App&) {
        const ElementRecord* r = f.find("field");
        if (!r) return;
        d.push("field-input");
        dispatch_demo_field(d, input, field, r->bounds);
        d.pop();
      });
      w.input().focus(field->focus_handle());
      return AnyView(c.new_entity<FieldView>([&](Context<FieldView>&) { return FieldView{field}; }));
    });
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    Window* w = find_open_window(cx, opened->window_id());
    ASSERT_NE(w, nullptr);
    w->on_first_frame([&](Window& win, App& c) {
      QWindow* q = nullptr;
      for (QWindow* t : QGuiApplication::topLevelWindows())
        if (t->title() == "input test") q = t;
      if (!q) {
        ADD_FAILURE() << "no Qt window";
        c.quit();
        return;
      }
      QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
      QCoreApplication::sendEvent(q, &a);
      QInputMethodEvent commit;
      commit.setCommitString(QString::fromUtf8("é"));
      QCoreApplication::sendEvent(q, &commit);
      // The next frame has registered the field again; the input method sees input is on.
      win.draw();
      QInputMethodQueryEvent query(Qt::ImEnabled);
      QCoreApplication::sendEvent(q, &query);
      ime_enabled = query.value(Qt::ImEnabled).toBool();
      if (platform::A11yBridge* b = platform::A11yBridge::of(q)) {
        window_name = b->tree().nodes.at(0).info.name;
        for (const A11yNode& n : b->tree().nodes)
          if (n.info.role == A11yRole::TextField && n.focused) field_value = n.info.value.value_or("");
      }
      if (const ElementRecord* r = win.last_frame().find("field")) {
        QPointF inside(r->bounds.origin.x + 4, r->bounds.origin.y + 4);
        QMouseEvent move(QEvent::MouseMove, inside, q->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(q, &move);
        cursors.push_back(q->cursor().shape());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(q, &leave);
        cursors.push_back(q->cursor().shape());
      }
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
      QCoreApplication::sendEvent(q, &enter);
      c.quit();
    });
  });
  EXPECT_EQ(field->text(), "aé");
  EXPECT_TRUE(ime_enabled);
  EXPECT_EQ(window_name, "input test");
  EXPECT_EQ(cursors, (std::vector<Qt::CursorShape>{Qt::IBeamCursor, Qt::ArrowCursor}));
  EXPECT_EQ(field_value, "aé");
  EXPECT_EQ(submitted, std::vector<std::string>{"aé"});
}

}  // namespace
}  // namespace orv_gui
