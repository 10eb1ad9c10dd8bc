// Saves generation after generation of a large file, for tests that kill it part way.
// Usage: orv-files-save-child TARGET BASE_SIZE FIRST_GENERATION COUNT [KILL_AT_STEP]
// With KILL_AT_STEP the child sends itself SIGKILL at that step of its atomic writes.
#include "save_pattern.hpp"

#include <orv_files/save.hpp>
#include <orv_files/testing.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s TARGET BASE_SIZE FIRST COUNT [KILL_AT_STEP]\n", argv[0]);
    return 2;
  }
  const char* target = argv[1];
  std::size_t base = std::strtoull(argv[2], nullptr, 10);
  std::uint64_t first = std::strtoull(argv[3], nullptr, 10);
  std::uint64_t count = std::strtoull(argv[4], nullptr, 10);
  if (argc > 5) {
    static long kill_at = std::strtol(argv[5], nullptr, 10);
    static long step = 0;
    orv_files::testing::set_fault_hook([](orv_files::testing::Step) {
      if (++step == kill_at) ::kill(::getpid(), SIGKILL);
      return 0;
    });
  }
  for (std::uint64_t g = first; g < first + count; ++g) {
    std::string bytes = save_pattern::content(g, base);
    auto r = orv_files::save::write_file_atomically(
        target, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, g);
    if (!r) {
      std::fprintf(stderr, "save failed: %s\n", r.error().text().c_str());
      return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(g));
    std::fflush(stdout);
  }
  return 0;
}
