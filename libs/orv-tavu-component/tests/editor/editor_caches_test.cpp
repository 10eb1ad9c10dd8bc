// What the editor keeps from frame to frame (its rows, the fold regions, the bracket marks of the
// lines in view, the matched pair, the occurrences) equals a fresh build from its text after edits
// before, inside and after those lines, undo and redo across them, folds above an edit, pairs
// matched across an edit and whole-text replacements.
#include "view_fixture.hpp"

#include <fmt/format.h>

namespace orv_tavu_component::editor::testing {
namespace {

using namespace std::chrono_literals;

// Lines in view for the caches: far from both ends of the text.
constexpr std::uint64_t view_first = 500, view_end = 600;

// A long text: nested lists that fold, links, the word "needle" now and then, and one pair of
// parentheses that opens on line 2 and closes on line 1100.
std::string long_text() {
  // Three line breaks come before the loop, so its first line has index 3 and every number printed
  // in the text is the index of its own line, until a step adds or removes lines.
  std::string t = "# Title\n\nopen (\n";
  for (int i = 3; i < 1100; ++i) {
    if (i % 10 == 0) t += fmt::format("- item {} [link](x)\n", i);
    else if (i % 10 < 4) t += fmt::format("    - nested needle {}\n", i);
    else if (i % 10 == 5) t += "\n";
    else t += fmt::format("text {} (a) needle_not\n", i);
  }
  t += ") close\n";
  for (int i = 0; i < 50; ++i) t += "tail needle\n";
  return t;
}

class EditorCaches : public EditorTest {
 protected:
  std::uint64_t line_start(std::uint64_t line) { return ed().buffer().line_start(line); }
  void caret(std::uint64_t at) {
    edit([&](CodeEditor& e, Cx& c) { e.select_range({at, at}, c); });
  }
  // The offset is worked out by the caller before the text changes, so it refers to the text as it
  // was before this insertion.
  void type_at(std::uint64_t at, std::string_view t) {
    caret(at);
    type(t);
  }

  // The frame's caches for the lines in view, against a build from the text alone.
  void expect_fresh(const std::string& step) {
    // Occurrences get no independent scan here. The call without line bounds supplies the
    // reference list, which has to be copied before the bounded call rebuilds the same member.
    std::vector<ByteRange> all_occurrences;
    edit([&](CodeEditor& e, Cx& c) {
      e.rebuild_rows(c);
      e.rebuild_line_caches(true);
      all_occurrences = e.occurrences;
      e.rebuild_line_caches(true, view_first, view_end);
    });
    const CodeEditor& e = ed();
    // A buffer made from the plain string has seen no edits, so nothing carried along by the
    // editor's own buffer can leak into the expected values.
    const TextBuffer fresh(e.text());
    const std::vector<FoldRegion> regions = fold_regions(fresh);
    EXPECT_EQ(e.regions, regions) << step;
    EXPECT_EQ(e.current_regions(), regions) << step;

    // Folds, lenses, hunks, ghost text and the chat line cannot be derived from the text, so they
    // are taken from the editor as inputs. The regions are the freshly built ones, so a stale
    // region list in the editor shows up as a difference in the rows.
    const RowSource source{&e.folds(), regions, e.code_lenses, e.diff_hunks, &e.ghost_text, e.chat_line};
    // Spacers are default rows on both sides of the text. With three of them, the first text row
    // has index 3 and the list is six rows longer.
    std::vector<DisplayRow> rows(e.spacer_rows, DisplayRow{});
    const std::vector<DisplayRow> text_rows = layout_line_rows(fresh, fold_mask(fresh.line_count(), regions, e.folds()), source);
    rows.insert(rows.end(), text_rows.begin(), text_rows.end());
    rows.insert(rows.end(), e.spacer_rows, DisplayRow{});
    EXPECT_EQ(e.rows, rows) << step;
    // The expected row is looked up in the list with its spacers, not in text_rows, since the
    // cursor row counts them too.
    EXPECT_EQ(e.cursor_row(), row_of_line(rows, fresh.line_of_offset(e.primary().head), 0)) << step;

    // The lines run from 500 to 599, the end being exclusive. Both offsets come from the fresh
    // text because earlier steps move them.
    const std::uint64_t from = fresh.line_start(view_first), to = fresh.line_start(view_end);
    const std::vector<BracketMark> scan = fresh.scan_brackets();
    std::vector<BracketMark> shown;
    // The whole text is scanned first and filtered afterwards, so a bracket in view keeps a
    // partner that lies outside the view.
    for (const BracketMark& m : scan) {
      if (m.offset >= from && m.offset < to) shown.push_back(m);
    }
    EXPECT_EQ(e.brackets, shown) << step;
    std::vector<ByteRange> shown_occurrences;
    for (const ByteRange& o : all_occurrences) {
      if (o.start >= from && o.start < to) shown_occurrences.push_back(o);
    }
    EXPECT_EQ(e.occurrences, shown_occurrences) << step;

    const std::uint64_t head = e.primary().head;
    auto mark = std::find_if(scan.begin(), scan.end(), [&](const BracketMark& m) { return m.offset == head; });
    // A bracket right after the caret wins over one right before it. In "(a)" with the caret at 3
    // nothing starts at 3, so the mark at 2 is taken. The test for zero keeps the unsigned
    // subtraction from wrapping.
    if (mark == scan.end() && head > 0) mark = std::find_if(scan.begin(), scan.end(), [&](const BracketMark& m) { return m.offset == head - 1; });
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pair;
    // The bracket at the caret comes first and its partner second, whichever is earlier in the
    // text: the caret at 3 in "(a)" gives {2, 0}. A mark without a partner gives no pair, and the
    // other side of the caret is not tried.
    if (mark != scan.end() && mark->partner) pair = std::pair{mark->offset, *mark->partner};
    EXPECT_EQ(e.bracket_pair, pair) << step;
  }
};

TEST_F(EditorCaches, FollowEditsUndoFoldsAndReplacements) {
  open("|" + long_text());
  const std::uint64_t closer_line = 1100;
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  // The steps share one editor and build on each other. Each line_start call runs when its step
  // does, so line numbers refer to the text the earlier steps left, and moving a step changes what
  // the later ones touch.
  const std::vector<Step> steps{
      {"the first frame", [] {}},
      {"a letter before the lines in view", [&] { type_at(line_start(100) + 2, "a"); }},
      {"a letter inside them", [&] { type_at(line_start(550) + 1, "b"); }},
      {"a letter after them", [&] { type_at(line_start(900) + 1, "c"); }},
      {"the word at the caret inside them", [&] { caret(line_start(531) + 16); }},
      {"a line break inside them", [&] { type_at(line_start(560) + 3, "\n"); }},
      {"two lines joined across their first line",
       [&] {
         const ByteRange joined{line_start(view_first) - 3, line_start(view_first + 1) + 2};
         edit([&](CodeEditor& e, Cx& c) {
           e.select_range(joined, c);
           e.delete_ranges(DeleteRule::Backspace, c);
         });
       }},
      {"the caret on the closer, whose opener lies far above", [&] { caret(line_start(closer_line)); }},
      {"a bracket pair typed above both", [&] { type_at(line_start(50), "(x)"); }},
      {"the caret back on the closer", [&] { caret(line_start(closer_line)); }},
      {"a stray opener typed between the pair",
       [&] {
         type_at(line_start(700), "[");
         caret(line_start(closer_line));
       }},
      {"a fold inside the lines in view", [&] { edit([](CodeEditor& e, Cx& c) { e.toggle_fold_at_line(540, c); }); }},
      {"a line break above the fold", [&] { type_at(line_start(520), "\n"); }},
      {"an indent typed above the fold", [&] { type_at(line_start(530), "        "); }},
      {"undo across the lines in view",
       [&] {
         cx.advance_clock(2s);
         for (int i = 0; i < 6; ++i) edit([](CodeEditor& e, Cx& c) { e.undo(c); });
       }},
      {"redo", [&] { edit([](CodeEditor& e, Cx& c) { e.redo(c); }); }},
      {"a selection over lines in view",
       [&] {
         const std::uint64_t at = line_start(521);
         edit([&](CodeEditor& e, Cx& c) { e.select_range({at + 2, at + 8}, c); });
       }},
      {"spacer rows around the text", [&] { edit([](CodeEditor& e, Cx&) { e.spacer_rows = 3; }); }},
      {"a ghost suggestion with a line break",
       [&] {
         const std::uint64_t at = line_start(555);
         edit([&](CodeEditor& e, Cx&) { e.ghost_text = GhostText{std::make_shared<const std::string>("x\ny"), at}; });
       }},
      {"a code lens and a diff hunk", [&] {
         edit([](CodeEditor& e, Cx&) {
           e.code_lenses.push_back({{std::make_shared<const std::string>("refs")}, 510});
           e.diff_hunks.push_back({{std::make_shared<const std::string>("old")}, 570, 1});
         });
       }},
      {"a line typed with the decorations in place", [&] { type_at(line_start(505), "\n"); }},
      {"the whole text set anew", [&] {
         edit([](CodeEditor& e, Cx& c) {
           std::string t = e.text();
           // The insertion needs the item line to be present still: a failed find would make
           // insert throw std::out_of_range.
           t.insert(t.find("- item 700"), "{\n");
           e.set_text(std::move(t), c);
         });
       }},
      {"the whole text loaded", [&] { edit([](CodeEditor& e, Cx& c) { e.load_text(long_text(), c); }); }},
  };
  // Checking after every step also rebuilds the caches, so each edit starts from filled ones. The
  // empty first step exists to fill them.
  for (const Step& s : steps) {
    s.run();
    expect_fresh(s.name);
  }
}

// The view works the marks out for the lines around where it drew last; a jump far from there
// widens them to the rows the list lands on.
TEST_F(ViewTest, RowsScrolledFarAwayGetTheirMarksAndOccurrences) {
  std::string text = "needle\n";
  for (int i = 0; i < 3000; ++i) text += fmt::format("line {} (needle)\n", i);
  show("|" + text);
  const std::uint64_t line = 2500;
  edit([&](CodeEditor& e, Cx&) { e.scroll_to_line(line); });
  settle();
  ASSERT_NE(find(fmt::format("editor-row:{}", line)), nullptr) << "the list shows the line";
  const std::uint64_t from = ed().buffer().line_start(line), to = ed().buffer().line_end(line);
  const auto on_line = [&](std::uint64_t at) { return at >= from && at < to; };
  EXPECT_TRUE(std::any_of(ed().brackets.begin(), ed().brackets.end(), [&](const BracketMark& m) { return on_line(m.offset); }));
  EXPECT_TRUE(std::any_of(ed().occurrences.begin(), ed().occurrences.end(), [&](const ByteRange& o) { return on_line(o.start); }))
      << "the word at the caret on line 0 is marked on line " << line;
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
