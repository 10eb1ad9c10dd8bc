// Takes the session lock, then keeps "typing" and writes a recovery point after every step,
// printing the step once its point is on disk, until it is killed.
// Usage: orv-files-typing-child STATE_FOLDER RECOVERY_FOLDER
#include "typing_pattern.hpp"

#include <orv_files/crash.hpp>
#include <orv_files/recovery.hpp>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STATE_FOLDER RECOVERY_FOLDER\n", argv[0]);
    return 2;
  }
  auto lock = orv_files::crash::take_session_lock(argv[1], ::getpid());
  if (!lock) {
    std::fprintf(stderr, "lock: %s\n", lock.error().text().c_str());
    return 1;
  }
  for (std::size_t step = 1;; ++step) {
    orv_files::recovery::RecoveryStore store;
    store.folder = argv[2];
    store.keep = 5;
    std::string text = typing_pattern::text_at(step);
    auto written = orv_files::recovery::write_recovery_point(
        store, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, std::nullopt,
        std::chrono::system_clock::now());
    if (!written) {
      std::fprintf(stderr, "point: %s\n", written.error().text().c_str());
      return 1;
    }
    std::printf("%zu\n", step);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
