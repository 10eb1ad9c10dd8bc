/*
 * Compares window ids, so closing any other window leaves the app running.
 */
#include <orv_office/close.hpp>

namespace orv_office {

void quit_on_window_close(orv_gui::WindowId closed, orv_gui::WindowId editor_window, orv_gui::App& cx) {
  if (closed == editor_window) cx.quit();
}

}  // namespace orv_office
