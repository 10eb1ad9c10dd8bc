// The runtime: the clock, the scheduler, tasks, channels, entities, the app and its globals,
// subscriptions, the platform loop interface, the application and the windowless test context.
#pragma once

#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/runtime/scheduler.hpp>
#include <orv_gui/runtime/task.hpp>
#include <orv_gui/runtime/channel.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/runtime/subscription.hpp>
#include <orv_gui/runtime/platform.hpp>
#include <orv_gui/runtime/test_app.hpp>
