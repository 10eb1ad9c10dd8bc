/*
 * Asks an engine whether it ended, at a moment when no worker step is running.
 */
#include <orv_office/stopped.hpp>

namespace orv_office {

std::optional<std::string> engine_never_ends() { return std::nullopt; }

std::optional<std::string> wait_for_engine(const WorkerLock& lock, const EngineEnded& ended) {
  auto held = lock.hold();
  // An empty function counts as an engine that did not end.
  return ended ? ended() : std::nullopt;
}

}  // namespace orv_office
