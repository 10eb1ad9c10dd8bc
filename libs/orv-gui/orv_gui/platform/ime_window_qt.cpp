// A window's input-method events: the one road Qt's events take into the window's focused handler,
// and the window's test hook that builds real Qt events and sends them down it.
// The layer's headers before Qt's: Qt's `emit` keyword would eat App::emit.
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv_gui/platform/ime_qt.hpp>
#include <orv_gui/platform/paint_qpainter.hpp>

#include <QCoreApplication>
#include <QInputMethodQueryEvent>
#include <QRectF>
#include <QWindow>

namespace orv_gui {

namespace platform {

bool window_ime_event(Window& w, QEvent& e) {
  if (!deliver_ime_event(e, w.input().input_handler())) return false;
  // A composition step or commit changed the handler's text: the next frame shows it.
  if (e.type() == QEvent::InputMethod) w.refresh();
  return true;
}

}  // namespace platform

namespace {

// A native window takes the event as Qt delivers the desktop's; a test window has no Qt window
// and takes it where the native one hands it on.
void send_to(Window& w, QEvent& e) {
  if (auto* native = dynamic_cast<QWindow*>(w.surface())) {
    QCoreApplication::sendEvent(native, &e);
    return;
  }
  platform::window_ime_event(w, e);
}

}  // namespace

orv::Result<void> Window::send_platform_ime(const ImeEvent& e) {
  qt::ensure_gui_application();
  if (is_dirty()) draw();
  if (!input().input_handler()) return orv::fail(orv::ErrorKind::NotFound, "no focused text input");
  std::unique_ptr<QInputMethodEvent> event = platform::ime_event_to_qt(e);
  send_to(*this, *event);
  return {};
}

ImeQuery Window::query_platform_ime() {
  qt::ensure_gui_application();
  if (is_dirty()) draw();
  QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                           Qt::ImCursorRectangle | Qt::ImHints);
  send_to(*this, q);
  ImeQuery out;
  out.enabled = q.value(Qt::ImEnabled).toBool();
  if (!out.enabled) return out;
  out.surrounding_text = q.value(Qt::ImSurroundingText).toString().toStdString();
  out.cursor = static_cast<uint32_t>(q.value(Qt::ImCursorPosition).toInt());
  out.anchor = static_cast<uint32_t>(q.value(Qt::ImAnchorPosition).toInt());
  if (QVariant r = q.value(Qt::ImCursorRectangle); r.isValid()) {
    QRectF b = r.toRectF();
    out.cursor_rectangle = Bounds{{static_cast<float>(b.x()), static_cast<float>(b.y())},
                                  {static_cast<float>(b.width()), static_cast<float>(b.height())}};
  }
  auto hints = Qt::InputMethodHints(q.value(Qt::ImHints).toInt());
  out.hidden_text = hints.testFlag(Qt::ImhHiddenText) && hints.testFlag(Qt::ImhSensitiveData) &&
                    hints.testFlag(Qt::ImhNoPredictiveText);
  return out;
}

}  // namespace orv_gui
