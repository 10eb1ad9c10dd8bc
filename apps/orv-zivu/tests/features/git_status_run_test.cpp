// The Git state refreshed through the UI framework against a repository made with git, the late
// answer of a tab left behind, and the history click without the history application.
#include "feature_support.hpp"

#include <orv_zivu/features/git_status_run.hpp>

#include <orv/process.hpp>

#include <orv_gui/runtime/test_app.hpp>

namespace orv_zivu::features {
namespace {

using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

struct GitWindow {
  GitKeeper git;
  GitActive active;
  std::vector<NoticeRequest> notices;
};

GitActive active_of(const GitWindow& w) { return w.active; }

TEST(GitRefresh, TheAnswerLandsOnlyOnTheTabThatAsked) {
  std::optional<stdfs::path> git = testing::system_git();
  if (!git) GTEST_SKIP() << "no git program on PATH";
  TempDir home;
  testing::GitSandbox sandbox(home, *git);
  auto made = orv::Command(git->string()).args({"init", "-q", (home / "repo").string()}).status();
  ASSERT_TRUE(made && made->success());
  write_file(home / "repo/new.md", "new\n");

  orv_gui::TestAppContext t;
  auto window = t.app().new_entity<GitWindow>([](orv_gui::Context<GitWindow>&) { return GitWindow{}; });
  auto refresh = [&](GitActive active) {
    window.update(t.app(), [&](GitWindow& w, orv_gui::Context<GitWindow>& cx) {
      w.active = std::move(active);
      refresh_git(w, &GitWindow::git, cx, active_of);
    });
  };

  refresh({1, home / "repo/new.md"});
  t.drain_until_idle();
  EXPECT_EQ(window.read(t.app()).git.state(), (GitState{GitKind::Untracked, {}}));

  // The user moves on to an untitled tab before the answer comes: the answer is dropped, and the
  // untitled tab shows no badge at once.
  refresh({1, home / "repo/new.md"});
  refresh({2, std::nullopt});
  EXPECT_FALSE(window.read(t.app()).git.state());
  t.drain_until_idle();
  EXPECT_FALSE(window.read(t.app()).git.state());
}

TEST(GitHistoryClick, WithoutTheHistoryApplicationAWarning) {
  orv_gui::TestAppContext t;
  auto window = t.app().new_entity<GitWindow>([](orv_gui::Context<GitWindow>&) { return GitWindow{}; });
  window.update(t.app(), [&](GitWindow& w, orv_gui::Context<GitWindow>& cx) {
    open_history(w, cx, "/docs/a.md", [](GitWindow& me, const NoticeRequest& n, orv_gui::Context<GitWindow>&) { me.notices.push_back(n); });
  });
  t.drain_until_idle();
  EXPECT_EQ(window.read(t.app()).notices, (std::vector<NoticeRequest>{{NoticeKind::Warning, "zivu.git.missing", {}}}));
}

}  // namespace
}  // namespace orv_zivu::features
