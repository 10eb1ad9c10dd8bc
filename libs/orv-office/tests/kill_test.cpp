// A save killed with SIGKILL leaves the document's file whole: the old text or the new, never a
// mix or a cut. The saves run in a child program, this test program again with one hidden test.
#include "lifecycle_fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orv_office::testing {
namespace {

constexpr const char* kLoopFile = "ORV_OFFICE_SAVE_LOOP";
constexpr size_t kTextSize = 512 * 1024;

// Run only as the child: saves ever new texts of one letter until it is killed.
TEST_F(OfficeLifecycle, DISABLED_SavesUntilKilled) {
  const char* file = std::getenv(kLoopFile);
  ASSERT_NE(file, nullptr);
  TabId id = open_file(file);
  for (int i = 0; i < 5000; ++i) {
    type(id, std::string(kTextSize, static_cast<char>('a' + i % 26)));
    save(id);
  }
}

bool whole(const std::string& bytes) {
  if (bytes == "old") return true;
  return bytes.size() == kTextSize && bytes.find_first_not_of(bytes[0]) == std::string::npos && bytes[0] >= 'a' &&
         bytes[0] <= 'z';
}

TEST_F(OfficeLifecycle, AKillDuringASaveLeavesTheOldOrTheNewFileWhole) {
  stdfs::path path = put("killed.md", "old");
  std::string exe = stdfs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=OfficeLifecycle.DISABLED_SavesUntilKilled";
  std::string also = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv{exe.data(), filter.data(), also.data(), nullptr};
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with(kLoopFile)) env_text.emplace_back(*e);
  env_text.push_back(std::string(kLoopFile) + "=" + path.string());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child's own report would only clutter this one's.
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, exe.c_str(), &quiet, nullptr, argv.data(), envp.data()), 0);
    // Waits until a save is seen under way (its temporary file beside the document), a few
    // rounds in, then kills the child right there.
    int seen = 0;
    for (int polls = 0; polls < 200000 && seen < 3 + round; ++polls) {
      for (const auto& entry : stdfs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().starts_with(".tmp")) {
          ++seen;
          break;
        }
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) FAIL() << "the saving child ended by itself";
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::string bytes = slurp(path);
    EXPECT_TRUE(whole(bytes)) << bytes.size() << " bytes";
    stdfs::path child_dir = stdfs::temp_directory_path() / ("orv-office-life-" + std::to_string(child));
    ::umount2((child_dir / "small").c_str(), MNT_DETACH);
    stdfs::remove_all(child_dir);
    for (const auto& entry : stdfs::directory_iterator(path.parent_path()))
      if (entry.path().filename().string().starts_with(".tmp")) stdfs::remove(entry.path());
  }
  ::posix_spawn_file_actions_destroy(&quiet);
}

}  // namespace
}  // namespace orv_office::testing
