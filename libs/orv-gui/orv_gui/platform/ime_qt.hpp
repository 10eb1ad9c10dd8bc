// Internal to the platform code: Qt's input-method events in the adapter's terms, and back.
// Qt's positions are UTF-16 indices already, which is what the adapter takes.
#pragma once

#include <orv_gui/input/ime.hpp>

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

#include <memory>

namespace orv_gui {
class Window;
}

namespace orv_gui::platform {

// The preedit, its selected clause (a format with a background) or else its cursor, the commit
// text, and the replacement relative to the caret.
ImeEvent ime_event_from_qt(const QInputMethodEvent& e);
// The same event as the platform would send it, for the synthetic path.
std::unique_ptr<QInputMethodEvent> ime_event_to_qt(const ImeEvent& e);
// Fills in every value `e` asks for from the handler's answers.
void answer_ime_query(QInputMethodQueryEvent& e, const ImeQuery& q);

// The window's event handler passes every event through here: input-method events go to the
// focused handler (none: the query says input is off). False for any other event.
bool deliver_ime_event(QEvent& e, InputHandler* h);
// A window's one road for them, taken by its native surface and by Window::send_platform_ime: the
// focused handler answers, and a composition step or commit owes a frame.
bool window_ime_event(Window& w, QEvent& e);

// The owner dropped its composition: the platform's input method starts afresh.
void reset_platform_input_method();

}  // namespace orv_gui::platform
