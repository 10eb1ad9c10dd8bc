/*
 * Checks where the apps keep their data, how their stores are cleared and measured, which recovery
 * limits are accepted, and how a git program is found beside an app. The storage tests point
 * XDG_DATA_HOME at a temporary folder, so the library's own path lookup leads every call into it.
 * Clearing takes two routes: recovery is marked now and removed when storage is next opened, while
 * the log is emptied at once. The tests compare the files on disk with the collected log lines,
 * whose number grows through a test, so the order of calls matters.
 */
#include "test_support.hpp"

#include <orv_platform/git.hpp>
#include <orv_platform/storage.hpp>

#include <orv/log.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

// The size of the link itself, since lstat does not follow it. A path that cannot be examined
// gives 0.
std::uint64_t link_size_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Captures log lines through a callback that points into this object, so the logger is reset in
// TearDown, before the members are destroyed.
class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
  }
  void TearDown() override { orv::reset_logger_for_tests(); }
  fs::path app() const { return dir / "OrvOffice/orv-zivu"; }

  // This must stay declared before env, whose initializer reads its path; members are initialized
  // in the order of declaration.
  TempDir dir;
  ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}};
  std::vector<std::string> lines;
};

TEST(Folders, DataHomeHomeAndPasswordDatabase) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string suite;
  };
  // Only an absolute XDG_DATA_HOME counts. A relative, empty or unset one falls back to
  // .local/share under HOME.
  for (const Case& c : std::vector<Case>{{"/data", "/home/u", "/data/OrvOffice"},
                                         {"relative/data", "/home/u", "/home/u/.local/share/OrvOffice"},
                                         {"", "/home/u", "/home/u/.local/share/OrvOffice"},
                                         {std::nullopt, "/home/u", "/home/u/.local/share/OrvOffice"}}) {
    ScopedEnv env{{"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}};
    EXPECT_EQ(suite_folder()->string(), c.suite);
    EXPECT_EQ(app_folder(AppId::OrvZivu)->string(), c.suite + "/orv-zivu");
    EXPECT_EQ(app_settings_path(AppId::OrvTree)->string(), c.suite + "/orv-tree/settings.json");
  }
  ScopedEnv no_home{{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}};
  auto from_passwd = suite_folder();  // the password database's home of this user
  ASSERT_TRUE(from_passwd);
  // The home folder depends on the user running the test, so only the end of the path is fixed.
  EXPECT_TRUE(from_passwd->string().ends_with("/.local/share/OrvOffice"));
  EXPECT_EQ(app_display_name(AppId::OrvPdf), "OrvPDF");
  EXPECT_EQ(app_folder_name(AppId::OrvAgent), "orv-agent");
}

// Asking for a recovery clear only leaves the marker .clear-recovery; opening storage acts on it
// and removes it. An open without a marker touches nothing and logs nothing.
TEST_F(Storage, OpenStorageClearsRecoveryOnlyWhenAsked) {
  write_text(app() / "recovery/doc/1.md", "text");
  ASSERT_TRUE(open_storage(AppId::OrvZivu));
  EXPECT_TRUE(fs::exists(app() / "recovery/doc/1.md"));
  EXPECT_TRUE(lines.empty());

  // The value behind the result tests true while a clear is pending: false here, true once the
  // marker has been left.
  EXPECT_FALSE(*storage_paths(AppId::OrvZivu, StoreKind::Recovery));
  ASSERT_TRUE(clear_storage_at_next_start(AppId::OrvZivu, StoreKind::Recovery));
  EXPECT_TRUE(*storage_paths(AppId::OrvZivu, StoreKind::Recovery));
  EXPECT_TRUE(fs::exists(app() / "recovery/doc/1.md"));  // not before the next start
  ASSERT_TRUE(open_storage(AppId::OrvZivu));
  EXPECT_FALSE(fs::exists(app() / "recovery"));
  EXPECT_FALSE(fs::exists(app() / ".clear-recovery"));
  // One line comes from asking and one from clearing. The second pass below adds another two,
  // which makes four.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("] storage: Recovery clears at the next start\n"));
  EXPECT_TRUE(lines[1].ends_with("INFO  orv_platform::storage] storage: Recovery cleared as asked\n"));

  // A marker without a recovery folder is still taken away, with its line.
  ASSERT_TRUE(clear_storage_at_next_start(AppId::OrvZivu, StoreKind::Recovery));
  ASSERT_TRUE(open_storage(AppId::OrvZivu));
  EXPECT_FALSE(fs::exists(app() / ".clear-recovery"));
  EXPECT_EQ(lines.size(), 4u);

  // Only another writer leaves the log's marker; it is reported all the same.
  EXPECT_FALSE(*storage_paths(AppId::OrvZivu, StoreKind::Log));
  write_text(app() / ".clear-orv.log", "");
  EXPECT_TRUE(*storage_paths(AppId::OrvZivu, StoreKind::Log));
}

// Unlike recovery, the log is cleared during the call. A missing log gives NotFound and is not
// created, and an existing one is kept as a file of 0 bytes.
TEST_F(Storage, ClearingTheLogEmptiesAnExistingFileOnly) {
  auto missing = clear_storage_at_next_start(AppId::OrvZivu, StoreKind::Log);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_FALSE(fs::exists(app() / "orv.log"));
  EXPECT_TRUE(lines.empty());
  write_text(app() / "orv.log", "old lines\n");
  ASSERT_TRUE(clear_storage_at_next_start(AppId::OrvZivu, StoreKind::Log));
  EXPECT_EQ(fs::file_size(app() / "orv.log"), 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] storage: Log cleared\n"));
}

TEST_F(Storage, SizesCountFilesAtEveryDepthAndLinksAsThemselves) {
  auto fresh = storage_page_info(AppId::OrvZivu);  // the folder does not even exist
  ASSERT_TRUE(fresh);
  // The page lists both stores, log first, with size 0 even when nothing exists yet; the indexes
  // used below rely on that order.
  ASSERT_EQ(fresh->size(), 2u);
  EXPECT_EQ((*fresh)[0], std::pair(StoreKind::Log, std::uint64_t{0}));
  EXPECT_EQ((*fresh)[1], std::pair(StoreKind::Recovery, std::uint64_t{0}));

  write_text(dir / "big", std::string(100000, 'x'));
  fs::create_directories(app());
  // The target holds 100000 bytes, so a size that followed the link would stand out at once.
  fs::create_symlink(dir / "big", app() / "orv.log");
  write_text(app() / "recovery/a/1", std::string(10, 'a'));
  write_text(app() / "recovery/a/b/2", std::string(20, 'b'));
  fs::create_directories(app() / "recovery/empty");
  fs::create_directory_symlink(dir.path(), app() / "recovery/loop");  // never walked into
  auto info = storage_page_info(AppId::OrvZivu);
  ASSERT_TRUE(info);
  // The size of a symbolic link is the length of the path it holds, so the log counts as that many
  // bytes.
  std::uint64_t link_size = (dir / "big").string().size();
  EXPECT_EQ((*info)[0].second, link_size);
  // The two files give 10 + 20 = 30 bytes, and the link to the folder above adds its own length.
  // The empty folder adds nothing.
  EXPECT_EQ((*info)[1].second, 30u + link_size_of(app() / "recovery/loop"));
  // A path that does not exist measures as 0 rather than failing.
  EXPECT_EQ(*disk_usage(dir / "nothing here"), 0u);
  EXPECT_EQ(*disk_usage(app() / "recovery/empty"), 0u);
  EXPECT_TRUE(storage_item_size(app(), {})->empty());

  // A log that is a folder is measured as a tree.
  fs::remove(app() / "orv.log");
  write_text(app() / "orv.log/inner", "12345");
  EXPECT_EQ((*storage_item_size(app(), {StorageItem::Log}))[0].second, 5u);
}

TEST_F(Storage, RecoveryLimitsTable) {
  struct Case {
    std::string settings;
    std::optional<RecoveryLimits> limits;
    std::string error;
  };
  // Without a recovery entry the limits are 20 and 64, but an entry must have both keys. Values
  // have to be written as integers, so 20.0 is refused here although 1.0 passes as a file version.
  // The rows show 1 and 100 accepted for keep with 0 and 101 refused, and 4096 accepted for
  // megabytes with 4097 refused. The message names the key but prints the whole entry; for an
  // array, keep is the one named.
  const std::vector<Case> cases = {
      {"{}", RecoveryLimits{20, 64}, ""},
      {R"({"recovery":{"keep":100,"megabytes":4096}})", RecoveryLimits{100, 4096}, ""},
      {R"({"recovery":{"keep":1,"megabytes":1,"extra":true}})", RecoveryLimits{1, 1}, ""},
      {R"({"recovery":{"keep":0,"megabytes":64}})", std::nullopt,
       R"(settings: recovery keep cannot be {"keep":0,"megabytes":64})"},
      {R"({"recovery":{"keep":20}})", std::nullopt, R"(settings: recovery megabytes cannot be {"keep":20})"},
      {R"({"recovery":{"keep":20.5,"megabytes":64}})", std::nullopt,
       R"(settings: recovery keep cannot be {"keep":20.5,"megabytes":64})"},
      {R"({"recovery":{"keep":20.0,"megabytes":64}})", std::nullopt,
       R"(settings: recovery keep cannot be {"keep":20.0,"megabytes":64})"},
      {R"({"recovery":{"keep":-1,"megabytes":64}})", std::nullopt,
       R"(settings: recovery keep cannot be {"keep":-1,"megabytes":64})"},
      {R"({"recovery":{"keep":101,"megabytes":64}})", std::nullopt,
       R"(settings: recovery keep cannot be {"keep":101,"megabytes":64})"},
      {R"({"recovery":{"keep":5,"megabytes":4097}})", std::nullopt,
       R"(settings: recovery megabytes cannot be {"keep":5,"megabytes":4097})"},
      {R"({"recovery":{"keep":"5","megabytes":64}})", std::nullopt,
       R"(settings: recovery keep cannot be {"keep":"5","megabytes":64})"},
      {R"({"recovery":[20,64]})", std::nullopt, "settings: recovery keep cannot be [20,64]"},
  };
  for (const Case& c : cases) {
    write_text(app() / "settings.json", c.settings);
    auto limits = recovery_limits(AppId::OrvZivu);
    if (c.limits) {
      ASSERT_TRUE(limits) << limits.error().text();
      EXPECT_EQ(*limits, *c.limits) << c.settings;
    } else {
      ASSERT_FALSE(limits) << c.settings;
      EXPECT_EQ(limits.error().text(), c.error);
      EXPECT_EQ(limits.error().kind(), orv::ErrorKind::InvalidData);
    }
  }
}

// Two places are tried, git/bin/git in the program's folder and ../Resources/git/bin/git, and the
// first wins when both hold a file. The steps build on each other: the Resources copy stays in
// place as the fallback while the nearer one is a folder, then a dangling link, then a real file.
TEST(GitBeside, CandidatesBesideAProgram) {
  TempDir dir;
  fs::path f = dir / "app";
  write_text(f / "orv-zivu", "");
  EXPECT_EQ(git_beside_program(f / "orv-zivu"), std::nullopt);
  write_text(dir / "Resources/git/bin/git", "");
  // The texts are compared, so the ".." must still be in the returned path; it is not resolved.
  EXPECT_EQ(git_beside_program(f / "orv-zivu")->string(), (f / "../Resources/git/bin/git").string());
  fs::create_directories(f / "git/bin/git");  // a folder is no program
  EXPECT_EQ(git_beside_program(f / "orv-zivu")->string(), (f / "../Resources/git/bin/git").string());
  // This removes just the last, empty folder. Its parent git/bin remains for the link and the file
  // made next.
  fs::remove(f / "git/bin/git");
  fs::create_symlink(dir / "missing", f / "git/bin/git");  // nor is a dangling link
  EXPECT_EQ(git_beside_program(f / "orv-zivu")->string(), (f / "../Resources/git/bin/git").string());
  fs::remove(f / "git/bin/git");
  write_text(f / "git/bin/git", "");
  // The trailing slash must not make the program's own name count as its folder: the answer is
  // still app/git/bin/git.
  EXPECT_EQ(git_beside_program(f / "orv-zivu/")->string(), (f / "git/bin/git").string());
  EXPECT_EQ(git_beside_program("/"), std::nullopt);
  EXPECT_EQ(git_beside_program(""), std::nullopt);
  // One relative component: candidates relative to the current folder.
  fs::path here = fs::current_path();
  // The current folder belongs to the whole process, so it is put back below before the temporary
  // folder goes away and other tests run.
  fs::current_path(f);
  EXPECT_EQ(git_beside_program("orv-zivu")->string(), "git/bin/git");
  fs::current_path(here);
}

}  // namespace
