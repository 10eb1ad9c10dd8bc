// Permission cases: root reads every file, so when the tests run as root (as CI does) these run
// in a child that has dropped to the unprivileged "nobody" user.
#include "test_support.hpp"

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <nlohmann/json.hpp>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

// Used as both user id and group id when the child gives up root.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process, as nobody when we are root; returns what it wrote.
std::string as_unprivileged(const std::function<std::string()>& body) {
  // The body's text comes back over this pipe: the child is a separate process, so a failed
  // expectation inside it would not reach the parent's test.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Groups go first, then the group id, then the user id, because a process that has already
    // left root may no longer change its groups. Setting the real, effective and saved ids
    // together leaves no way back.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(3);
    }
    // Leaving through _exit afterwards skips destructors, so the child's copy of the fixture does
    // not delete the folder the parent still uses.
    std::string text = body();
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // Reading to end of file comes before waitpid, so a child with more text than the pipe holds is
  // not left blocked. The end shows up only because the parent closed its own write end first.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that exits with 3 fails here; EXPECT is used because ASSERT cannot return from a
  // function with a result.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop its rights";
  return text;
}

std::string outcome(const orv::Result<>& r) { return r ? "ok" : std::string(orv::error_kind_name(r.error().kind())) + ": " + r.error().text(); }

class Unprivileged : public ::testing::Test {
 protected:
  // The child must be able to pass through the temporary folder as nobody, or each case would fail
  // here and not at the path it means to test.
  void SetUp() override { fs::permissions(dir.path(), fs::perms::all); }
  TempDir dir;
};

TEST_F(Unprivileged, AnUnreadableSettingsFileIsRefusedAndKeepsItsValues) {
  fs::path folder = dir / "suite";
  fs::create_directories(folder);
  // The folder stays open, so the refusal can come only from the file itself.
  fs::permissions(folder, fs::perms::all);
  fs::path file = folder / "settings.json";
  const std::string stored = "{\n  \"author\": \"Other App\",\n  \"version\": 1\n}";
  write_text(file, stored);
  fs::permissions(file, fs::perms::none);
  std::string seen = as_unprivileged([&] {
    auto loaded = load_settings_file(file);
    std::string text = loaded ? "loaded" : std::string(orv::error_kind_name(loaded.error().kind())) + ": " + loaded.error().text();
    return text + "\n" + outcome(save_settings_section(file, "appearance", "dark"));
  });
  // Loading and saving must give the same error: a save that cannot read the old settings must not
  // replace them.
  std::string denied = "permission denied: " + file.string() + ": permission denied";
  EXPECT_EQ(seen, denied + "\n" + denied);
  // A tester who is not root needs the read bit back before the content can be compared.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(read_text(file), stored);
  for (auto& e : fs::directory_iterator(folder)) EXPECT_FALSE(e.path().filename().string().starts_with(".tmp"));
}

TEST_F(Unprivileged, AFolderThatCannotBeListedFailsTheWholeMeasure) {
  fs::path app = dir / "app";
  write_text(app / "orv.log", "12345");
  write_text(app / "recovery/closed/1", "x");
  fs::permissions(app, fs::perms::all);
  fs::permissions(app / "recovery", fs::perms::all);
  // The log and the upper folders stay readable; one closed folder two levels down must turn the
  // whole result into an error, not a smaller sum.
  fs::permissions(app / "recovery/closed", fs::perms::none);
  std::string seen = as_unprivileged([&] {
    auto sizes = storage_item_size(app, {StorageItem::Log, StorageItem::Recovery});
    if (sizes) return std::string("measured");
    return std::string(orv::error_kind_name(sizes.error().kind())) + ": " + sizes.error().text();
  });
  EXPECT_EQ(seen, "permission denied: " + (app / "recovery/closed").string() + ": permission denied");
}

TEST_F(Unprivileged, AFolderThatCannotBeWrittenFailsTheSave) {
  fs::path folder = dir / "locked";
  fs::create_directories(folder);
  // Read and enter for everybody, write for nobody, the owner included, so the case also holds
  // when the tests do not start as root.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string seen = as_unprivileged([&] { return outcome(save_settings_section(folder / "settings.json", "k", 1)); });
  // The lock file is the first thing the save cannot create, so the error names it and not
  // settings.json.
  EXPECT_EQ(seen, "permission denied: " + (folder / ".settings.lock").string() + ": permission denied");
  EXPECT_FALSE(fs::exists(folder / "settings.json"));
}

}  // namespace
