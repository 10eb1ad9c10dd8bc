// What the runtime needs of a platform: a loop on the foreground thread that runs the scheduler's
// queue and timers and sleeps until there is work. The windowed platform adds windows, displays,
// the clipboard and the desktop services to this interface.
#pragma once

#include <orv_gui/runtime/scheduler.hpp>

#include <functional>
#include <memory>

namespace orv_gui {

class Platform {
 public:
  virtual ~Platform() = default;
  // Runs the loop on the calling thread until quit(); `on_start` runs once inside it.
  virtual void run(Scheduler& s, std::move_only_function<void()> on_start) = 0;
  // Ends the loop after the current turn; safe from the foreground thread.
  virtual void quit() = 0;
};

// A loop with no windows: the scheduler's queue and timers on the calling thread.
std::unique_ptr<Platform> headless_platform();

}  // namespace orv_gui
