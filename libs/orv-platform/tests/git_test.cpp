// The Git locator over fake installs and fake git programs: the search order, the user's
// choices, and the version check against answers of newer, older and broken programs.
#include "test_support.hpp"

#include <orv_platform/git.hpp>
#include <orv_platform/storage.hpp>

#include <sys/stat.h>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

// A shell script at `path` with the given body, executable unless asked otherwise.
void write_script(const fs::path& path, const std::string& body, fs::perms mode = fs::perms(0755)) {
  write_text(path, "#!/bin/sh\n" + body);
  // The mode is set outright after writing, so the outcome does not hang on the umask: 0755 by
  // default, or 0644 for a script that must not start.
  fs::permissions(path, mode);
}

// Works from the program's path alone; none of these folders exist. For
// /opt/orv/orv-zivu/bin/orv-zivu the folder is /opt/orv/orv-zivu/bin: one level up gives the
// OrvTree folder beside it, two up gives /opt/orv/orv-tree/bin, and three up gives
// /opt/OrvTree.app/Contents/MacOS. A bare name without a folder yields no candidates.
TEST(GitLocator, CandidateFoldersFollowTheTreeApplicationsPlaces) {
  struct Case {
    std::string program;
    std::vector<std::string> folders;
  };
  std::vector<Case> cases = {
      {"/opt/orv/orv-zivu/bin/orv-zivu",
       {"/opt/orv/orv-zivu/bin", "/opt/orv/orv-zivu/bin", "/opt/OrvTree.app/Contents/MacOS", "/opt/orv/orv-zivu/OrvTree",
        "/opt/orv/orv-tree/bin"}},
      // Too shallow for a bundle three levels up.
      {"/orv/bin/orv-zivu", {"/orv/bin", "/orv/bin", "/orv/OrvTree", "/orv-tree/bin"}},
      // Installed at the root: its folder has no parent, so only beside itself.
      {"/orv-zivu", {"/", "/"}},
      {"orv-zivu", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // Compared as strings, so the exact spelling, the order and the repeated first folder all
    // count.
    for (const auto& f : git_candidate_folders(c.program)) got.push_back(f.string());
    EXPECT_EQ(got, c.folders) << c.program;
  }
}

// A made-up install below a temporary folder. Both methods only join paths and create nothing, so
// each test writes just the files its case needs.
struct Install {
  TempDir dir;
  fs::path program() const { return dir / "opt/orv/orv-zivu/bin/orv-zivu"; }
  fs::path checkout() const { return dir / "src/libs/orv-platform"; }
};

// Fills several suite places at once and checks which one wins, so the order is pinned pair by
// pair: own folder, own resources, bundle, the folder beside, the tree install, then the checkout.
TEST(GitLocator, SearchOrderOverSuitePlaces) {
  // ORV_GIT would win over every place tried here, so one set in the developer's shell has to be
  // taken away first.
  ScopedEnv env{{"ORV_GIT", std::nullopt}};
  struct Case {
    std::string name;
    std::vector<std::string> files;    // made as empty, non-executable files
    std::vector<std::string> folders;  // made as folders
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, both under the install
    std::optional<std::string> found;  // under the install; none: NoGit
  };
  const std::string own = "opt/orv/orv-zivu/bin/git/bin/git";
  // The ".." stays in the expected text because the found path is compared as a string, and the
  // locator returns it as joined, not normalised.
  const std::string own_resources = "opt/orv/orv-zivu/bin/../Resources/git/bin/git";
  const std::string bundle = "opt/OrvTree.app/Contents/MacOS/git/bin/git";
  const std::string beside = "opt/orv/orv-zivu/OrvTree/git/bin/git";
  const std::string tree = "opt/orv/orv-tree/bin/git/bin/git";
  // Two levels up from src/libs/orv-platform is src, so this file ends up as
  // src/engines/git/bin/git.
  const std::string dev = "src/libs/orv-platform/../../engines/git/bin/git";
  std::vector<Case> cases = {
      {"nothing anywhere", {}, {}, {}, std::nullopt},
      {"only the tree install", {tree}, {}, {}, tree},
      {"own folder first", {tree, bundle, own}, {}, {}, own},
      {"own resources before the next folder", {bundle, own_resources}, {}, {}, own_resources},
      {"bundle before the folder beside", {beside, bundle, tree}, {}, {}, bundle},
      {"beside before the tree install", {beside, tree}, {}, {}, beside},
      {"a folder named git/bin/git does not count", {tree}, {own}, {}, tree},
      {"a dangling link does not count", {tree}, {}, {{own, "nowhere"}}, tree},
      {"a link to a file counts as itself", {"opt/real-git"}, {}, {{own, "opt/real-git"}}, own},
      {"the checkout comes last", {dev, beside}, {}, {}, beside},
      {"the checkout alone", {dev}, {}, {}, dev},
  };
  for (const auto& c : cases) {
    // A fresh install for each case, since a file left by an earlier one could win the search in
    // the next.
    Install in;
    // Points the settings lookup at an empty data folder, so a Git chosen in the developer's own
    // settings cannot answer instead.
    ScopedEnv data{{"XDG_DATA_HOME", (in.dir / "data").string()}};
    write_text(in.program(), "");
    for (const auto& f : c.files) write_text(in.dir / f, "");
    for (const auto& f : c.folders) fs::create_directories(in.dir / f);
    // Targets are joined to the install folder and so are absolute. "nowhere" is not created by
    // its case, which leaves that link dangling.
    for (const auto& [link, target] : c.links) {
      fs::create_directories((in.dir / link).parent_path());
      fs::create_symlink(in.dir / target, in.dir / link);
    }
    auto got = find_git_for(in.program(), in.checkout());
    if (c.found) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text();
      // For a link the expected path is the link itself, not opt/real-git: the locator checks what
      // the link leads to but does not resolve it in its answer.
      EXPECT_EQ(got->path.string(), (in.dir / *c.found).string()) << c.name;
      EXPECT_TRUE(got->suite_git) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      // Beyond the text and kind, is_no_git must recognise this error, as callers use it to tell a
      // missing Git from a search that failed for another reason.
      EXPECT_TRUE(is_no_git(got.error())) << c.name;
      EXPECT_EQ(got.error().text(), "Orv's Git is missing: OrvTree carries it");
      EXPECT_EQ(got.error().kind(), orv::ErrorKind::NotFound);
      EXPECT_EQ(git_error_debug(got.error()), "NoGit");
    }
  }
}

// Puts a working git 2.45.0 first on PATH and leaves every suite place empty, so any fallback to
// PATH would turn the expected NoGit into a success.
TEST(GitLocator, NeverSearchesThePath) {
  Install in;
  write_script(in.dir / "path/git", "echo git version 2.45.0\n");
  ScopedEnv env{{"ORV_GIT", std::nullopt},
                {"XDG_DATA_HOME", (in.dir / "data").string()},
                {"PATH", (in.dir / "path").string() + ":/usr/bin:/bin"}};
  write_text(in.program(), "");
  auto got = find_git_for(in.program(), {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(is_no_git(got.error()));
}

// Covers the order ORV_GIT, then the "git" setting, then the suite places. A suite Git is present
// in every case, so a choice that was skipped would show up as suite_git being true. The chosen
// programs do not exist, which shows that the locator hands back the path without checking it.
TEST(GitLocator, TheUsersChoiceComesFirstAndIsNotTested) {
  struct Case {
    std::string name;
    std::optional<std::string> orv_git;
    std::optional<std::string> settings;  // the tree application's settings file
    std::optional<std::string> path;      // the choice found, else the error below
    std::string error;
  };
  // ORV_GIT set to an empty string is still a choice and gives an empty path, whereas an empty
  // setting counts as no choice. With ORV_GIT set, the settings file is not a hurdle either: "{not
  // json" does no harm there. A value of another type is an error that quotes the value as compact
  // JSON.
  std::vector<Case> cases = {
      {"a missing program named in ORV_GIT", "/no/such/git", std::nullopt, "/no/such/git", ""},
      {"ORV_GIT empty still counts", "", R"({"git": "/from/settings"})", "", ""},
      {"ORV_GIT before a broken settings file", "/mine/git", "{not json", "/mine/git", ""},
      {"the setting", std::nullopt, R"({"version": 1, "git": "/from/settings"})", "/from/settings", ""},
      {"an empty setting falls through", std::nullopt, R"({"git": ""})", std::nullopt,
       "Orv's Git is missing: OrvTree carries it"},
      {"a number", std::nullopt, R"({"git": 5})", std::nullopt, "settings: git cannot be 5"},
      {"an object", std::nullopt, R"({"git": {"path": "/x"}})", std::nullopt, R"(settings: git cannot be {"path":"/x"})"},
  };
  for (const auto& c : cases) {
    Install in;
    ScopedEnv env{{"ORV_GIT", c.orv_git}, {"XDG_DATA_HOME", (in.dir / "data").string()}};
    write_text(in.program(), "");
    write_text(in.dir / "opt/orv/orv-tree/bin/git/bin/git", "");  // a suite Git the choice must beat
    // Written after the environment is set, so that the settings path is worked out under this
    // case's data folder.
    if (c.settings) write_text(*app_settings_path(AppId::OrvTree), *c.settings);
    auto got = find_git_for(in.program(), {});
    if (c.path) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text();
      EXPECT_EQ(got->path.string(), *c.path) << c.name;
      EXPECT_FALSE(got->suite_git) << c.name;
    } else if (c.error == kNoGitMessage) {
      // The suite Git is what an empty setting leads to.
      ASSERT_TRUE(got) << c.name;
      EXPECT_TRUE(got->suite_git) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().text(), c.error) << c.name;
      // A setting of the wrong type stops the search with InvalidData even though a suite Git is
      // there to fall back on.
      EXPECT_EQ(got.error().kind(), orv::ErrorKind::InvalidData) << c.name;
    }
  }
}

// "[1, 2]" is valid JSON but no object, so it holds no settings. The search must fail and name the
// file, not carry on as if nothing had been chosen.
TEST(GitLocator, AnUnreadableSettingsFileFailsTheSearch) {
  Install in;
  ScopedEnv env{{"ORV_GIT", std::nullopt}, {"XDG_DATA_HOME", (in.dir / "data").string()}};
  write_text(*app_settings_path(AppId::OrvTree), "[1, 2]");
  auto got = find_git_for(in.program(), {});
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().text().find("settings.json"), std::string::npos) << got.error().text();
}

// The program's path is handed over as a Result, so a failure to determine it matters only once
// the search gets to the folders around it.
TEST(GitLocator, TheRunningProgramIsAskedForOnlyWhenNeeded) {
  Install in;
  orv::Result<fs::path> no_program = orv::fail(orv::ErrorKind::NotFound, "no running program");
  {
    ScopedEnv env{{"ORV_GIT", "/mine/git"}, {"XDG_DATA_HOME", (in.dir / "data").string()}};
    // ORV_GIT settles the search before the failed Result is looked at.
    EXPECT_TRUE(find_git_for(no_program, {}));
  }
  ScopedEnv env{{"ORV_GIT", std::nullopt}, {"XDG_DATA_HOME", (in.dir / "data").string()}};
  auto got = find_git_for(no_program, {});
  ASSERT_FALSE(got);
  // With no choice made the program is needed, and its own error comes through unchanged instead
  // of being turned into NoGit.
  EXPECT_EQ(got.error().text(), "no running program");
}

// Calls find_git without arguments, so the program and the checkout are the real ones; only the
// user's choices are shut out.
TEST(GitLocator, FindGitSearchesBesideThisTestProgram) {
  Install in;
  ScopedEnv env{{"ORV_GIT", std::nullopt}, {"XDG_DATA_HOME", (in.dir / "data").string()}};
  auto got = find_git();
  // The build tree carries no Git; the checkout might, and then it is the one found.
  if (got) {
    EXPECT_TRUE(got->suite_git);
    EXPECT_TRUE(got->path.string().ends_with("engines/git/bin/git")) << got->path;
  } else {
    EXPECT_TRUE(is_no_git(got.error())) << got.error().text();
  }
}

// Each script stands in for one Git. Only standard output counts as the answer, trimmed at both
// ends, and a bad exit status wins over a good version text.
TEST(GitVersionCheck, AnswersOfFakePrograms) {
  struct Case {
    std::string name;
    std::string body;  // the script after its #! line
    std::optional<GitVersion> version;
    std::string error;  // with {} for the program's path
    orv::ErrorKind kind = orv::ErrorKind::Other;
  };
  // The minimum is 2.40, compared by major and then minor: 2.39.9 gives 2 and 39 and is too old,
  // while 3.0 passes although its minor is 0. The number 4294967296 is 2^32, one more than 32 bits
  // hold, and is refused instead of wrapping to 0. The byte \377 is not valid UTF-8 and appears in
  // the message as the replacement character. The last script answers with a version only if
  // --version is its sole argument.
  std::vector<Case> cases = {
      {"the minimum", "echo 'git version 2.40.0'\n", GitVersion{"git version 2.40.0", 2, 40}, ""},
      {"a release candidate", "echo 'git version 2.44.0.rc1'\n", GitVersion{"git version 2.44.0.rc1", 2, 44}, ""},
      {"a vendor suffix, spaces around", "printf '  git version 2.43.0 (Apple Git-1)\\n\\n'\n",
       GitVersion{"git version 2.43.0 (Apple Git-1)", 2, 43}, ""},
      {"a new major", "echo 'git version 3.0'\n", GitVersion{"git version 3.0", 3, 0}, ""},
      {"just below", "echo 'git version 2.39.9'\n", std::nullopt, "git version 2.39.9 at {} is older than 2.40",
       orv::ErrorKind::Unsupported},
      {"an old major", "echo 'git version 1.99'\n", std::nullopt, "git version 1.99 at {} is older than 2.40",
       orv::ErrorKind::Unsupported},
      {"nonsense", "echo 'hello there'\n", std::nullopt, "{} is no Git: hello there"},
      {"upper case", "echo 'GIT VERSION 2.45.0'\n", std::nullopt, "{} is no Git: GIT VERSION 2.45.0"},
      {"no minor", "echo 'git version 2'\n", std::nullopt, "{} is no Git: git version 2"},
      {"an empty minor", "echo 'git version 2..1'\n", std::nullopt, "{} is no Git: git version 2..1"},
      {"too large", "echo 'git version 4294967296.1'\n", std::nullopt, "{} is no Git: git version 4294967296.1"},
      {"silence", "true\n", std::nullopt, "{} is no Git: "},
      {"the version on the error stream", "echo 'git version 2.45.0' >&2\n", std::nullopt, "{} is no Git: "},
      {"bytes that are not UTF-8", "printf 'git \\377 2.45\\n'\n", std::nullopt, "{} is no Git: git \xEF\xBF\xBD 2.45"},
      {"a failure", "echo 'fatal: cannot run' >&2\nexit 3\n", std::nullopt,
       "{} --version failed (exit status: 3): fatal: cannot run"},
      {"a failure that says nothing", "exit 1\n", std::nullopt, "{} --version failed (exit status: 1): "},
      {"a version, then a failure", "echo 'git version 2.45.0'\nexit 2\n", std::nullopt,
       "{} --version failed (exit status: 2): "},
      {"killed", "kill -9 $$\n", std::nullopt, "{} --version failed (signal: 9): "},
      {"asked something else", "[ \"$1\" = --version ] && [ $# = 1 ] && echo 'git version 2.41.1' || echo nope\n",
       GitVersion{"git version 2.41.1", 2, 41}, ""},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    fs::path git = dir / fmt::format("git-{}", n++);
    write_script(git, c.body);
    auto got = check_git_version(git);
    if (c.version) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text();
      EXPECT_EQ(*got, *c.version) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      // The expected text is a format string known only at run time, hence fmt::runtime; its {}
      // takes the path of this case's script.
      EXPECT_EQ(got.error().text(), fmt::format(fmt::runtime(c.error), git.string())) << c.name;
      EXPECT_EQ(got.error().kind(), c.kind) << c.name;
    }
  }
}

// Here the program cannot be started at all, so there is no exit status to report and the error
// kind comes from the failed start.
TEST(GitVersionCheck, ProgramsThatDoNotStart) {
  TempDir dir;
  write_script(dir / "plain", "echo 'git version 2.45.0'\n", fs::perms(0644));
  fs::create_directories(dir / "folder");
  struct Case {
    fs::path program;
    orv::ErrorKind kind;
  };
  // Executing a file without execute permission and executing a folder both fail with EACCES on
  // POSIX systems, hence the same kind for the two.
  std::vector<Case> cases = {
      {dir / "missing", orv::ErrorKind::NotFound},
      {dir / "plain", orv::ErrorKind::PermissionDenied},
      {dir / "folder", orv::ErrorKind::PermissionDenied},
  };
  for (const auto& c : cases) {
    auto got = check_git_version(c.program);
    ASSERT_FALSE(got) << c.program;
    EXPECT_EQ(got.error().kind(), c.kind) << c.program << ": " << got.error().text();
  }
}

// The text after "git version" is split at dots and also at other separators: "2-45" gives 2 and
// 45. An empty piece is not skipped, so ".2.45" fails on its first piece and "2." on its second.
TEST(GitVersionCheck, ParsingAloneTakesTheFirstTwoPieces) {
  EXPECT_EQ(parse_git_version("git version 2.43.0"), (GitVersion{"git version 2.43.0", 2, 43}));
  EXPECT_EQ(parse_git_version("git version 2-45"), (GitVersion{"git version 2-45", 2, 45}));
  EXPECT_EQ(parse_git_version("git version .2.45"), std::nullopt);
  EXPECT_EQ(parse_git_version("git version 2."), std::nullopt);
  EXPECT_EQ(parse_git_version("git version"), std::nullopt);
}

// The fake git prints its folder, each argument in brackets and the variables it sees, so one run
// shows everything git_command passes on.
TEST(GitCommand, CarriesTheQuietEnvironmentArgumentsAndFolder) {
  TempDir dir;
  fs::create_directories(dir / "work tree");
  write_script(dir / "git",
               "pwd\nfor a in \"$@\"; do echo \"arg[$a]\"; done\n"
               "echo \"$GIT_OPTIONAL_LOCKS $GIT_LITERAL_PATHSPECS $GIT_TERMINAL_PROMPT $GIT_EDITOR $GIT_SEQUENCE_EDITOR\"\n"
               "echo \"kept[$ORV_GIT_TEST_KEPT]\"\n");
  // Two variables that git_command must override, and one it must leave alone: "vim" has to arrive
  // as "true" and "1" as "0", while "yes" stays.
  ScopedEnv env{{"GIT_EDITOR", "vim"}, {"GIT_OPTIONAL_LOCKS", "1"}, {"ORV_GIT_TEST_KEPT", "yes"}};
  // The last argument holds spaces, a semicolon and a star. It must arrive as one piece, which it
  // would not if the command line went through a shell.
  auto out = git_command(dir / "git", {"status", "--porcelain", "a file; rm -rf *"}, dir / "work tree").output();
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(lines_of(out->out),
            (std::vector<std::string>{(dir / "work tree").string(), "arg[status]", "arg[--porcelain]", "arg[a file; rm -rf *]",
                                      "0 1 0 true true", "kept[yes]"}));
}

}  // namespace
