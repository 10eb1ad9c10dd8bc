// Internal to the platform code: Qt's input events in the layer's terms.
#pragma once

#include <orv_gui/input/input_events.hpp>
#include <orv_gui/window/window_ops.hpp>

#include <QKeyEvent>
#include <QList>
#include <QUrl>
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
// The window edges an interactive resize from `e` moves.
Qt::Edges qt_edges(ResizeEdge e);
// The local paths of the file: URLs among `urls`, in their order; other schemes are left out.
std::vector<std::string> file_paths_from_urls(const QList<QUrl>& urls);

}  // namespace orv_gui::platform
