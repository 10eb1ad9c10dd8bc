// The installer helper's wait: a process number that names no live process ends it at once.
#include <orv_ui/updates/helper.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace orv_ui::updates {
namespace {

TEST(HelperWait, EndsAtOnceForAGoneProcessAndForNumbersThatNameNone) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A wait that did not end would hang the test program, which fails it.
  wait_for_process(static_cast<std::uint32_t>(child));
  for (std::uint32_t none : {0u, 2147483648u, 4294967295u}) wait_for_process(none);
  SUCCEED();
}

}  // namespace
}  // namespace orv_ui::updates
