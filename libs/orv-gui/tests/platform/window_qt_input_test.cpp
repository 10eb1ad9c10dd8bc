// A native window on the offscreen platform: Qt's key and input-method events sent to the Qt
// window reach the focused field through the window's input, and a bound key reaches the
// application's handler with what was typed; readers see the field in the window's tree; the
// pointer over the field shows its I-beam, and the arrow again once it leaves the window. Files
// dragged in from another program reach the element under the drop, and the desktop's close
// request goes through the window's should-close hook.
#include <orv_gui/runtime/application.hpp>
#include "../support/demo_input.hpp"
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/platform/a11y_qt.hpp>
#include <orv_gui/window/window.hpp>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

// Sends Qt events straight to native windows and checks what reaches the toolkit: text, actions,
// drops, close requests and activation. The tests open a window inside Application::run, act once
// the first frame is shown, keep their findings in locals declared outside run, and assert on them
// after it returns. sendEvent delivers before it returns, so an effect can be read on the next
// line; only the activation test has to wait on timers. The branches for a missing Qt window also
// quit, so that a failure ends the run.
struct FieldView {
  std::shared_ptr<DemoField> field;
  AnyElement render(Window& w, Context<FieldView>&) {
    return div().id("root").child(demo_field("field", *field, w.input().is_focused(field->focus_handle())));
  }
};

// The order of events matters: the key and the commit build the text, a redraw follows, and Return
// comes last so that the submitted text is the finished one.
TEST(WindowQtInput, QtKeysAndTheInputMethodReachTheFocusedField) {
  auto field = std::make_shared<DemoField>("Name");
  std::vector<std::string> submitted;
  bool ime_enabled = false;
  std::string window_name, field_value;
  std::vector<Qt::CursorShape> cursors;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    register_demo_input(cx);
    // Copies the text at the moment the action fires, so the list shows what the field held then
    // and not what it holds at the end.
    on_app_action<DemoSubmit>(cx, [&](const DemoSubmit&, App&) { submitted.push_back(field->text()); });
    WindowOptions o;
    o.size = Size{300, 120};
    o.title = "input test";
    auto opened = open_window(cx, o, [&](Window& w, App& c) -> std::optional<AnyView> {
      // The field's handlers take their area from the bounds recorded in the frame under the
      // field's id. A frame without that record registers nothing.
      w.set_dispatch_builder([field](DispatchTree& d, WindowInput& input, const Frame& f, App&) {
        const ElementRecord* r = f.find("field");
        if (!r) return;
        d.push("field-input");
        dispatch_demo_field(d, input, field, r->bounds);
        d.pop();
      });
      // Focus is set before the view is created, so its first render already draws the field as
      // focused.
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
      // Committed text arrives without a key press, so this takes another way into the field than
      // the "a" above.
      QInputMethodEvent commit;
      commit.setCommitString(QString::fromUtf8("é"));
      QCoreApplication::sendEvent(q, &commit);
      // The next frame has registered the field again; the input method sees input is on.
      win.draw();
      // The answer is written into the query event itself and read back from it after the send.
      QInputMethodQueryEvent query(Qt::ImEnabled);
      QCoreApplication::sendEvent(q, &query);
      ime_enabled = query.value(Qt::ImEnabled).toBool();
      // Without a bridge both strings stay empty and the comparisons at the end fail, so a missing
      // tree cannot pass unnoticed.
      if (platform::A11yBridge* b = platform::A11yBridge::of(q)) {
        window_name = b->tree().nodes.at(0).info.name;
        for (const A11yNode& n : b->tree().nodes)
          if (n.info.role == A11yRole::TextField && n.focused) field_value = n.info.value.value_or("");
      }
      // If the field has no record the cursor list stays empty, which also fails the final
      // comparison. The point lies 4 px in from the field's top left corner.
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

// Takes the first visible window with exactly this title, so windows open at the same time need
// different titles. Returns null when there is none.
QWindow* qt_window(const std::string& title) {
  for (QWindow* t : QGuiApplication::topLevelWindows())
    if (t->title().toStdString() == title && t->isVisible()) return t;
  return nullptr;
}

// One native window whose whole area takes file drops; `body` runs after its first frame.
void with_drop_window(const std::string& title, std::vector<FileDropEvent>& drops,
                      std::function<void(Window&, QWindow&, App&)> body) {
  Application application(desktop_platform());
  application.run([&](App& cx) {
    WindowOptions o;
    o.size = Size{300, 200};
    o.title = title;
    auto opened = open_window(cx, o, [&](Window& w, App&) -> std::optional<AnyView> {
      w.set_dispatch_builder([&drops](DispatchTree& d, WindowInput&, const Frame& f, App&) {
        d.push("drop-target");
        // Covers the viewport from its origin, so in the 300 by 200 window the drops at (10, 10)
        // and (40, 50) both fall inside.
        d.set_hitbox(InputHitbox{Bounds{Point{0, 0}, f.viewport}});
        d.on_file_drop([&drops](const FileDropEvent& e, EventContext&) { drops.push_back(e); });
        d.pop();
      });
      return std::nullopt;
    });
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    Window* w = find_open_window(cx, opened->window_id());
    ASSERT_NE(w, nullptr);
    // The window was opened without a root view, so this empty source supplies its frames.
    w->set_frame_source([](Window&, App&, Frame&) {});
    // The title is copied into the callback, while `body` is used by reference, which holds
    // because this function is still inside run.
    w->on_first_frame([&, title](Window& win, App& c) {
      QWindow* q = qt_window(title);
      if (!q) {
        ADD_FAILURE() << "no Qt window";
      } else {
        body(win, *q, c);
      }
      // Reached with or without a Qt window, so the body need not quit by itself.
      c.quit();
    });
  });
}

TEST(WindowQtInput, DraggedFileUrlsBecomePathsInDropOrderAndOtherDragsAreRefused) {
  std::vector<FileDropEvent> drops;
  // Each flag starts as the opposite of what is expected, so a step that never ran shows up as a
  // failure.
  struct Seen {
    bool web_only_accepted = true, files_accepted = false, web_drop_accepted = true;
  } seen;
  with_drop_window("drop test", drops, [&](Window&, QWindow& q, App&) {
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.md")});
    QDragEnterEvent enter_web(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&q, &enter_web);
    seen.web_only_accepted = enter_web.isAccepted();
    // Sent although the enter event was refused, so that the drop has to be turned down on its own
    // account.
    QDropEvent drop_web(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&q, &drop_web);
    seen.web_drop_accepted = drop_web.isAccepted();

    QMimeData files;
    // A web address sits between two files: it must be left out without losing the files or their
    // order, giving "/tmp/notes/b c.md" and then "/tmp/a.png". The space in the first name must
    // come through as a space.
    files.setUrls({QUrl::fromLocalFile("/tmp/notes/b c.md"), QUrl("http://example.org/x.png"),
                   QUrl::fromLocalFile("/tmp/a.png")});
    QDragEnterEvent enter(QPoint(40, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&q, &enter);
    seen.files_accepted = enter.isAccepted();
    QDropEvent drop(QPointF(40, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&q, &drop);
  });
  EXPECT_FALSE(seen.web_only_accepted);
  EXPECT_FALSE(seen.web_drop_accepted);
  EXPECT_TRUE(seen.files_accepted);
  ASSERT_EQ(drops.size(), 1u) << "a drop without files reaches nobody";
  EXPECT_EQ(drops[0].paths, (std::vector<std::string>{"/tmp/notes/b c.md", "/tmp/a.png"}));
  // The position is the event's own, in window coordinates.
  EXPECT_EQ(drops[0].position, (Point{40, 50}));
}

TEST(WindowQtInput, TheDesktopsCloseGoesThroughTheShouldCloseHook) {
  std::vector<FileDropEvent> unused;
  // As above, the flags start opposite to the expected values.
  struct Seen {
    int asked = 0;
    bool open_after_refusal = false, visible_after_refusal = false, open_after_yes = true;
  } seen;
  with_drop_window("close test", unused, [&](Window& w, QWindow& q, App& cx) {
    // The hook holds this by reference, so setting it to true below changes the answer to the
    // second close.
    bool allow = false;
    // Copied first because the window is gone after the accepted close; from then on only a lookup
    // by id can tell.
    WindowId id = w.id();
    w.set_should_close([&](Window&, App&) {
      ++seen.asked;
      return allow;
    });
    QCloseEvent refused;
    QCoreApplication::sendEvent(&q, &refused);
    seen.open_after_refusal = find_open_window(cx, id) != nullptr;
    seen.visible_after_refusal = q.isVisible();
    allow = true;
    QCloseEvent allowed;
    QCoreApplication::sendEvent(&q, &allowed);
    seen.open_after_yes = find_open_window(cx, id) != nullptr;
  });
  // One question for each close event, the refused one and the allowed one.
  EXPECT_EQ(seen.asked, 2);
  EXPECT_TRUE(seen.open_after_refusal);
  EXPECT_TRUE(seen.visible_after_refusal);
  EXPECT_FALSE(seen.open_after_yes);
}

// Presses through Qt: one while another window holds the activation is flagged; once the desktop
// has activated the window, a press is not.
TEST(WindowQtInput, APressOnAnInactiveWindowIsTheActivatingOne) {
  std::vector<bool> flags;
  bool inactive_at_press = false, active_later = false;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    WindowOptions o;
    o.size = Size{200, 100};
    o.title = "activation test";
    auto opened = open_window(cx, o, [&](Window& w, App&) -> std::optional<AnyView> {
      w.set_dispatch_builder([&flags](DispatchTree& d, WindowInput&, const Frame& f, App&) {
        d.push("body");
        d.set_hitbox(InputHitbox{Bounds{Point{0, 0}, f.viewport}});
        d.on_mouse_down([&flags](const MouseDownEvent& e, EventContext& ecx) {
          // The handler is called in more than one phase; recording in one of them gives a single
          // flag per press.
          if (ecx.phase == Phase::Bubble) flags.push_back(e.first_activating);
        });
        d.pop();
      });
      w.set_frame_source([](Window&, App&, Frame&) {});
      return std::nullopt;
    });
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    Window* w = find_open_window(cx, opened->window_id());
    ASSERT_NE(w, nullptr);
    // Press and release go together, so the second press does not start with the button still
    // down.
    auto press = [](QWindow& q) {
      QPointF at(20, 20);
      QMouseEvent down(QEvent::MouseButtonPress, at, q.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&q, &down);
      QMouseEvent up(QEvent::MouseButtonRelease, at, q.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&q, &up);
    };
    w->on_first_frame([&, press](Window& win, App&) {
      QWindow* q = qt_window("activation test");
      if (!q) {
        ADD_FAILURE() << "no Qt window";
        cx.quit();
        return;
      }
      // Another program's window takes the activation.
      auto* other = new QWindow();
      // Allocated on the heap because it must outlive this callback; the inner timer deletes it.
      other->resize(50, 50);
      other->show();
      other->requestActivate();
      // Activation changes arrive through the event loop, hence the wait. The pointers and `press`
      // are copied since this callback has returned by the time the timer fires, and with `q` as
      // context the timer is dropped if that window is destroyed.
      QTimer::singleShot(50, q, [&, q, other, press] {
        inactive_at_press = !win.is_active();
        press(*q);
        q->requestActivate();
        QTimer::singleShot(50, q, [&, q, other, press] {
          active_later = win.is_active();
          press(*q);
          delete other;
          cx.quit();
        });
      });
    });
  });
  // These two confirm the window really was inactive and then active, without which the flags
  // below would prove nothing.
  EXPECT_TRUE(inactive_at_press);
  EXPECT_TRUE(active_later);
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace orv_gui
