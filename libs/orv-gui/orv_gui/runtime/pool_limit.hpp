// A cap on the background pool's threads for a stretch where the foreground thread should share
// the cores with as little as it can, as a start does up to its first frame: each thread the pool
// starts then costs the frame its start and its first pages.
#pragma once

#include <cstddef>
#include <optional>

namespace orv_gui {

class Scheduler;

// From now on the pools of the process start at most `threads` threads (one at least); jobs beyond
// them wait in the queue. Without a value the cap goes, and `s` starts the threads its queued
// jobs wait for at once.
void limit_pool_threads(Scheduler& s, std::optional<std::size_t> threads);

}  // namespace orv_gui
