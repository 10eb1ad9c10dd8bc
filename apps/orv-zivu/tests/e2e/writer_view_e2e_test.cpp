// The writer's second round through the real window on a fresh home: the visual view keeps the
// caret in sight as lines are typed and the caret moves, a table command leaves the caret in its
// new cell, a press on a task's box ticks it in the file, the outline jumps in the visual mode, a
// clipboard of HTML alone pastes its text, and a second right-click moves the context menu. The
// file's bytes and the drawn frame are the checks.
#include "menus_e2e.hpp"
#include "writer_run.hpp"

#include <orv_gui/scene/paint.hpp>

#include <nlohmann/json.hpp>

#include <sstream>

namespace orv_zivu::e2e {
namespace {

orv_gui::Bounds view_bounds_of(const nlohmann::json& e) {
  const auto& b = e["bounds"];
  return orv_gui::Bounds{{b[0].get<float>(), b[1].get<float>()}, {b[2].get<float>(), b[3].get<float>()}};
}

// The first element of a dump whose own id is `id` and whose path holds `within`, or null.
const nlohmann::json* view_element(const nlohmann::json& frame, std::string_view id, std::string_view within = {}) {
  for (const auto& e : frame["elements"])
    if (e["id"] == id && std::string(e["path"]).find(within) != std::string::npos) return &e;
  return nullptr;
}

// Whether the document view of a dump shows a line whose text is `text` whole.
bool document_shows(const nlohmann::json& frame, std::string_view text) {
  const nlohmann::json* list = view_element(frame, "visual", "zivu-view-document");
  if (!list) return false;
  const orv_gui::Bounds l = view_bounds_of(*list);
  for (const auto& e : frame["elements"]) {
    if (!e["text"].is_string() || e["text"] != text) continue;
    if (std::string(e["path"]).find("zivu-view-document") == std::string::npos) continue;
    const orv_gui::Bounds b = view_bounds_of(e);
    if (b.origin.y >= l.origin.y - 1 && b.origin.y + b.size.height <= l.origin.y + l.size.height + 1) return true;
  }
  return false;
}

class WriterViewE2e : public WriterRun {
 protected:
  nlohmann::json frame(std::string_view name) {
    auto f = nlohmann::json::parse(file_text(root() / fmt::format("{}.json", name)), nullptr, false);
    EXPECT_TRUE(f.is_object()) << name;
    return f;
  }

  // The open block's input, or the open cell, lies inside the block list's view.
  void expect_open_in_view(const nlohmann::json& f, std::string_view open_id = "open-block") {
    const nlohmann::json* list = view_element(f, "visual", "zivu-view-document");
    const nlohmann::json* open = view_element(f, open_id, "zivu-view-document");
    ASSERT_TRUE(list && open) << open_id;
    const orv_gui::Bounds l = view_bounds_of(*list), o = view_bounds_of(*open);
    // The caret stands at the end of what was typed: the open element's last line.
    EXPECT_LE(o.origin.y + o.size.height, l.origin.y + l.size.height + 1) << "below the view";
    EXPECT_GE(o.origin.y + o.size.height, l.origin.y) << "above the view";
  }
};

struct ViewCommandCase {
  const char* name;
  std::string_view text;  // the file before
  std::string command;    // the script's lines
  std::string_view saved;
};

std::string view_paragraphs(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += fmt::format("Paragraph {} of the document.\n\n", i);
  return text;
}

TEST_F(WriterViewE2e, TheViewFollowsTheCaretAsLinesAreTyped) {
  std::string script = "wait-for zivu-view-document\nwait-parked\n";
  for (int i = 0; i < 50; ++i) script += fmt::format("type line {}\nkey enter\n", i);
  script += "type the end\nwait-parked\n" + dump_line("typed");
  const std::string saved = saved_after("", script);
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += fmt::format("line {}\n", i);
  EXPECT_EQ(saved, expected + "the end");
  expect_open_in_view(frame("typed"));
}

TEST_F(WriterViewE2e, TheViewFollowsTheCaretThatArrowsAndPagesMove) {
  struct Case {
    const char* name;
    std::string keys;
    int at_least;  // the paragraph the caret reaches, at least
  };
  std::string sixty_downs;
  for (int i = 0; i < 60; ++i) sixty_downs += "key down\n";
  const Case cases[] = {
      {"down arrows", sixty_downs, 30},
      {"page down", "key pagedown\nkey pagedown\nkey pagedown\n", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = saved_after(view_paragraphs(120), "wait-for zivu-view-document>block:0\nclick zivu-view-document>block:0\n" +
                                                               c.keys + "wait-parked\n" + dump_line("moved") +
                                                               "type XYZ\nkey escape\nwait-parked\n");
    const size_t typed = saved.find("XYZ");
    ASSERT_NE(typed, std::string::npos) << saved;
    const size_t number = saved.rfind("Paragraph ", typed);
    ASSERT_NE(number, std::string::npos);
    EXPECT_GE(std::stoi(saved.substr(number + 10)), c.at_least) << saved.substr(number, 40);
    expect_open_in_view(frame("moved"));
  }
}

TEST_F(WriterViewE2e, APressInATableCellFarDownKeepsTheViewThere) {
  const std::string saved = saved_after(view_paragraphs(80) + "| a | b |\n| - | - |\n| 1 | 2 |\n",
                                        "wait-for zivu-view-document>block:0\n"
                                        // The document's end in view, and nothing open there.
                                        "click zivu-view-document>block:0\n"
                                        "key secondary-end\n"
                                        "key escape\n"
                                        "wait-parked\n"
                                        "wait-for zivu-view-document>cell-0-1-0\n"
                                        "click zivu-view-document>cell-0-1-0\n"
                                        "wait-parked\n" +
                                            dump_line("cell") +
                                            "key end\ntype 9\nkey escape\nwait-parked\n");
  EXPECT_NE(saved.find("| 19 | 2 |"), std::string::npos) << saved;
  expect_open_in_view(frame("cell"), "open-cell");
}

// Every row and column command: the caret stands in the new (or nearest) cell, open, and what is
// typed next fills it. The command sets the table out again, and the cell keeps the width typed into.
TEST_F(WriterViewE2e, TypingAfterATableCommandFillsTheCellItLeavesOpen) {
  constexpr std::string_view kTable = "| a | b |\n| - | - |\n| 1 | 2 |\n";
  const ViewCommandCase cases[] = {
      {"add row below", kTable, "action zivu::RowBelow\n", "| a    | b    |\n| ---- | ---- |\n| 1    | 2    |\n| new     |      |\n"},
      {"secondary-enter", kTable, "key secondary-enter\n", "| a    | b    |\n| ---- | ---- |\n| 1    | 2    |\n| new     |      |\n"},
      {"add row above", kTable, "action zivu::RowAbove\n", "| a    | b    |\n| ---- | ---- |\n| new     |      |\n| 1    | 2    |\n"},
      {"add column after", kTable, "action zivu::ColumnRight\n", "| a    |      | b    |\n| ---- | ---- | ---- |\n| 1    | new     | 2    |\n"},
      {"delete row", "| a | b |\n| - | - |\n| 1 | 2 |\n| 3 | 4 |\n", "action zivu::DeleteRow\n",
       "| a    | b    |\n| ---- | ---- |\n| new3    | 4    |\n"},
  };
  for (const ViewCommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved_after(c.text, "wait-for zivu-view-document>cell-0-1-0\nclick zivu-view-document>cell-0-1-0\nkey end\n" +
                                      c.command + "wait-parked\ntype new\nkey escape\nwait-parked\n"),
              c.saved);
  }
}

// Code is drawn one glyph per character: a row of "-->" draws as the rows of its characters alone
// in their cells, laid over each other; the code face's ligature would draw one long arrow.
TEST_F(WriterViewE2e, CodeInTheSourceModeDrawsEveryCharacterAsTyped) {
  const fs::path shot = root() / "code.png";
  write_text(work() / "notes.md", "-->\n-  \n - \n  >\n->>\n-  \n > \n  >\n\n");
  Ran r = run("wait-for zivu-view-document\naction zivu::SourceMode\nwait-parked\nkey secondary-end\nwait-parked\n" +
                  dump_line("code") + "shot " + shot.string() + "\nquit\n",
              {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  const nlohmann::json f = frame("code");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto image = orv_gui::read_png(shot.string());
  ASSERT_TRUE(image) << image.error().text();
  const float scale = f["scale"].get<float>();
  auto row = [&](int line) { return view_element(f, fmt::format("code:{}", line)); };
  auto darkness = [&](const orv_gui::Bounds& b, float x, float y) {
    const orv_gui::Rgba8 p = image->at(static_cast<uint32_t>((b.origin.x + x) * scale), static_cast<uint32_t>((b.origin.y + y) * scale));
    return 255 * 3 - (int(p.r) + int(p.g) + int(p.b));
  };
  for (int first : {0, 4}) {
    SCOPED_TRACE(first == 0 ? "-->" : "->>");
    const nlohmann::json* whole = row(first);
    ASSERT_NE(whole, nullptr);
    const orv_gui::Bounds w = view_bounds_of(*whole);
    int differing = 0, ink = 0;
    for (float y = 0; y < w.size.height; y += 1 / scale)
      for (float x = 0; x < std::min(w.size.width, 120.0f); x += 1 / scale) {
        int alone = 0;
        for (int k = 1; k <= 3; ++k) alone = std::max(alone, darkness(view_bounds_of(*row(first + k)), x, y));
        const int drawn = darkness(w, x, y);
        ink += drawn > 200;
        differing += std::abs(drawn - alone) > 200;
      }
    EXPECT_GT(ink, 10) << "the characters are drawn";
    EXPECT_LT(differing, 4) << "the characters stand as they do alone";
  }
}

TEST_F(WriterViewE2e, AnOutlineEntryShowsItsHeadingInTheVisualMode) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += fmt::format("## Section {}\n\n", i) + view_paragraphs(6);
  const std::string saved = saved_after(text,
                                        "wait-for zivu-view-document>block:0\n"
                                        "wait-parked\n"
                                        "click zivu-pane>segment:1\n"
                                        "wait-for zivu-outline>item-12\n"
                                        "click zivu-outline>item-12\n"
                                        "wait-parked\n" +
                                            dump_line("jumped"));
  EXPECT_EQ(saved, text);
  EXPECT_TRUE(document_shows(frame("jumped"), "Section 12")) << "the heading is in the view";
}

// A hundred thousand headings: the outline draws only the rows in view, the wheel brings others
// in, an entry scrolled to shows its heading, and one wheel step of as many lines as there are
// headings lands at the last one, at the outline's bottom.
TEST_F(WriterViewE2e, AnOutlineOfAHundredThousandHeadingsScrollsAndJumps) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += fmt::format("## Section {}\n", i);
  const std::string saved = saved_after(text,
                                        "wait-for zivu-view-document>block:0\n"
                                        "wait-parked\n"
                                        "click zivu-pane>segment:1\n"
                                        "wait-for zivu-outline>item-0\n" +
                                            dump_line("first") +
                                            "scroll zivu-outline>item-3 0 -20 lines\n"
                                            "wait-for zivu-outline>item-30\n"
                                            "click zivu-outline>item-30\n"
                                            "wait-parked\n" +
                                            dump_line("jumped") +
                                            "scroll zivu-outline>item-30 0 -100000 lines\n"
                                            "wait-for zivu-outline>item-99999\n"
                                            "wait-parked\n" +
                                            dump_line("end"));
  EXPECT_EQ(saved, text);
  size_t rows = 0;
  const nlohmann::json first = frame("first");
  for (const auto& e : first["elements"])
    if (e["id"].is_string() && std::string(e["id"]).starts_with("item-")) ++rows;
  EXPECT_GT(rows, 5u);
  EXPECT_LT(rows, 200u) << "only the outline's rows in view are drawn";
  EXPECT_TRUE(document_shows(frame("jumped"), "Section 30")) << "the heading is in the view";
  const nlohmann::json end = frame("end");
  const nlohmann::json* outline = view_element(end, "zivu-outline");
  const nlohmann::json* last = view_element(end, "item-99999", "zivu-outline");
  ASSERT_TRUE(outline && last);
  const orv_gui::Bounds o = view_bounds_of(*outline), l = view_bounds_of(*last);
  EXPECT_NEAR(l.origin.y + l.size.height, o.origin.y + o.size.height, 0.5f) << "the last heading stands at the bottom";
}

TEST_F(WriterViewE2e, ATextTooLongForBlocksSaysWhyItHasNoOutline) {
  std::string text;
  while (text.size() < (3u << 20)) text += fmt::format("## Section {}\n\n", text.size()) + view_paragraphs(20);
  write_text(work() / "notes.md", text);
  Ran r = run(
      "wait-for zivu-view-document\n"
      "wait-parked\n"
      "click zivu-pane>segment:1\n"
      "wait-text zivu-no-headings No outline: texts over 2 MiB are not read into blocks\n"
      "quit\n",
      {"notes.md"});
  EXPECT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
}

TEST_F(WriterViewE2e, APressOnATaskBoxTicksItInTheFileAndOpensNothing) {
  constexpr std::string_view kTasks = "- [ ] first\n- [x] second\n";
  // The boxes' ids are their bytes in the block: 3 and 15.
  EXPECT_EQ(saved_after(kTasks,
                        "wait-for zivu-view-document>task:3\n"
                        "click zivu-view-document>task:3\n"
                        "wait-parked\n"
                        "click zivu-view-document>task:15\n"
                        "wait-parked\n" +
                            dump_line("ticked")),
            "- [x] first\n- [ ] second\n");
  const nlohmann::json ticked = frame("ticked");
  EXPECT_EQ(view_element(ticked, "open-block"), nullptr) << "the list stays closed";
  EXPECT_NE(last_log_.find("markdown document: the task at 3 is done"), std::string::npos) << last_log_;
  // One tick is one undo step.
  EXPECT_EQ(saved_after(kTasks,
                        "wait-for zivu-view-document>task:3\n"
                        "click zivu-view-document>task:3\n"
                        "wait-parked\n"
                        "key secondary-z\n"
                        "wait-parked\n"
                        "click zivu-view-document>task:15\n"
                        "wait-parked\n"),
            "- [ ] first\n- [ ] second\n");
}

class WriterMenusE2e : public MenusRun {
 protected:
  // The window's place as the editor keeps it, `height` px tall.
  void window_height(int height) {
    write_text(app_folder() / "settings.json",
               fmt::format(R"({{"window": {{"mode": "windowed", "x": 0, "y": 0, "width": 1100, "height": {}}}}})", height));
  }
  nlohmann::json opened(const MenuPlace& p, std::string_view name) {
    write_text(work() / "notes.md", "Title line\n\nBody text.\n");
    const fs::path dump = root() / fmt::format("{}.json", name);
    Ran r = run_in_language("wait-for zivu-view-document\nwait-parked\n" + open_by_pointer(p) +
                                fmt::format("wait-parked\nhover {}\nwait-parked\ndump {}\nkey escape\nwait-gone {}\nquit\n",
                                            level_ref(0), dump.string(), level_ref(0)),
                            {"notes.md"});
    EXPECT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    auto f = nlohmann::json::parse(file_text(dump), nullptr, false);
    EXPECT_TRUE(f.is_object()) << name;
    return f;
  }
};

// A menu is as tall as its rows where the window has room; where it has not, its bar keeps a
// strip of its own beside the labels and the keys.
TEST_P(WriterMenusE2e, AMenuIsAsTallAsItsRowsAndItsBarCoversNoText) {
  window_height(1000);
  const nlohmann::json tall = opened(place("zivu::Heading1"), "tall");
  const nlohmann::json* panel = view_element(tall, level_ref(0));
  ASSERT_NE(panel, nullptr);
  const orv_gui::Bounds p = view_bounds_of(*panel);
  EXPECT_GT(p.size.height, 17.5f * tall["rem"].get<float>() + 1) << "past the old cap";
  EXPECT_LE(p.origin.y + p.size.height, tall["viewport"][1].get<float>());
  EXPECT_EQ(view_element(tall, "scroll-shadow-bottom", level_ref(0)), nullptr) << "every row shows";

  window_height(420);
  const std::string thumb_ref = level_ref(0) + "/rows-view/scrollbar-y/thumb";
  const nlohmann::json short_one = opened(place("zivu::FocusMode"), "short");
  const nlohmann::json* thumb = view_element(short_one, thumb_ref);
  ASSERT_NE(thumb, nullptr) << "the rows scroll in a short window";
  const orv_gui::Bounds t = view_bounds_of(*thumb);
  for (const auto& e : short_one["elements"]) {
    // A label or a key, not a row or panel holding several.
    if (!e["text"].is_string() || std::string(e["path"]).find(level_ref(0)) == std::string::npos ||
        std::string(e["text"]).find('\n') != std::string::npos)
      continue;
    const orv_gui::Bounds b = view_bounds_of(e);
    if (b.size.width <= 0) continue;
    EXPECT_LE(b.origin.x + b.size.width, t.origin.x + 0.5f) << e["text"];
  }
}

INSTANTIATE_TEST_SUITE_P(English, WriterMenusE2e, ::testing::Values(kLanguages[0]), language_name);

// Block `index` opened where a press lands, then the caret at its line's end.
std::string view_open_block_end(std::size_t index) {
  return fmt::format("click zivu-view-document>block:{}\nkey end\n", index);
}

// What a browser or an office program copies: HTML and nothing else.
TEST_F(WriterViewE2e, AClipboardOfHtmlAlonePastesItsText) {
  constexpr std::string_view kHtml = "clipboard-html <p>Hello <b>bold</b> &amp; <i>more</i></p>\n";
  const ViewCommandCase cases[] = {
      {"paste in the visual mode", "Start\n", std::string(kHtml) + view_open_block_end(0) + "key secondary-v\nkey escape\n",
       "StartHello bold & more\n"},
      {"paste as plain text in the source mode", "Start\n",
       std::string(kHtml) + "action zivu::SourceMode\nwait-parked\nkey secondary-end\nkey secondary-shift-v\n",
       "Start\nHello bold & more"},
  };
  for (const ViewCommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved_after(c.text, "wait-for zivu-view-document>block:0\n" + c.command + "wait-parked\n"), c.saved);
  }
}

TEST_F(WriterViewE2e, ASecondRightClickMovesTheOpenContextMenu) {
  const std::string menu = "zivu-menu/panel-0", sub = "zivu-menu/panel-1";
  // The block kind's submenu is the seventh row; Heading 3 its third.
  std::string text;
  for (int i = 0; i < 10; ++i) text += fmt::format("{}Block {}\n", i ? "\n" : "", i);
  // Block 8 lies below the menu the press on block 0 opens.
  const std::string saved = saved_after(text,
                                        "wait-for zivu-view-document>block:8\n"
                                        "right-click zivu-view-document>block:0\n"
                                        "wait-for " + menu + "\nwait-parked\n" + dump_line("first") +
                                            "right-click zivu-view-document>block:8\n"
                                            "wait-parked\n"
                                            "wait-for " + menu + "\n" + dump_line("second") +
                                            "hover " + menu + ">row:6\n"
                                            "wait-for " + sub + ">row:2\n"
                                            "click " + sub + ">row:2\n"
                                            "wait-gone " + menu + "\nwait-parked\n");
  std::string headed = text;
  headed.replace(headed.find("Block 8"), 0, "### ");
  EXPECT_EQ(saved, headed);
  const nlohmann::json at_first = frame("first"), at_second = frame("second");
  const nlohmann::json* first = view_element(at_first, menu);
  const nlohmann::json* second = view_element(at_second, menu);
  ASSERT_TRUE(first && second);
  EXPECT_GT(view_bounds_of(*second).origin.y, view_bounds_of(*first).origin.y) << "at the second press";
}

// As the README says: a document with a file saves itself once the typing stops, with no key and
// no switch in the settings.
TEST_F(WriterViewE2e, ADocumentWithAFileSavesItselfAfterTheTypingStops) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n");
  Ran r = run(type_at_end("Kept without a save.") + "wait-text zivu-state Saved\nquit\n", {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  EXPECT_EQ(file_text(file), "# Notes\nKept without a save.");
}

// A field of /proc/<pid>/task/<tid>/stat, counted from 1 as proc(5) does.
std::string view_stat_field(const fs::path& stat, int field) {
  const std::string text = file_text(stat);
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 2));
  std::string value;
  for (int i = 3; i <= field && (rest >> value); ++i) {
  }
  return value;
}

// On a busy machine the keys come first: the background pool's threads run at a lower priority
// (SCHED_BATCH, a higher nice value) than the window's, and the typing and the save still land.
TEST_F(WriterViewE2e, ThePoolRunsBelowTheWindowAndTheWorkStillLands) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n");
  const fs::path cue = root() / "cue.json";
  auto editor = program(type_at_end("Typed while the pool works.") +
                            "key secondary-s\nwait-parked\nwait-text zivu-state Saved\ndump " + cue.string() + "\n" +
                            // Held open until the test has looked at its threads.
                            "wait-for never-drawn\nquit\n",
                        {"notes.md"})
                    .stdout_to(orv::Stdio::Null)
                    .stderr_to(orv::Stdio::Null)
                    .spawn();
  ASSERT_TRUE(editor.has_value()) << editor.error().text();
  HeldChildren held;
  held.push_back(std::move(*editor));
  ASSERT_TRUE(wait_until([&] { return fs::exists(cue); })) << log();
  EXPECT_EQ(file_text(file), "# Notes\nTyped while the pool works.");
  const fs::path tasks = fs::path("/proc") / std::to_string(held.back().pid()) / "task";
  const std::string main_nice = view_stat_field(tasks / std::to_string(held.back().pid()) / "stat", 19);
  int pool = 0;
  for (const auto& t : fs::directory_iterator(tasks)) {
    std::string comm = file_text(t.path() / "comm");
    if (comm.rfind("orv-pool", 0) != 0) continue;
    ++pool;
    EXPECT_EQ(std::stoi(view_stat_field(t.path() / "stat", 19)), std::min(19, std::stoi(main_nice) + 10)) << t.path();
    EXPECT_EQ(view_stat_field(t.path() / "stat", 41), "3") << "SCHED_BATCH";
  }
  EXPECT_GE(pool, 2) << "the pool's threads are named";
}

}  // namespace
}  // namespace orv_zivu::e2e
