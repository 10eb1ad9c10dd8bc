// The desk's start in its window: which tab is in front once the last session's tabs and the
// launch files have opened, whatever order their opens end in; what runs each time the window
// becomes active; and the desktop close route, which the program's start leaves to the desk.
#include "desk_fixture.hpp"

#include <orv_office/open.hpp>

#include <orv_ui/run.hpp>

#include <fmt/format.h>

#include <algorithm>

#include <unistd.h>

namespace orv_zivu::test {
namespace {

using desk::TabId;

class DeskStart : public DeskTest {
 protected:
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& t : w->state().office.tabs) out.push_back(*t.title);
    return out;
  }
  std::string front_title() { return tab() ? *tab()->title : std::string("(none)"); }
};

TEST_F(DeskStart, TheLastTabTheRestoreOpensIsInFront) {
  const fs::path a = write("a.md", "A\n"), b = write("b.md", "B\n");
  auto kept = [](const fs::path& p, const char* name, const char* slot) {
    return fmt::format(R"({{"path":{},"name":"{}","mode":"visual","place":null,"slot":"{}"}})",
                       p.empty() ? std::string("null") : fmt::format("\"{}\"", p.string()), name, slot);
  };
  // A clean end: the kept files reopen in their order, the last of them in front.
  start_over(kept(a, "a.md", "") + "," + kept(b, "b.md", ""));
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.size() == 2 && w->state().office.loading.empty(); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(front_title(), "b.md");
  // A crash: the kept file first, then the unsaved text of a new document, which is in front.
  start_over(kept(a, "a.md", "") + "," + kept({}, "Untitled 1", "9-1"), fmt::format("open {}", ::getpid()),
             {{"9-1", "Typed before the crash.\n"}});
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.size() == 2 && w->state().office.loading.empty(); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"a.md", "Untitled 1"}));
  EXPECT_EQ(front_title(), "Untitled 1");
  ASSERT_TRUE(settle_until([&] { return text() == "Typed before the crash.\n"; })) << text();
}

// After a crash a file's unsaved text opens in a tab of the file's own name, beside the file as
// the disk holds it; a new document keeps its untitled name, and the next new one counts on from
// it. Once the text is saved, its points are gone and no later crash brings it back.
TEST_F(DeskStart, KeptTextComesBackUnderItsNameUntilItIsSaved) {
  const fs::path a = write("a.md", "On disk.\n");
  auto kept = [](const fs::path& p, const char* name, const char* slot) {
    return fmt::format(R"({{"path":{},"name":"{}","mode":"source","place":null,"slot":"{}"}})",
                       p.empty() ? std::string("null") : fmt::format("\"{}\"", p.string()), name, slot);
  };
  start_over(kept(a, "a.md", "7-1") + "," + kept({}, "Untitled 3", "8-2"), "open 2000000000",
             {{"7-1", "Typed before the crash.\n"}, {"8-2", "A draft.\n"}});
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.size() == 3 && w->state().office.loading.empty(); }));
  std::vector<std::string> names = titles();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Untitled 3", "a.md", "a.md"}));
  auto text_of_tab = [&](bool with_file, const std::string& title) -> std::optional<desk::TabId> {
    for (const auto& t : w->state().office.tabs)
      if (*t.title == title && t.session.path().has_value() == with_file) return t.id;
    return std::nullopt;
  };
  const auto file_tab = text_of_tab(true, "a.md");
  const auto kept_tab = text_of_tab(false, "a.md");
  ASSERT_TRUE(file_tab && kept_tab);
  auto tab_text = [&](desk::TabId id) {
    return desk::tab_view(*w->state().office.find_tab(id)).read(cx.app()).document().read(cx.app()).text(cx.app());
  };
  ASSERT_TRUE(settle_until([&] { return tab_text(*kept_tab) == "Typed before the crash.\n"; })) << tab_text(*kept_tab);
  EXPECT_EQ(tab_text(*file_tab), "On disk.\n");
  w->update([&](Desk& d, Desk::Cx& dc) { d.new_document(*d.window, dc); });
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.size() == 4; }));
  EXPECT_EQ(*w->state().office.tabs.back().title, "Untitled 4");

  // Saved under a name of its own, the text leaves the recovery points.
  const fs::path app = root_ / fmt::format("app{}", starts_);
  ASSERT_TRUE(fs::exists(app / "recovery" / "7-1"));
  w->update([&](Desk& d, Desk::Cx& dc) { d.select_tab(*kept_tab, dc); });
  const fs::path target = root_ / "kept.md";
  w->desktop->push_answer(orv_gui::PanelAnswer::with_paths({target.string()}));
  dispatch(office::SaveAs{});
  ASSERT_TRUE(settle_until([&] { return file_text(target) == "Typed before the crash.\n" && !tab()->saving; }));
  ASSERT_TRUE(settle_until([&] { return !fs::exists(app / "recovery" / "7-1"); }));
  EXPECT_TRUE(fs::exists(app / "recovery" / "8-2")) << "the draft is unsaved still";
}

// Opens asked as the start-up asks them, finished by hand in any order.
class DeskStartOrder : public DeskTest {
 protected:
  struct Asked {
    TabId id;
    fs::path file;
  };
  std::vector<Asked> ask(size_t n) {
    std::vector<Asked> out;
    w->update([&](Desk& d, Desk::Cx&) {
      for (size_t i = 0; i < n; ++i) {
        const TabId id = d.office.take_tab_id();
        auto file = orv_office::make_scratch_file(d.office.work_root, id, fmt::format("doc-{}.md", id));
        ASSERT_TRUE(file.has_value());
        std::ofstream(*file) << "Text " << id << "\n";
        d.office.loading.push_back({id, std::make_shared<const std::string>(file->filename().string())});
        out.push_back({id, *file});
      }
      d.start_front = out.back().id;
    });
    return out;
  }
  void finish(const Asked& a, bool fails) {
    w->update([&](Desk& d, Desk::Cx& dc) {
      orv::Result<Desk::TextFile> read = fails ? orv::Result<Desk::TextFile>(orv::fail(orv::ErrorKind::InvalidData, "not text"))
                                               : Desk::decode_text_file(file_text(a.file));
      orv_office::open_document(d, a.id, orv_office::OpenScratch{a.file}, std::move(read), *d.window, dc);
    });
  }
};

TEST_F(DeskStartOrder, TheLastTabAskedIsInFrontWhateverOrderTheOpensEndIn) {
  struct Case {
    std::vector<size_t> order;  // which of the three opens ends first, second, third
    std::optional<size_t> fails;
    bool pick_after_first = false;  // the user picks the first tab that opened
  };
  const std::vector<Case> cases{
      {{0, 1, 2}}, {{0, 2, 1}}, {{1, 0, 2}}, {{1, 2, 0}}, {{2, 0, 1}}, {{2, 1, 0}},
      // Without the last one, the last of those that opened is in front.
      {{2, 0, 1}, 2}, {{1, 2, 0}, 2},
      {{0, 1, 2}, 1},
      // Once the user picks a tab, the opens still running come in front as they end, as any open does.
      {{0, 2, 1}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("order {} {} {}, fails {}, pick {}", c.order[0], c.order[1], c.order[2],
                             c.fails ? std::to_string(*c.fails) : "none", c.pick_after_first));
    const std::vector<Asked> asked = ask(3);
    std::optional<TabId> front;
    bool picked = false;
    for (size_t step = 0; step < c.order.size(); ++step) {
      const size_t i = c.order[step];
      const bool fails = c.fails == i;
      finish(asked[i], fails);
      // While they run, the tab shown is the last asked of those open so far.
      if (!fails && (picked || !front || asked[i].id > *front)) front = asked[i].id;
      if (step == 0 && c.pick_after_first) {
        w->update([&](Desk& d, Desk::Cx& dc) { d.select_tab(asked[i].id, dc); });
        picked = true;
      }
      if (front) {
        EXPECT_EQ(w->state().office.current, *front) << "after step " << step;
      }
    }
    // The keys reach the tab in front: its document holds them.
    EXPECT_TRUE(w->window->input().contains_focused(view().focus_handle()));
    EXPECT_TRUE(w->window->input().is_focused(view().document().read(cx.app()).focus_handle));
  }
}

TEST_F(DeskTest, EachActivationListsTheOpenedFolderAgainThenAsksGit) {
  auto flip = [&] {
    w->window->simulate_active(false);
    w->window->simulate_active(true);
  };
  // No folder and no tab: nothing to list, nothing to ask about.
  flip();
  w->settle();
  EXPECT_EQ(count("zivu: opens folder"), 0u);
  EXPECT_EQ(count("zivu: git says"), 0u);
  const fs::path folder = root_ / "notes";
  write("notes/a.md", "A\n");
  w->update([&](Desk& d, Desk::Cx& dc) { d.open_place(folder, dc); });
  ASSERT_TRUE(settle_until([&] { return w->state().opened_folder() == folder; }));
  open_file(folder / "a.md");
  ASSERT_TRUE(settle_until([&] { return count("zivu: git says") >= 1; }));
  const std::string listing = "zivu: opens folder " + folder.string();
  const size_t listed = count(listing), asked = count("zivu: git says");
  EXPECT_EQ(listed, 1u);
  for (size_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    w->window->simulate_active(false);
    w->settle();
    // Going away asks nothing.
    EXPECT_EQ(count(listing), listed + i - 1);
    EXPECT_EQ(count("zivu: git says"), asked + i - 1);
    w->window->simulate_active(true);
    ASSERT_TRUE(settle_until([&] { return count("zivu: git says") == asked + i; })) << count("zivu: git says");
    EXPECT_EQ(count(listing), listed + i);
  }
  // A file added meanwhile is in the listing the return made.
  write("notes/b.md", "B\n");
  flip();
  ASSERT_TRUE(settle_until([&] { return count("zivu: git says") == asked + 3; }));
  auto drawn = [&](const std::string& text) {
    for (const auto& r : w->window->last_frame().elements)
      if (r.path.find("zivu-side") != std::string::npos && r.text && *r.text == text) return true;
    return false;
  };
  EXPECT_TRUE(drawn("a.md"));
  ASSERT_TRUE(settle_until([&] { return drawn("b.md"); }));
  EXPECT_EQ(count(listing), listed + 3);
}

TEST_F(DeskTest, AFolderNamedAtLaunchOpensInTheSidePane) {
  const fs::path folder = root_ / "launched";
  write("launched/a.md", "A\n");
  const size_t tabs = w->state().office.tabs.size();
  w->update([&](Desk& d, Desk::Cx& dc) { d.open_named(folder.string(), dc); });
  ASSERT_TRUE(settle_until([&] { return w->state().opened_folder() == folder; }));
  EXPECT_EQ(w->state().office.tabs.size(), tabs) << "a folder opens no tab";
  EXPECT_EQ(count("not a regular file"), 0u);
}

TEST_F(DeskTest, TheStartUpLeavesTheDesksCloseRouteInPlace) {
  open_file(write("doc.md", "Words.\n"));
  dispatch(zivu::SourceMode{});
  type("More ");
  ASSERT_TRUE(tab()->edited);
  // What the program's start does once the window's content exists.
  orv_ui::run::quit_with_main_window(cx.app(), *w->window);
  EXPECT_FALSE(w->window->simulate_close_request());
  w->settle();
  EXPECT_NE(find("office-unsaved"), nullptr);
  EXPECT_FALSE(cx.app().is_quitting());
  EXPECT_TRUE(w->ended->empty());
}

}  // namespace
}  // namespace orv_zivu::test
