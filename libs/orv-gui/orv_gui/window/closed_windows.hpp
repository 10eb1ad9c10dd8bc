// The observers of closed windows: told the id of each window that has closed.
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/subscription.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <functional>

namespace orv_gui {

// f(id, cx) each time a window has closed, once its view and subscriptions are gone (after the
// update that closed it), in the order the observers were registered.
Subscription observe_closed_windows(App& cx, std::function<void(WindowId, App&)> f);

}  // namespace orv_gui
