// Stopping the program on a broken internal rule, and the chain of panic hooks that a stop, an
// escaped exception or a fatal signal runs before the program ends.
#pragma once

#include <functional>
#include <string_view>

namespace orv {

struct PanicInfo {
  std::string_view where;    // "file.cpp:12", or the signal's name ("SIGSEGV")
  std::string_view message;  // the stop sentence or the exception's text
  int signal = 0;            // non-zero inside a signal handler: async-signal-safe calls only

  // "where: message", into buf (truncated, always NUL-terminated); returns the length written.
  size_t describe(char* buf, size_t size) const;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Takes the hook in force (the default one prints the panic to standard error) and leaves the
// default in its place; a new hook installed in front of it calls it when done.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// Installs the std::terminate handler and the fatal signal handlers once per process.
void install_panic_handlers();

// Where a stop was called. std::source_location is out of reach under clang 14 with libstdc++ 12,
// while both compilers have these builtins.
struct SourcePlace {
  const char* file = __builtin_FILE();
  int line = __builtin_LINE();
};

// Stops the program: runs the panic hooks, then ends with status 101.
[[noreturn]] void stop(std::string_view message, SourcePlace where = {});

}  // namespace orv

// Stops the program when a rule that must hold does not.
#define ORV_ASSERT(cond, message) \
  do {                            \
    if (!(cond)) ::orv::stop(message); \
  } while (0)
