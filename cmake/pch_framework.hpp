// What every file of the framework's libraries (orv-gui, the kit, orv-ui, the editor's core)
// reads: the base header's, and the framework's runtime and element headers, which hold most of
// their parse.
#pragma once

#include "pch_base.hpp"

#include <any>
#include <cmath>
#include <coroutine>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <typeindex>
#include <unordered_set>

#include <orv/stop.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime.hpp>
