// Windows: the frame pipeline, window handles and window-manager operations, frames, the script
// probe and the desktop services.
#pragma once

#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_handle.hpp>
#include <orv_gui/window/window_ops.hpp>
#include <orv_gui/window/window_script.hpp>
#include <orv_gui/window/frame.hpp>
#include <orv_gui/window/script.hpp>
#include <orv_gui/window/portal.hpp>
