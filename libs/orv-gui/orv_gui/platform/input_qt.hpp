// Internal to the platform code: Qt's input events in the layer's terms.
#pragma once

#include <orv_gui/input_events.hpp>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace orv_gui::platform {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m);
// The key name in normal form; letters under a non-Latin layout are named by the Latin key in
// the same place (the X11 keysym). None for a lone modifier key.
std::optional<KeyEvent> key_event_from_qt(const QKeyEvent& e);
std::optional<MouseButton> button_from_qt(Qt::MouseButton b);
// Pixel deltas when the device reports them, else whole lines (120 units a line).
ScrollEvent scroll_event_from_qt(const QWheelEvent& e);

}  // namespace orv_gui::platform
