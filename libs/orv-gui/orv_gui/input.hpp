// Input: actions, keystrokes, key contexts, the key map, focus, dispatch, input events, the input
// method, the clipboard and the synthetic input of test mode.
#pragma once

#include <orv_gui/input/action.hpp>
#include <orv_gui/input/keystroke.hpp>
#include <orv_gui/input/key_context.hpp>
#include <orv_gui/input/keymap.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/input/input_events.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/input/synthetic_input.hpp>
