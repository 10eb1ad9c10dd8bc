// The side pane in a window: the Files pane with the recent list or the opened folder, the
// outline of the active document and its jumps, the search pane with its scope, rows and note,
// a search started with Enter, and a window that is gone.
#include "document_window.hpp"
#include "feature_support.hpp"

#include <orv_zivu/features/side.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>

#include <algorithm>

namespace orv_zivu::features {
namespace {

namespace kit = orv_tavu_component;
namespace stdfs = std::filesystem;

// The window as the pane sees it, and what the pane asked of it.
struct FakeWindow {
  // What the host's read hands to the pane. Tests change it through change(), so that the pane is
  // notified and drawn again.
  SideWindow shown;
  // Makes the host answer as if the window had been released, while the entity and its pane stay
  // alive.
  bool gone = false;
  std::vector<std::string> calls;
  // Empty at first, because the pane is created from a handle to this window and so has to come
  // second.
  std::optional<orv_gui::Entity<Side>> side;
  std::map<TabId, std::string> texts;

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<FakeWindow>&) {
    orv_gui::Div root = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(300);
      s.height = orv_gui::full();
    });
    if (side) root = decltype(root)(std::move(root).child(orv_gui::view_element(orv_gui::AnyView(*side))));
    return orv_gui::AnyElement(orv_gui::layered_root(orv_gui::AnyElement(std::move(root))));
  }
};

// The window owns the pane and the pane is given this host, so the callbacks hold a weak handle; a
// strong one would close a cycle and keep the window alive.
SideHost host_of(orv_gui::WeakEntity<FakeWindow> weak) {
  SideHost host;
  host.read = [weak](const orv_gui::App& a) -> std::optional<SideWindow> {
    auto w = weak.upgrade();
    if (!w || w->read(a).gone) return std::nullopt;
    return w->read(a).shown;
  };
  host.search_desk = [weak](const orv_gui::App& a) -> std::optional<SearchDesk> {
    auto w = weak.upgrade();
    if (!w || w->read(a).gone) return std::nullopt;
    const FakeWindow& me = w->read(a);
    SearchDesk d;
    d.active_tab = me.shown.active_tab;
    // The tabs get a name made from their id and no path, so a hit in tab 4 is shown under "tab
    // 4".
    for (const auto& [id, text] : me.texts) d.tabs.push_back({id, fmt::format("tab {}", id), std::nullopt});
    // The lookup gets its own copy of the texts, so it stays valid after this read and does not
    // see later edits.
    auto texts = me.texts;
    d.tab_text = [texts](TabId id) -> std::optional<std::string> {
      auto it = texts.find(id);
      return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    d.folder = me.shown.folder;
    d.folder_files = me.shown.folder_files;
    d.folder_revision = me.shown.folder_revision;
    return d;
  };
  // Once the window is released the update has nothing to act on, and the call is dropped without
  // an error.
  auto note = [weak](orv_gui::App& a, std::string call) {
    (void)weak.update(a, [&](FakeWindow& w, orv_gui::Context<FakeWindow>&) { w.calls.push_back(std::move(call)); });
  };
  host.open_place = [note](const stdfs::path& p, orv_gui::Window&, orv_gui::App& a) { note(a, "open " + p.string()); };
  host.open_at = [note](std::optional<TabId> tab, const stdfs::path& p, std::uint64_t line, std::uint64_t column,
                        orv_gui::Window&, orv_gui::App& a) {
    // Line and column are written as the pane passes them, both counted from 0.
    note(a, fmt::format("open {} in tab {} at {}:{}", p.string(), tab ? std::to_string(*tab) : "none", line, column));
  };
  host.clear_recent = [note](orv_gui::Window&, orv_gui::App& a) { note(a, "clear recent"); };
  return host;
}

class SidePaneTest : public testing::DocumentWindow {
 protected:
  void SetUp() override {
    real_text();
    orv_gui::WindowOptions o;
    o.size = {300, 600};
    // The callback also stores the window's address, which creating the pane and the synthetic
    // input below both need.
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      window = &w;
      fake = app.new_entity<FakeWindow>([](orv_gui::Context<FakeWindow>&) { return FakeWindow{}; });
      return orv_gui::AnyView(fake);
    });
    ASSERT_TRUE(h.has_value());
    auto side = Side::create(fake, host_of(fake.downgrade()), *window, cx.app());
    // Going through change() also draws the first frame with the pane in it, so a test can look up
    // elements at once.
    change([&](FakeWindow& w) { w.side = side; });
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
  }
  // Changes the window and notifies it, as the editor's window does after every change.
  void change(const std::function<void(FakeWindow&)>& f) {
    fake.update(cx.app(), [&](FakeWindow& w, orv_gui::Context<FakeWindow>& c) {
      f(w);
      c.notify();
    });
    settle();
  }
  void settle() {
    window->refresh();
    cx.drain_until_idle();
    // Work finished while draining can make the window dirty again, so it is drawn until it is
    // quiet. The limit of four rounds keeps a view that dirties itself on each draw from hanging
    // the test.
    for (int round = 0; round < 4 && window->is_dirty(); ++round) {
      window->draw();
      cx.drain_until_idle();
    }
  }
  void click(const std::string& id) {
    ASSERT_TRUE(input->click(id.c_str())) << id;
    settle();
  }
  bool shows(const std::string& id) { return window->last_frame().find(id) != nullptr; }
  // A missing element and one without text both give "(none)", which keeps them apart from an
  // empty text.
  std::string text_in(const std::string& id) {
    const orv_gui::ElementRecord* r = window->last_frame().find(id);
    return r && r->text ? *r->text : "(none)";
  }
  // The heading a list draws above its rows.
  std::string title_of(const std::string& list) {
    // The slash after the list's id matters: "zivu-hits/" matches the list's own title but not a
    // path through "zivu-hits-row:0".
    for (const auto* r : window->last_frame().find_all("title"))
      if (r->path.find(list + "/") != std::string::npos) return r->text.value_or("");
    return "(none)";
  }
  const Side& side() { return fake.read(cx.app()).side->read(cx.app()); }
  // Calls the pane directly instead of clicking a segment, so that values no segment offers can be
  // tried as well.
  void pane(const std::string& value) {
    fake.read(cx.app()).side->update(cx.app(), [&](Side& s, Side::Cx& c) { s.choose_pane(value, c); });
    settle();
  }
  std::vector<std::string> calls() { return fake.read(cx.app()).calls; }
  // The text is typed into the input as it stands, without clearing it, so a second call in one
  // test would have to deal with the first query.
  void search_for(const std::string& query) {
    window->input().focus(side().input().read(cx.app()).focus_handle());
    input->type_text(query);
    ASSERT_TRUE(input->key("enter"));
    settle();
  }

  orv_gui::Entity<FakeWindow> fake;
  std::unique_ptr<orv_gui::SyntheticInput> input;
};

TEST(SidePaneValues, RowIds) {
  // One leading plus and leading zeros are accepted; a minus, a space, a second plus, trailing
  // letters and a number too large for the index are not. Refusing "missed-0" is what keeps such a
  // row from being taken for hit 0.
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> ids = {
      {"0", 0}, {"12", 12}, {"+3", 3}, {"007", 7}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {"1a", std::nullopt}, {" 1", std::nullopt}, {"missed-0", std::nullopt}, {"++1", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [id, index] : ids) EXPECT_EQ(menus::read_decimal(id), index) << id;
}

TEST_F(SidePaneTest, TheSwitchShowsThePaneItsValueChooses) {
  struct Case {
    const char* value;
    const char* shown;  // an element only that pane draws
    const char* selected;
  };
  // The order matters: "Search" comes while the outline is shown, so its result proves that an
  // unknown value goes to the files pane rather than leaving the pane as it was. The values are
  // case-sensitive.
  const Case cases[] = {{"outline", "zivu-no-outline", "outline"}, {"search", "zivu-search", "search"},
                        {"files", "zivu-no-recent", "files"},      {"outline", "zivu-no-outline", "outline"},
                        {"Search", "zivu-no-recent", "files"},     {"", "zivu-no-recent", "files"}};
  for (const Case& c : cases) {
    pane(c.value);
    EXPECT_TRUE(shows(c.shown)) << c.value;
    EXPECT_EQ(side().pane(), menus::pane_of_choice(c.selected)) << c.value;
  }
  click("segment:2");
  EXPECT_TRUE(shows("zivu-search"));
}

TEST_F(SidePaneTest, FilesShowTheRecentListOrTheOpenedFolder) {
  EXPECT_TRUE(shows("zivu-no-recent"));
  EXPECT_TRUE(shows("zivu-open"));
  EXPECT_FALSE(shows("zivu-recent"));

  change([](FakeWindow& w) { w.shown.recent = {"/home/u/docs/a.md", "/home/u/notes"}; });
  EXPECT_FALSE(shows("zivu-no-recent"));
  ASSERT_TRUE(shows("zivu-recent-row:/home/u/docs/a.md"));
  EXPECT_EQ(title_of("zivu-recent"), "Recent");
  EXPECT_EQ(text_in("zivu-recent-row:/home/u/docs/a.md"), "a.md\n/home/u/docs") << "the label, then the folder as the detail";
  click("zivu-recent-row:/home/u/docs/a.md");
  click("zivu-recent-row:/home/u/notes");
  click("zivu-clear-recent");
  // The fake just records the clearing and keeps its recent paths, so the folder set next has to
  // win over a list that is not empty.
  EXPECT_EQ(calls(), (std::vector<std::string>{"open /home/u/docs/a.md", "open /home/u/notes", "clear recent"}));

  change([](FakeWindow& w) {
    w.shown.folder = "/home/u/notes";
    w.shown.folder_files = {"a.md", "plan/b.md"};
  });
  EXPECT_TRUE(shows("zivu-files"));
  EXPECT_FALSE(shows("zivu-recent"));
}

TEST_F(SidePaneTest, TheOutlineFollowsTheActiveDocumentAndJumps) {
  pane("outline");
  EXPECT_TRUE(shows("zivu-no-outline"));

  auto plain = make("just text\n");
  change([&](FakeWindow& w) {
    w.shown.active_tab = 1;
    w.shown.document = plain;
  });
  EXPECT_TRUE(shows("zivu-no-headings"));

  std::string text = "# One\n\ntext\n\n## Two\n\n";
  for (int i = 0; i < 6; ++i) text += "line\n";
  text += "### Three\nend\n";
  auto doc = make(text);
  change([&](FakeWindow& w) { w.shown.document = doc; });
  ASSERT_TRUE(shows("zivu-outline"));
  // Outline items count from 0 in document order, so item 2 is "### Three" and item 1 is "## Two".
  click("item-2");
  const auto& caret = doc.read(cx.app()).source.read(cx.app()).cursors().back();
  EXPECT_EQ(caret.start(), text.find("### Three"));
  click("item-1");
  EXPECT_EQ(doc.read(cx.app()).source.read(cx.app()).cursors().back().start(), text.find("## Two"));
}

// Each heading's line is the number of line feeds before it, for headings of every form.
TEST_F(SidePaneTest, OutlineLinesAreTheHeadingsOwn) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += fmt::format("# Atx {}\n\ntext\n", i);
    if (i % 3 == 0) text += fmt::format("\nSetext {}\n---\n", i);
    // A heading mark inside a code fence must not add an entry, though its lines still count for
    // the headings after it.
    if (i % 5 == 0) text += "\n```\n# not a heading\n```\n";
    if (i % 7 == 0) text += fmt::format("\n> ## Quoted {}\n", i);
    // Adds zero to three blank lines, so the distance between headings varies and a wrong count
    // cannot fit by a fixed step.
    for (int k = 0; k < i % 4; ++k) text += "\n";
  }
  auto doc = make(text);
  const auto headings = doc.read(cx.app()).headings(cx.app());
  const auto entries = outline_of(doc.read(cx.app()), cx.app());
  ASSERT_EQ(entries.size(), headings.size());
  // The loop writes 200 headings with a leading #, so a larger number shows that other forms are
  // found too, and that two empty lists did not pass as equal.
  ASSERT_GT(entries.size(), 200u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The line feeds before a heading's start give its line counted from 0; this plain count
    // checks the numbers that outline_of gives.
    const auto before = std::string_view(text).substr(0, headings[i].start);
    ASSERT_EQ(entries[i].line, static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n')))
        << entries[i].text;
  }
}

TEST_F(SidePaneTest, SearchRowsScopeAndTheNote) {
  pane("search");
  EXPECT_TRUE(shows("zivu-search"));
  // The pane switch has three segments; the scope adds "This file", and "Folder" with a folder open.
  EXPECT_EQ(window->last_frame().find_all("segment:0").size(), 2u);
  EXPECT_EQ(window->last_frame().find_all("segment:1").size(), 1u);
  change([](FakeWindow& w) { w.shown.folder = "/docs"; });
  EXPECT_EQ(window->last_frame().find_all("segment:1").size(), 2u);

  // Two lines of the active tab hold the query; Enter searches.
  change([](FakeWindow& w) {
    w.shown.active_tab = 4;
    w.texts[4] = "alpha\n  beta Gamma\ngamma\n";
  });
  search_for("gamma");
  // The query matches "Gamma" as well as "gamma", so the case of letters does not count here.
  ASSERT_EQ(side().search_state().hits.size(), 2u);
  // The row's text loses the two leading spaces, but the column does not: "Gamma" begins at 7 in
  // the full line. The click below therefore reports 1:7, while the row shows the line as 2,
  // counted from 1.
  EXPECT_EQ(side().search_state().hits[0].text, "beta Gamma");
  EXPECT_EQ(title_of("zivu-hits"), "Results");
  EXPECT_EQ(text_in("zivu-hits-row:0"), "beta Gamma\ntab 4:2") << "the hit's line, then its file and line number";
  click("zivu-hits-row:0");
  EXPECT_EQ(calls(), std::vector<std::string>{"open tab 4 in tab 4 at 1:7"});

  // A switch to another tab searches again in "This file".
  change([](FakeWindow& w) {
    w.shown.active_tab = 5;
    w.texts[5] = "no match\n";
  });
  // Nobody pressed Enter again: the change of the active tab alone replaced the two old hits with
  // the empty result of tab 5.
  EXPECT_TRUE(side().search_state().hits.empty());
  EXPECT_EQ(side().search_state().tab, std::optional<TabId>(5));
}

TEST_F(SidePaneTest, MissedFilesComeFirstAndDoNothing) {
  testing::TempDir dir;
  testing::write_file(dir / "a.md", "find here\n");
  // These bytes are not valid UTF-8, so the file is missed although it exists; gone.md, which is
  // never written, is the second missed file.
  testing::write_file(dir / "b.md", "\xff\xfe bad");
  std::string many;
  // With the one line in a.md this makes 601 matches, enough to pass the limit of 500 and bring up
  // the note.
  for (int i = 0; i < 600; ++i) many += "find\n";
  testing::write_file(dir / "c.md", many);
  pane("search");
  change([&](FakeWindow& w) {
    w.shown.folder = dir.path();
    w.shown.folder_files = {"a.md", "b.md", "gone.md", "c.md"};
    w.shown.folder_revision = 1;
  });
  // The folder is set before this because the folder scope is offered with a folder open.
  fake.read(cx.app()).side->update(cx.app(), [](Side& s, Side::Cx& c) { s.choose_scope("folder", c); });
  settle();
  search_for("find");
  const SearchState& s = side().search_state();
  ASSERT_EQ(s.missed.size(), 2u);
  ASSERT_EQ(s.hits.size(), 500u);
  EXPECT_TRUE(shows("zivu-hits-row:missed-0"));
  EXPECT_TRUE(shows("zivu-hits-row:missed-1"));
  EXPECT_EQ(text_in("zivu-search-more"), "The first 500 results");
  click("zivu-hits-row:missed-0");
  EXPECT_TRUE(calls().empty());
  click("zivu-hits-row:0");
  // Hits are numbered apart from the missed rows, so row 0 is the match in a.md even though two
  // missed rows stand above it. A hit from the folder names no tab.
  EXPECT_EQ(calls(), std::vector<std::string>{fmt::format("open {} in tab none at 0:0", (dir / "a.md").string())});

  // A new listing in folder scope searches again; fewer hits take the note away.
  testing::write_file(dir / "c.md", "find\n");
  // The paths stay the same and just the revision changes, so that number is what tells the pane
  // to search again. One match is left in a.md and one in c.md.
  change([](FakeWindow& w) { w.shown.folder_revision = 2; });
  EXPECT_EQ(side().search_state().hits.size(), 2u);
  EXPECT_FALSE(shows("zivu-search-more"));
}

TEST_F(SidePaneTest, AWindowThatIsGoneDrawsNothing) {
  change([](FakeWindow& w) { w.shown.recent = {"/a.md"}; });
  ASSERT_TRUE(shows("zivu-pane"));
  // The pane is still a child of the drawn root, so it has to cope with a host that answers
  // nothing and draw no part of itself, not even the recent list it showed before.
  change([](FakeWindow& w) { w.gone = true; });
  EXPECT_FALSE(shows("zivu-pane"));
  EXPECT_FALSE(shows("zivu-recent"));
}

}  // namespace
}  // namespace orv_zivu::features
