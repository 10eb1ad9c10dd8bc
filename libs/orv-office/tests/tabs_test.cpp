// The office's tab strip: ids, the current tab through opens, selections and closes, the id that
// tab elements carry, and the badge of the current tab in both languages.
#include "office_fixture.hpp"

#include <orv_office/tab_strip.hpp>

namespace orv_office::testing {
namespace {

using orv_files::session::SessionState;

using OfficeTabs = OfficeWindow;

TEST_F(OfficeTabs, IdsCountFromZeroAndAreNeverReused) {
  TabId first = open_tab("a.md");
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(tab_element_id(first), "0");
  update([&](Office& o, auto&) { EXPECT_TRUE(o.remove_tab(first).has_value()); });
  EXPECT_FALSE(office().current.has_value());
  // The strip is empty again at this point, yet the next id is 1: ids come from a running counter,
  // not from the strip's length or a tab's position.
  EXPECT_EQ(open_tab("b.md"), 1u);
  EXPECT_EQ(open_tab("c.md"), 2u);
  EXPECT_EQ(office().current, 2u);  // the newest tab is shown
}

TEST_F(OfficeTabs, OpensThatFinishOutOfOrderKeepTheOrderTheyWereAskedIn) {
  // Three opens start in this order and finish as c, a, b: the strip says a, b, c, and the tab that
  // finished last is shown.
  update([&](Office& o, auto&) {
    // The ids are taken when the opens are asked for, before any tab exists, and they alone carry
    // the asking order.
    const TabId a = o.take_tab_id(), b = o.take_tab_id(), c = o.take_tab_id();
    for (auto [id, title] : {std::pair{c, "c"}, std::pair{a, "a"}, std::pair{b, "b"}}) {
      OfficeTab tab{orv_files::session::Session::without_file(), std::nullopt, {}, "", o.work_root,
                    std::make_shared<const std::string>(title), {}, nullptr, id};
      // Each push has to find its place by id: c goes in first, a lands before it and b between
      // them. Plain appending would give c, a, b.
      o.push_tab(std::move(tab));
    }
    std::vector<std::string> titles;
    for (const auto& t : o.tabs) titles.push_back(*t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(o.current, b);
  });
}

TEST_F(OfficeTabs, ClosingKeepsACurrentTabWhileAnyIsLeft) {
  // All numbers here are positions in a strip of four, 0 to 3, not tab ids; a closed position past
  // the end stands for an id that no tab has.
  struct Case {
    std::string name;
    TabId current;
    TabId closed;
    std::optional<TabId> want;
    std::vector<TabId> left;
  };
  const std::vector<Case> cases{
      {"current middle goes to the last, not a neighbour", 1, 1, 3, {0, 2, 3}},
      {"current last goes to the new last", 3, 3, 2, {0, 1, 2}},
      {"current first goes to the last", 0, 0, 3, {1, 2, 3}},
      {"another tab leaves the current one", 1, 3, 1, {0, 1, 2}},
      {"an unknown id changes nothing", 2, 9, 2, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update([&](Office& o, auto&) {
      // The strip is emptied by hand, which leaves the id counter where it was: the first case
      // works with ids 0 to 3, the second with 4 to 7.
      o.tabs.clear();
      o.current.reset();
    });
    std::vector<TabId> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(open_tab("t" + std::to_string(i)));
    update([&](Office& o, auto&) {
      // Ids keep counting across the cases; the table speaks of positions.
      ASSERT_TRUE(o.focus_tab(ids[c.current]));
      // The five cases hand out ids 0 to 19 in all, so 1000 names no tab in any of them.
      TabId closed = c.closed < ids.size() ? ids[c.closed] : 1000;
      o.remove_tab(closed);
      std::vector<TabId> left;
      // Subtracting the first id turns ids back into positions. In the second case, closing id 7
      // leaves 4, 5, 6, which compare as 0, 1, 2.
      for (const auto& t : o.tabs) left.push_back(t.id - ids[0]);
      EXPECT_EQ(left, c.left);
      // Guards the dereference below. A failed ASSERT returns from this lambda only, so the loop
      // still goes on to the next case.
      ASSERT_TRUE(o.current.has_value());
      EXPECT_EQ(*o.current - ids[0], *c.want);
    });
  }
}

TEST_F(OfficeTabs, TheOnlyTabClosedLeavesNoCurrentTab) {
  TabId id = open_tab("only.md");
  update([&](Office& o, auto&) {
    o.remove_tab(id);
    EXPECT_TRUE(o.tabs.empty());
    EXPECT_FALSE(o.current.has_value());
    // Without a current id the lookup gives a null pointer, so callers have to test it before use.
    EXPECT_EQ(o.current_tab(), nullptr);
  });
}

TEST_F(OfficeTabs, SelectingATabElementFocusesIt) {
  for (int i = 0; i < 3; ++i) open_tab("t" + std::to_string(i));
  struct Case {
    std::string element;
    TabId want;
  };
  // "007" reads as 7, which names no tab: the shown tab stays.
  const std::vector<Case> cases{{"0", 0}, {"+1", 1}, {"2", 2}, {"007", 2}, {"1", 1}};
  // The cases share one strip and depend on their order: "007" wants 2 only because the case
  // before it chose 2, and the closing "1" shows that selecting still works after a miss.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& dc) { select_tab(d, c.element, dc); });
    EXPECT_EQ(office().current, c.want);
  }
  // Tabs stay in strip order whatever is shown.
  std::vector<std::string> titles;
  for (const auto& t : office().tabs) titles.push_back(*t.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"t0", "t1", "t2"}));
}

TEST(OfficeTabIds, ParseTheStripsOwnIds) {
  EXPECT_EQ(parse_tab_id("0"), 0u);
  // One leading plus is accepted and dropped.
  EXPECT_EQ(parse_tab_id("+12"), 12u);
  // This is 2^64 - 1, the largest id the type holds; the death test below tries the number one
  // above it.
  EXPECT_EQ(parse_tab_id("18446744073709551615"), 18446744073709551615u);
}

TEST(OfficeTabIdsDeathTest, AnIdThatIsNoNumberStops) {
  // The threadsafe style starts the test program afresh for each death check instead of only
  // forking, so threads already running here cannot upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The bad ids cover missing digits, a sign other than a single plus, characters before or after
  // the digits, and overflow at 2^64. Each ends the process, so a caller gets no error value to
  // handle.
  for (std::string_view bad : {"", "+", "x", "-1", "++1", "1a", " 1", "18446744073709551616", "1.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_DEATH(parse_tab_id(bad), "tab ids are numbers");
  }
}

// The risk, saving, state and edited fields are the inputs put on the tab; the last two texts are
// the badge expected in each language.
struct BadgeCase {
  std::string name;
  std::optional<Risk> risk;
  bool saving;
  SessionState state;
  bool edited;
  std::string english;
  std::string chinese;
};

class OfficeBadge : public OfficeWindow, public ::testing::WithParamInterface<std::string> {
 protected:
  // Starts the window in the language given as the parameter, so every TEST_P body below runs once
  // per language.
  void SetUp() override { start(GetParam(), "info"); }
  std::string pick(const BadgeCase& c) const { return GetParam() == "zh-CN" ? c.chinese : c.english; }
};

TEST_P(OfficeBadge, FollowsRiskThenSavingThenTheSession) {
  // Rows set several inputs at once to pin the precedence: the first has a risk, the saving flag
  // and a saving session, and the risk wins. An edit turns a saved session into "Edited", which is
  // also the text for the read-only and loading states.
  const std::vector<BadgeCase> cases{
      {"repaired while saving", Risk::Repaired, true, SessionState::Saving, true, "Repaired copy", "修复副本"},
      {"macros", Risk::Macros, false, SessionState::Saved, false, "Risk mode", "风险模式"},
      {"signed", Risk::Signed, false, SessionState::Dirty, true, "Signed", "已签名"},
      {"saving flag over a saved session", std::nullopt, true, SessionState::Saved, false, "Saving…", "正在保存…"},
      {"saving session", std::nullopt, false, SessionState::Saving, false, "Saving…", "正在保存…"},
      {"changed on disk", std::nullopt, false, SessionState::ExternalModified, false, "Changed on disk", "磁盘上已更改"},
      {"save failed", std::nullopt, false, SessionState::SaveFailed, true, "Save failed", "保存失败"},
      {"saved", std::nullopt, false, SessionState::Saved, false, "Saved", "已保存"},
      {"saved but edited", std::nullopt, false, SessionState::Saved, true, "Edited", "已编辑"},
      {"dirty", std::nullopt, false, SessionState::Dirty, false, "Edited", "已编辑"},
      {"read-only", std::nullopt, false, SessionState::ReadOnly, false, "Edited", "已编辑"},
      {"loading session", std::nullopt, false, SessionState::Loading, false, "Edited", "已编辑"},
  };
  // One tab serves all rows. Each row writes all four inputs again, so nothing carries over from
  // the row before.
  TabId id = open_tab("a.md");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update([&](Office& o, auto&) {
      OfficeTab& t = *o.find_tab(id);
      t.risk = c.risk;
      t.saving = c.saving;
      t.edited = c.edited;
      t.session.set_flags_for_tests(false, true, c.state);
    });
    EXPECT_EQ(tab_badge_text(office(), cx.app()), pick(c));
  }
}

TEST_P(OfficeBadge, NamesTheFirstOpenStillRunningWithoutACurrentTab) {
  // With no tab and no open running, the badge equals a default-made one and its text is empty.
  EXPECT_EQ(tab_badge(office()), TabBadge{});
  EXPECT_EQ(tab_badge_text(office(), cx.app()), "");
  update([&](Office& o, auto&) {
    // These ids have no tab in the strip; the badge takes the title from the entry itself, and
    // from the front one when there are several.
    o.loading.push_back({5, std::make_shared<const std::string>("first.md")});
    o.loading.push_back({6, std::make_shared<const std::string>("second.md")});
  });
  EXPECT_EQ(tab_badge_text(office(), cx.app()), GetParam() == "zh-CN" ? "正在打开 first.md…" : "Opening first.md…");
  // A current tab's own state wins over opens still running.
  open_tab("a.md");
  // Compares the key instead of the text, so one expectation serves both languages.
  EXPECT_EQ(tab_badge(office()).key, "office.state.saved");
}

INSTANTIATE_TEST_SUITE_P(Languages, OfficeBadge, ::testing::Values("en-US", "zh-CN"));

// Only a saved session without edits counts as saved. A read-only session counts as unsaved even
// when nothing was edited.
TEST_F(OfficeTabs, UnsavedMeansASessionNotSavedOrEditedText) {
  struct Case {
    SessionState state;
    bool edited;
    bool want;
  };
  const std::vector<Case> cases{{SessionState::Saved, false, false}, {SessionState::Saved, true, true},
                                {SessionState::Dirty, false, true},  {SessionState::SaveFailed, false, true},
                                {SessionState::ReadOnly, false, true}};
  TabId id = open_tab("a.md");
  for (const auto& c : cases) {
    update([&](Office& o, auto&) {
      OfficeTab& t = *o.find_tab(id);
      t.edited = c.edited;
      t.session.set_flags_for_tests(false, true, c.state);
      EXPECT_EQ(tab_is_unsaved(t), c.want) << orv_files::session::state_text(c.state) << " edited " << c.edited;
    });
  }
}

TEST_F(OfficeTabs, AnUnsavedCheckWithoutAViewStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TabId id = open_tab("a.md");
  update([&](Office& o, auto&) {
    OfficeTab& t = *o.find_tab(id);
    t.view = {};
    // The child process runs this test again from its start up to this statement, so the steps
    // before it must be repeatable. The death happens in the child, and the parent carries on.
    EXPECT_DEATH(tab_is_unsaved(t), "a tab has its view");
  });
}

}  // namespace
}  // namespace orv_office::testing
