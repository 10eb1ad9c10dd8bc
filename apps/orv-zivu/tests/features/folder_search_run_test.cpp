// A side-pane search run through the UI framework: results applied on the foreground while the
// search goes on, only the newest search's, and nothing once the pane is gone.
#include "feature_support.hpp"

#include <orv_zivu/features/folder_search_run.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <fmt/format.h>

namespace orv_zivu::features {
namespace {

using testing::TempDir;
using testing::write_file;

struct Pane {
  SearchState search;
  // Where a released pane leaves the number of hits it held when it went.
  std::shared_ptr<std::optional<std::size_t>> hits_when_released;

  Pane() = default;
  Pane(Pane&&) = default;
  Pane& operator=(Pane&&) = default;
  ~Pane() {
    if (hits_when_released) *hits_when_released = search.hits.size();
  }
};

class PaneSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 300; ++i) {
      std::string name = fmt::format("n{:03}.md", i);
      write_file(dir_ / name, i % 3 == 0 ? "a word\n" : "nothing\n");
      desk_.folder_files.push_back(name);
    }
    desk_.folder = dir_.path();
    desk_.folder_revision = 1;
    pane_.update(t_.app(), [](Pane& p, orv_gui::Context<Pane>&) { p.search.choose_scope("folder"); });
  }
  void search(std::string_view text) {
    pane_.update(t_.app(), [&](Pane& p, orv_gui::Context<Pane>& cx) { run_search(p, &Pane::search, cx, text, desk_); });
  }
  const SearchState& state() { return pane_.read(t_.app()).search; }

  TempDir dir_;
  SearchDesk desk_;
  orv_gui::TestAppContext t_;
  orv_gui::Entity<Pane> pane_ = t_.app().new_entity<Pane>([](orv_gui::Context<Pane>&) { return Pane{}; });
};

TEST_F(PaneSearch, ResultsArriveOnTheForegroundAsTheyAreFound) {
  std::vector<std::size_t> seen;
  auto watch = t_.app().observe(pane_, [&](orv_gui::Entity<Pane> p, orv_gui::App& cx) { seen.push_back(p.read(cx).search.hits.size()); });
  search("WORD");
  t_.drain_until_idle();
  ASSERT_EQ(state().hits.size(), 100u);
  EXPECT_EQ(state().hits.front().path, (dir_ / "n000.md").string());
  EXPECT_EQ(state().hits.back().path, (dir_ / "n297.md").string());
  // Cleared at the start, one redraw per file with the word, then the whole outcome.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100u);
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](std::size_t n) { return n > 0 && n < 100; }), 0);
}

TEST_F(PaneSearch, OnlyTheNewestSearchIsShown) {
  search("word");
  search("nothing");
  t_.drain_until_idle();
  ASSERT_EQ(state().hits.size(), 200u);
  for (const SearchHit& h : state().hits) EXPECT_EQ(h.text, "nothing");
  search("   ");
  t_.drain_until_idle();
  EXPECT_TRUE(state().hits.empty());
}

TEST_F(PaneSearch, NothingArrivesOnceThePaneIsGone) {
  auto hits_when_released = std::make_shared<std::optional<std::size_t>>();
  pane_.update(t_.app(), [&](Pane& p, orv_gui::Context<Pane>&) { p.hits_when_released = hits_when_released; });
  orv_gui::WeakEntity<Pane> first = pane_.downgrade();
  search("word");
  pane_ = t_.app().new_entity<Pane>([](orv_gui::Context<Pane>&) { return Pane{}; });  // the first pane is released
  t_.drain_until_idle();
  // The running search neither kept the released pane alive nor filled it before it went.
  EXPECT_FALSE(first.upgrade());
  ASSERT_TRUE(hits_when_released->has_value());
  EXPECT_EQ(**hits_when_released, 0u);
  EXPECT_TRUE(state().hits.empty());
}

}  // namespace
}  // namespace orv_zivu::features
