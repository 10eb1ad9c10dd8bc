// The editor's menus end to end, in English and in Chinese as the desktop's locale chooses: menus
// opened with a press on their title and walked with the keys, entries picked with Enter and with
// the pointer, a submenu opened by resting on its row and by the right key, and each entry doing
// its work on the document; the bar reached from the keys alone; and a shot of an open menu, drawn
// over the page, kept for a look when ORV_ZIVU_E2E_SHOTS names a folder.
#include "menus_e2e.hpp"

#include <orv_gui/scene/paint.hpp>

#include <nlohmann/json.hpp>

#include <set>

namespace orv_zivu::e2e {
namespace {

constexpr std::string_view kMenuNotes = "Title line\n\nBody text.\n";
// What Insert Table puts in at the end of the source: three columns, a header and two rows.
constexpr std::string_view kTable =
    "\n|      |      |      |\n| ---- | ---- | ---- |\n|      |      |      |\n|      |      |      |";

class MenusE2e : public MenusRun {
 protected:
  // The script's end: the document saved, which the status bar says in the language, and quit.
  std::string save_and_quit() const {
    return fmt::format("key secondary-s\nwait-parked\nwait-text zivu-state {}\nquit\n", text("office.state.saved"));
  }

  void expect_ran(const Ran& r) {
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    EXPECT_NE(r.log.find(fmt::format("-> {}", language().tag)), std::string::npos) << "the locale chose the language";
  }
};

TEST_P(MenusE2e, EntriesPickedWithThePointerAndTheKeysDoTheirWork) {
  const fs::path file = work() / "notes.md";
  write_text(file, kMenuNotes);
  std::string script = "wait-for zivu-view-document\n";
  // The four titles of the editor follow the application menu and File, in the language.
  for (const char* action : {"zivu::CopyPlain", "zivu::Heading1", "zivu::Strong", "zivu::ToggleSource"})
    script += fmt::format("wait-text {} {}\n", title_ref(place(action).title), place(action).name);
  // View by the pointer, Source by the pointer.
  script += open_by_pointer(place("zivu::SourceMode")) + pick_by_pointer(place("zivu::SourceMode")) + "wait-parked\n";
  // Paragraph by the pointer, walked down to Heading 2 and run with Enter, on the first line.
  script += "key secondary-home\n" + open_by_pointer(place("zivu::Heading2")) + pick_by_keys(place("zivu::Heading2")) +
            "wait-parked\n";
  // The Table submenu opened by resting on its row, Insert Table pressed, at the end.
  script += "key secondary-end\n" + open_by_pointer(place("zivu::InsertTable")) + pick_by_pointer(place("zivu::InsertTable")) +
            "wait-parked\n";
  // Horizontal Line lies below the Paragraph menu's end: the wheel brings it up, the pointer runs
  // it, on the first line.
  script += "key secondary-home\n" + open_by_pointer(place("zivu::Rule")) + pick_by_pointer(place("zivu::Rule")) +
            "wait-parked\n";
  // Edit by the pointer; "up" on a menu without a mark marks its last entry, Find and Replace.
  script += open_by_pointer(place("office::FindReplace")) + "key up\nkey enter\nwait-for zivu-find-layer\n";
  Ran r = run_in_language(script + save_and_quit(), {"notes.md"});
  expect_ran(r);
  EXPECT_NE(r.log.find("zivu: switches to source"), std::string::npos);
  EXPECT_NE(r.log.find("zivu: find opens on tab 0"), std::string::npos);
  EXPECT_EQ(file_text(file), "---\n\n## Title line\n\nBody text.\n" + std::string(kTable));
}

// The document's context menu, opened with the secondary button on a block in the visual mode:
// its rows in the language, the block kind's submenu opened by resting on it and an entry pressed,
// and the Insert submenu walked with the keys.
TEST_P(MenusE2e, TheDocumentsContextMenuRunsItsEntries) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Title line\n\nBody text.\n");
  // A block's menu: the edit buttons, Copy / Paste As, the format and block buttons, then the
  // block kind's submenu and Insert, the last row.
  constexpr std::size_t kKindRow = 6, kHeading3 = 2;
  const std::string menu = "zivu-menu/panel-0", sub = "zivu-menu/panel-1";
  std::string script = "wait-for zivu-view-document\nwait-parked\n";
  script += fmt::format("right-click zivu-view-document>block:0\nwait-text {}>row:{} {}\n", menu, kKindRow, text("zivu.block.h1"));
  script += fmt::format("hover {}>row:{}\nwait-text {}>row:{} {}\n", menu, kKindRow, sub, kHeading3, text("zivu.block.h3"));
  script += fmt::format("click {}>row:{}\nwait-gone {}\nwait-parked\n", sub, kHeading3, menu);
  // On the paragraph: "up" marks Insert, "right" opens it with Image marked; Horizontal Line is
  // three entries further down.
  script += fmt::format("right-click zivu-view-document>block:1\nwait-for {}\nkey up\nkey right\n", menu);
  script += fmt::format("wait-text {}>row:4 {}\nkey down down down\nkey enter\nwait-gone {}\nwait-parked\n", sub,
                        text("zivu.block.rule"), menu);
  Ran r = run_in_language(script + save_and_quit(), {"notes.md"});
  expect_ran(r);
  EXPECT_EQ(file_text(file), "### Title line\n\nBody text.\n\n---\n\n\n");
}

// Every menu of the editor runs its entries on the document, one line each, with the pointer and
// with the keys by turns: the formats wrap a selected line, the block entries turn a line into
// their block, Edit copies the whole text as Markdown and pastes it back as plain text, and View
// shows the preview.
TEST_P(MenusE2e, EachMenusEntriesWorkOnTheLineTheCaretIsOn) {
  const fs::path file = work() / "notes.md";
  write_text(file, "one\n\ntwo\n\nthree\n\nfour\n\nfive\n");
  struct Step {
    const char* action;
    std::size_t line;  // the source line the caret goes to, from 0; every other line is blank
    bool select;       // the line selected first
    bool by_pointer;
  };
  const Step steps[] = {
      {"zivu::Strong", 0, true, true},       {"zivu::Emphasis", 2, true, false}, {"zivu::InlineCode", 4, true, true},
      {"zivu::Quote", 6, false, false},      {"zivu::OrderedList", 8, false, true},
  };
  std::string script = "wait-for zivu-view-document\naction zivu::SourceMode\nwait-parked\n";
  for (const Step& s : steps) {
    script += "key secondary-home\n";
    for (std::size_t i = 0; i < s.line; ++i) script += "key down\n";
    script += s.select ? "key end\nkey shift-home\n" : "";
    const MenuPlace& p = place(s.action);
    script += open_by_pointer(p) + (s.by_pointer ? pick_by_pointer(p) : pick_by_keys(p)) + "wait-parked\n";
  }
  const MenuPlace& copy = place("zivu::CopyMarkdown");
  const MenuPlace& paste = place("zivu::PastePlain");
  const MenuPlace& preview = place("zivu::PreviewMode");
  script += "key secondary-a\n" + open_by_pointer(copy) + pick_by_pointer(copy) + "wait-parked\n";
  script += "key secondary-end\n" + open_by_pointer(paste) + pick_by_keys(paste) + "wait-parked\n";
  script += open_by_pointer(preview) + pick_by_keys(preview) + "wait-parked\n";
  Ran r = run_in_language(script + save_and_quit(), {"notes.md"});
  expect_ran(r);
  const std::string formatted = "**one**\n\n*two*\n\n`three`\n\n> four\n\n1. five\n";
  EXPECT_EQ(file_text(file), formatted + formatted);
  EXPECT_NE(r.log.find(fmt::format("zivu: {} bytes copied as Markdown", formatted.size())), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("zivu: switches to preview"), std::string::npos);
}

// No key of the window moves the focus onto the bar (neither the focus keys nor F10 reach it), so
// the script puts it there as a press would; from then on only keys are used.
TEST_P(MenusE2e, TheKeysAloneWalkTheTitlesAMenuAndASubmenu) {
  const fs::path file = work() / "notes.md";
  write_text(file, kMenuNotes);
  const MenuPlace& toggle = place("zivu::ToggleSource");
  const MenuPlace& table = place("zivu::InsertTable");
  std::string script = "wait-for zivu-view-document\nfocus menu-bar\n";
  // From the application menu right to View, down opens it with its first row, Source Code Mode,
  // marked; Enter runs it.
  for (std::size_t i = 0; i < toggle.title; ++i) script += "key right\n";
  script += fmt::format("key down\nwait-text {} {}\n", row_ref(0, toggle.row), toggle.label);
  for (std::size_t i = 1; i < toggle.down; ++i) script += "key down\n";
  script += fmt::format("key enter\nwait-gone {}\nwait-parked\nkey secondary-end\n", level_ref(0));
  // The bar keeps the title it used last: left from View to Paragraph, down opens it marked, and
  // the marked row walks to Table, whose submenu opens with right and runs Insert Table.
  script += "focus menu-bar\n";
  for (std::size_t i = table.title; i < toggle.title; ++i) script += "key left\n";
  script += fmt::format("key down\nwait-text {} {}\n", row_ref(0, 0), place("zivu::Heading1").label);
  for (std::size_t i = 1; i < table.down; ++i) script += "key down\n";
  script += fmt::format("key right\nwait-text {} {}\n", row_ref(1, *table.sub_row), table.label);
  for (std::size_t i = 0; i < table.sub_down; ++i) script += "key down\n";
  script += fmt::format("key enter\nwait-gone {}\nwait-parked\n", level_ref(0));
  // Escape closes an open menu and runs nothing.
  script += fmt::format("focus menu-bar\nkey down\nwait-for {}\nkey escape\nwait-gone {}\n", level_ref(0), level_ref(0));
  Ran r = run_in_language(script + save_and_quit(), {"notes.md"});
  expect_ran(r);
  EXPECT_NE(r.log.find("zivu: switches to source"), std::string::npos);
  EXPECT_EQ(file_text(file), std::string(kMenuNotes) + std::string(kTable));
}

// The look entries picked from the View menu are kept in the look file, and the menu, opened
// again, marks exactly the look's entries: the focus flag, one width and one font.
TEST_P(MenusE2e, TheViewMenuMarksTheLookItsEntriesChose) {
  write_text(work() / "notes.md", kMenuNotes);
  const fs::path dump = root() / "view.json";
  const MenuPlace& focus = place("zivu::FocusMode");
  const MenuPlace& serif = place("zivu::Serif");
  std::string script = "wait-for zivu-view-document\n" + open_by_pointer(focus) + pick_by_pointer(focus) + "wait-parked\n" +
                       open_by_pointer(serif) + pick_by_keys(serif) + "wait-parked\n" + open_by_pointer(focus) +
                       fmt::format("wait-parked\ndump {}\nkey escape\nwait-gone {}\nquit\n", dump.string(), level_ref(0));
  Ran r = run_in_language(script, {"notes.md"});
  expect_ran(r);
  const auto kept = nlohmann::json::parse(file_text(app_folder() / "look.json"), nullptr, false);
  ASSERT_TRUE(kept.is_object()) << file_text(app_folder() / "look.json");
  EXPECT_TRUE(kept.value("focus", false));
  EXPECT_EQ(kept.value("font", ""), "serif");
  EXPECT_EQ(kept.value("width", ""), "medium");
  std::set<std::string> marked;
  const auto frame = nlohmann::json::parse(file_text(dump));
  for (const auto& e : frame["elements"]) {
    const std::string path = e["path"];
    if (!std::string(e["id"]).starts_with("row:") || path.find(level_ref(0) + "/") == std::string::npos) continue;
    const auto a11y = e.find("a11y");
    if (a11y == e.end() || !a11y->is_object()) continue;
    for (const auto& state : (*a11y)["states"])
      if (state == "checked") marked.insert((*a11y)["name"]);
  }
  EXPECT_EQ(marked, (std::set<std::string>{focus.label, place("zivu::Medium").label, serif.label}));
}

// The share of pixels inside `area` that differ between two shots of one window.
double changed_share(const orv_gui::RgbaImage& a, const orv_gui::RgbaImage& b, const orv_gui::Bounds& area, float scale) {
  const auto x0 = static_cast<uint32_t>(area.origin.x * scale), y0 = static_cast<uint32_t>(area.origin.y * scale);
  const auto x1 = std::min<uint32_t>(a.width, static_cast<uint32_t>((area.origin.x + area.size.width) * scale));
  const auto y1 = std::min<uint32_t>(a.height, static_cast<uint32_t>((area.origin.y + area.size.height) * scale));
  std::size_t changed = 0, all = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x, ++all) changed += a.at(x, y) != b.at(x, y);
  return all ? static_cast<double>(changed) / static_cast<double>(all) : 0.0;
}

TEST_P(MenusE2e, AShotOfAnOpenMenuShowsItOverThePage) {
  const MenuPlace& table = place("zivu::InsertTable");
  fs::copy_file(ORV_ZIVU_TEST_DATA "/../../../../examples/welcome.md", work() / "welcome.md");
  const fs::path closed = root() / "closed.png", open = root() / "open.png", dump = root() / "open.json";
  // The page first, then the Paragraph menu with its Table submenu once they are still: the window
  // owes frames while their entrance runs.
  Ran r = run_in_language(fmt::format("wait-for zivu-view-document\nwait-parked\nshot {}\n", closed.string()) +
                              open_by_pointer(table) + scroll_to_row(0, table.row) +
                              fmt::format("hover {}\nwait-text {} {}\nwait-parked\n", row_ref(0, table.row),
                                          row_ref(1, *table.sub_row), table.label) +
                              fmt::format("shot {}\ndump {}\nquit\n", open.string(), dump.string()),
                          {"welcome.md"});
  expect_ran(r);
  if (const char* keep = std::getenv("ORV_ZIVU_E2E_SHOTS"); keep && *keep) {
    fs::create_directories(keep);
    fs::copy_file(open, fs::path(keep) / fmt::format("menu-{}.png", language().tag), fs::copy_options::overwrite_existing);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto before = orv_gui::read_png(closed.string());
  auto after = orv_gui::read_png(open.string());
  ASSERT_TRUE(before && after) << (before ? after.error().text() : before.error().text());
  ASSERT_EQ(before->width, after->width);
  ASSERT_EQ(before->height, after->height);
  const auto frame = nlohmann::json::parse(file_text(dump));
  const float scale = frame["scale"].get<float>();
  EXPECT_EQ(after->width, static_cast<uint32_t>(frame["viewport"][0].get<float>() * scale));
  // Each open level is drawn over the page: every row it shows has its label's ink where the
  // page was, whether the page there held text or nothing.
  auto bounds_of = [](const nlohmann::json& e) {
    const auto& b = e["bounds"];
    return orv_gui::Bounds{{b[0].get<float>(), b[1].get<float>()}, {b[2].get<float>(), b[3].get<float>()}};
  };
  for (int level : {0, 1}) {
    SCOPED_TRACE(level_ref(level));
    std::optional<orv_gui::Bounds> panel;
    for (const auto& e : frame["elements"])
      if (e["id"] == level_ref(level)) panel = bounds_of(e);
    ASSERT_TRUE(panel.has_value());
    std::size_t rows = 0;
    for (const auto& e : frame["elements"]) {
      const std::string id = e["id"], path = e["path"];
      if (!id.starts_with("row:") || path.find(level_ref(level) + "/") == std::string::npos) continue;
      const orv_gui::Bounds row = bounds_of(e);
      if (row.origin.y < panel->origin.y || row.origin.y + row.size.height > panel->origin.y + panel->size.height) continue;
      ++rows;
      EXPECT_GT(changed_share(*before, *after, row, scale), 0.03) << id << " " << e["text"];
    }
    EXPECT_GE(rows, 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenusE2e, ::testing::ValuesIn(kLanguages), language_name);

// The language setting chosen in the settings window goes before the desktop's locale: an English
// desktop with Chinese chosen draws the menus in Chinese, and a pick runs as in any language.
class MenusBySetting : public MenusRun {};

TEST_P(MenusBySetting, TheLanguageSettingGoesBeforeTheLocale) {
  write_text(app_folder().parent_path() / "settings.json", R"({"language": "zh-CN"})");
  write_text(work() / "notes.md", kMenuNotes);
  const MenuPlace& heading = place("zivu::Heading1");
  std::string script = "wait-for zivu-view-document\naction zivu::SourceMode\nwait-parked\nkey secondary-home\n";
  for (const char* action : {"zivu::CopyPlain", "zivu::Heading1", "zivu::Strong", "zivu::ToggleSource"})
    script += fmt::format("wait-text {} {}\n", title_ref(place(action).title), place(action).name);
  script += open_by_pointer(heading) + pick_by_pointer(heading) + "wait-parked\nkey secondary-s\nwait-parked\n" +
            fmt::format("wait-text zivu-state {}\nquit\n", text("office.state.saved"));
  Ran r = run_in_language(script, {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  EXPECT_NE(r.log.find("i18n: locale zh-CN -> zh-CN"), std::string::npos) << r.log;
  EXPECT_EQ(file_text(work() / "notes.md"), "# Title line\n\nBody text.\n");
}

// The desktop says English; the run's labels are the Chinese ones the setting asks for.
INSTANTIATE_TEST_SUITE_P(Languages, MenusBySetting, ::testing::Values(Language{"zh-CN", "en_US.UTF-8"}), language_name);

}  // namespace
}  // namespace orv_zivu::e2e
