// What the editor window draws from its desk: the empty window, a document with its strip entry,
// state label and mode switch, the large-file banner at the limit, focus mode, the outside-change
// banner that acts on the state it finds when pressed, and the start with a look that does not read.
#include "desk_fixture.hpp"

namespace orv_zivu::test {
namespace {

TEST_F(DeskTest, AnEmptyWindowShowsTheEmptyStateAndNoModeSwitch) {
  EXPECT_EQ(text_of("titlebar"), "OrvZivu");
  EXPECT_NE(find("zivu-empty"), nullptr);
  EXPECT_NE(find("office-tabs"), nullptr);
  EXPECT_EQ(find("editor-tab-1"), nullptr);
  EXPECT_EQ(text_of("zivu-state"), "");
  EXPECT_EQ(find("zivu-mode"), nullptr);
  EXPECT_EQ(find("zivu-git"), nullptr);
}

TEST_F(DeskTest, AnOpenedDocumentGetsItsTitleStripEntryStateAndModeSwitch) {
  open_text("# Notes\n\nSome text.\n");
  EXPECT_EQ(text_of("titlebar"), "doc.md");
  EXPECT_EQ(find("zivu-empty"), nullptr);
  // The office numbers its tabs from 0.
  EXPECT_NE(find("editor-tab-0"), nullptr);
  EXPECT_NE(text_of("zivu-state").find("Saved"), std::string::npos);
  EXPECT_NE(find("zivu-mode"), nullptr);
  EXPECT_EQ(count("zivu: shown as visual"), 1u);
}

TEST_F(DeskTest, TheLargeFileBannerStartsOneBytePastTheLimit) {
  struct Case {
    size_t bytes;
    bool banner;
    std::uint8_t mode;
  };
  for (const Case& c : {Case{view::kLargeText, false, view::kVisual}, Case{view::kLargeText + 1, true, view::kSource}}) {
    // Short lines: one line of two megabytes would measure the editor, not the limit.
    std::string body;
    body.reserve(c.bytes);
    while (body.size() + 64 <= c.bytes) body += std::string(63, 'a') + "\n";
    body.append(c.bytes - body.size(), 'a');
    open_file(write(fmt::format("large-{}.md", c.bytes), body));
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(view().mode(), c.mode);
    EXPECT_EQ(find("zivu-large") != nullptr, c.banner);
    if (c.banner) {
      EXPECT_NE(text_of("zivu-large").find("This file is 2.0 MB"), std::string::npos) << text_of("zivu-large");
    }
  }
  // Visual and preview stay refused while the text is large; source is always allowed.
  dispatch(zivu::VisualMode{});
  EXPECT_EQ(view().mode(), view::kSource);
  EXPECT_EQ(w->notices(), std::vector<std::string>{"Large files stay in source mode"});
  EXPECT_EQ(count("zivu: a large file stays in source"), 1u);
}

TEST_F(DeskTest, FocusModeHidesThePanelsAndKeepsTheDocument) {
  open_text("Words.\n");
  ASSERT_NE(find("zivu-side"), nullptr);
  dispatch(zivu::FocusMode{});
  // The side panel slides away.
  cx.advance_clock(std::chrono::seconds(1));
  w->settle();
  EXPECT_TRUE(w->state().look.focus);
  EXPECT_EQ(find("zivu-side"), nullptr);
  EXPECT_EQ(find("office-tabs"), nullptr);
  EXPECT_EQ(find("zivu-state"), nullptr);
  EXPECT_NE(find("zivu-view"), nullptr);
  // The look is kept for the next start.
  auto kept = features::load_look(root_ / "app" / "look.json");
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->focus);
  dispatch(zivu::FocusMode{});
  EXPECT_NE(find("office-tabs"), nullptr);
}

TEST_F(DeskTest, TheOutsideBannerFollowsTheDisksStateAndItsButtonActsOnIt) {
  const fs::path file = write("doc.md", "Text.\n");
  open_file(file);
  const desk::TabId id = tab()->id;
  // Edited here and rewritten on disk: the check keeps the typed text and says so.
  dispatch(zivu::SourceMode{});
  type("Mine ");
  write("doc.md", "Theirs.\n");
  dispatch(zivu::CheckDisk{});
  ASSERT_TRUE(settle_until([&] {
    return text_of("zivu-outside").find("doc.md changed on disk; your unsaved text is kept") != std::string::npos;
  })) << text_of("zivu-outside");
  // The file is found deleted: the banner says so, and its button asks where to save.
  fs::remove(file);
  w->update([&](Desk& d, Desk::Cx& dc) {
    d.outside_book.of(id).state = features::outside::Deleted{};
    dc.notify();
  });
  ASSERT_TRUE(std::holds_alternative<desk::outside::Deleted>(w->state().outside_state(id)));
  EXPECT_NE(text_of("zivu-outside").find("doc.md was deleted on disk; your text is kept"), std::string::npos);
  press_banner("Save As…");
  ASSERT_TRUE(settle_until([&] { return !w->desktop->panels().empty(); }));
  EXPECT_TRUE(w->desktop->panels()[0].save);
}

TEST_F(DeskTest, ALookThatDoesNotReadIsLoggedShownAndLeavesTheDefault) {
  w.reset();
  lines_.clear();
  fs::create_directories(root_ / "app2");
  std::ofstream(root_ / "app2" / "look.json") << "{ not json";
  w = std::make_unique<desk::DeskWindow>(cx);
  ASSERT_TRUE(w->prepare(false).has_value());
  ASSERT_TRUE(w->open(root_ / "app2").has_value());
  EXPECT_EQ(w->state().look, features::Look{});
  EXPECT_EQ(count("zivu: the look did not read: "), 1u);
  EXPECT_EQ(count("ERROR orv_zivu::desk] zivu: the look did not read: "), 1u) << "a look that is lost is an error";
  ASSERT_EQ(w->notices().size(), 1u);
  EXPECT_NE(w->notices()[0].find("look.json"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(root_ / "app2" / "work"));
}

}  // namespace
}  // namespace orv_zivu::test
