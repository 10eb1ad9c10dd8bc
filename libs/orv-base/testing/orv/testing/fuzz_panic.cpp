// Linked into every fuzz target: a stop ends the process through abort, so that the fuzzer sees a
// crash and keeps the input that caused it (a stop's own exit status would end the run unsaved).
#include <orv/stop.hpp>

#include <cstdlib>

namespace {

[[maybe_unused]] const bool kPanicAborts = [] {
  orv::PanicHook previous = orv::take_panic_hook();
  orv::set_panic_hook([previous](const orv::PanicInfo& info) {
    if (previous) previous(info);
    if (info.signal == 0) std::abort();
  });
  return true;
}();

}  // namespace
