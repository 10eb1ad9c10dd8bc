// Undo steps made of changes: random change lists over multi-byte text undone and redone against
// the texts they were made from, the test of a step that cancels out; and the UTF-16 positions
// and the columns of long lines that a buffer keeps over its edits.
#include "editor_fixture.hpp"

#include <orv_tavu_component/editor/text_buffer.hpp>
#include <orv_tavu_component/editor/undo.hpp>
#include <orv_tavu_component/editor/utf16_index.hpp>

#include <orv_gui/text/text_utf16.hpp>

#include <random>

namespace orv_tavu_component::editor::testing {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> pieces = {"a", " ", "\n", "(", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "e\xCC\x81", "\n\n"};

std::string random_text(std::mt19937_64& rng, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

std::uint64_t boundary_at_or_after(const std::string& s, std::uint64_t at) {
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  return std::min<std::uint64_t>(at, s.size());
}

// A change list of up to four non-overlapping changes on character boundaries of `s`.
ChangeList random_list(std::mt19937_64& rng, const std::string& s) {
  std::vector<std::uint64_t> cuts;
  const std::size_t n = 2 * (1 + rng() % 4);
  for (std::size_t i = 0; i < n; ++i) cuts.push_back(boundary_at_or_after(s, s.empty() ? 0 : rng() % (s.size() + 1)));
  std::sort(cuts.begin(), cuts.end());
  ChangeList list;
  for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
    // Some changes remove nothing, some put nothing in, some put back what was there.
    const std::uint64_t a = cuts[i], b = cuts[i + 1];
    std::string removed = s.substr(a, b - a);
    std::string inserted = rng() % 5 == 0 ? removed : random_text(rng, rng() % 4);
    list.push_back({a, std::move(removed), std::move(inserted)});
  }
  return list;
}

std::string applied(std::string s, const ChangeList& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) s.replace(it->start, it->removed.size(), it->inserted);
  return s;
}

// Steps of one to three lists each, made on a buffer; every step undone back to the texts it was
// made from, then redone forward again, with the line index against a recount after each.
TEST(UndoSteps, RandomListsUndoAndRedoToTheTextsTheyWereMadeFrom) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    std::mt19937_64 rng(seed);
    TextBuffer buffer(random_text(rng, 30));
    std::vector<std::string> texts{buffer.text()};
    std::vector<UndoStep> steps;
    for (int k = 0; k < 12; ++k) {
      UndoStep step;
      const std::string before = buffer.text();
      for (std::size_t n = 1 + rng() % 3; n > 0; --n) {
        ChangeList list = random_list(rng, buffer.text());
        const std::string expected = applied(buffer.text(), list);
        apply_forward(buffer, list);
        ASSERT_EQ(buffer.text(), expected) << "seed " << seed;
        step.lists->push_back(std::move(list));
      }
      EXPECT_EQ(step.leaves_text_as_is(buffer), buffer.text() == before) << "seed " << seed << " step " << k;
      texts.push_back(buffer.text());
      steps.push_back(std::move(step));
    }
    auto line_index_holds = [&] { return buffer.line_starts().size() == TextBuffer::line_starts_of(buffer.text()).size() &&
                                         std::ranges::equal(buffer.line_starts(), TextBuffer::line_starts_of(buffer.text())); };
    for (std::size_t k = steps.size(); k > 0; --k) {
      steps[k - 1].undo_on(buffer);
      ASSERT_EQ(buffer.text(), texts[k - 1]) << "seed " << seed << " undo to " << k - 1;
      ASSERT_TRUE(line_index_holds()) << "seed " << seed;
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
      steps[k].redo_on(buffer);
      ASSERT_EQ(buffer.text(), texts[k + 1]) << "seed " << seed << " redo to " << k + 1;
      ASSERT_TRUE(line_index_holds()) << "seed " << seed;
    }
  }
}

struct CancelCase {
  const char* name;
  const char* text;  // before the step
  std::vector<ChangeList> lists;
  bool cancels;
};

class Cancelling : public ::testing::TestWithParam<CancelCase> {};

TEST_P(Cancelling, AStepThatPutsEveryByteBackLeavesTheText) {
  const CancelCase& c = GetParam();
  TextBuffer buffer{std::string(c.text)};
  UndoStep step;
  for (const ChangeList& l : c.lists) {
    apply_forward(buffer, l);
    step.lists->push_back(l);
  }
  EXPECT_EQ(step.leaves_text_as_is(buffer), c.cancels);
  step.undo_on(buffer);
  EXPECT_EQ(buffer.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    UndoStep, Cancelling,
    ::testing::Values(
        CancelCase{"NoListsAtAll", "abc", {}, true},
        CancelCase{"TheSameBytesOverThemselves", "abc", {{{1, "b", "b"}}}, true},
        CancelCase{"ACompositionTypedAndTakenBack", "ab", {{{1, "", "\xE4\xB8\xAD"}}, {{1, "\xE4\xB8\xAD", ""}}}, true},
        CancelCase{"EqualLengthsOtherBytes", "abcd", {{{0, "a", "x"}, {3, "d", "a"}}}, false},
        CancelCase{"TwoSwapsThatUndoEachOther", "abcd", {{{0, "ab", "ba"}}, {{0, "ba", "ab"}}}, true},
        CancelCase{"ALaterListMovesAnEarlierChange", "abcd", {{{3, "d", "D"}}, {{0, "", "xx"}}, {{0, "xx", ""}}}, false},
        CancelCase{"WideCharacterReplacedAndBack", "\xF0\x9F\x98\x80!", {{{0, "\xF0\x9F\x98\x80", "e\xCC\x81"}}, {{0, "e\xCC\x81", "\xF0\x9F\x98\x80"}}},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndoHistory, AJoinAddsToTheTopStepWithoutTouchingTheOneHandedOut) {
  UndoHistory h;
  const orv_gui::Instant t0{};
  UndoStep first;
  first.lists->push_back({{0, "", "a"}});
  h.push(first, true, t0);
  UndoStep second;
  second.lists->push_back({{1, "", "b"}});
  h.push(second, true, t0 + 100ms);
  ASSERT_EQ(h.undo_stack().size(), 1u);
  EXPECT_EQ(h.undo_stack().back().lists->size(), 2u) << "the joined step keeps both lists";
  EXPECT_EQ(first.lists->size(), 1u) << "the step pushed first is not grown through a shared list";
  std::optional<UndoStep> undone = h.undo({Selection::caret(0)});
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->bytes(), 2u);
  EXPECT_EQ(h.redo_stack().back().bytes(), 2u);
}

// Editor steps through the whole pipeline: every change made, then undone one step at a time
// and redone, the text and cursors checked at each.
struct ChainCase {
  const char* name;
  const char* start;  // marked text
  std::vector<std::function<void(CodeEditor&, CodeEditor::Cx&)>> ops;
};

class UndoChains : public EditorTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(UndoChains, EachStepGoesBackAndForthExactly) {
  open(GetParam().start);
  std::vector<std::string> states{shown()};
  for (const auto& op : GetParam().ops) {
    cx.advance_clock(2s);  // every operation a step of its own
    edit(op);
    states.push_back(show_marked(ed().text(), ed().cursors()));
  }
  const std::string last_cursors = shown();
  for (std::size_t k = states.size() - 1; k > 0; --k) {
    edit([](CodeEditor& e, Cx& c) { e.undo(c); });
    EXPECT_EQ(ed().text(), parse_marked(states[k - 1]).text) << "undo to " << k - 1;
    ASSERT_EQ(ed().buffer().line_starts().size(), TextBuffer::line_starts_of(ed().text()).size());
  }
  EXPECT_EQ(shown(), states.front()) << "the first cursors are back";
  for (std::size_t k = 1; k < states.size(); ++k) {
    edit([](CodeEditor& e, Cx& c) { e.redo(c); });
    EXPECT_EQ(ed().text(), parse_marked(states[k]).text) << "redo to " << k;
  }
}

std::string repeated(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

auto typed(std::string t) {
  return [t](CodeEditor& e, CodeEditor::Cx& c) { e.replace_text_in_range(std::nullopt, t, c); };
}
// A megabyte typed at once, made when the step runs: the cases are built in every run of this
// program, also those that run none of them.
auto typed_megabyte() {
  return [](CodeEditor& e, CodeEditor::Cx& c) {
    e.replace_text_in_range(std::nullopt, std::string(1 << 20, 'm') + "\n" + repeated("\xC3\xA9", 1 << 19), c);
  };
}
auto deleted(DeleteRule r) {
  return [r](CodeEditor& e, CodeEditor::Cx& c) { e.delete_ranges(r, c); };
}
auto whole(std::string t) {
  return [t](CodeEditor& e, CodeEditor::Cx& c) { e.set_text(t, c); };
}

INSTANTIATE_TEST_SUITE_P(
    CodeEditor, UndoChains,
    ::testing::Values(
        ChainCase{"CursorsOnEveryLine", "a|b\nc|d\ne|f", {typed("\xC3\xA9"), typed("\n"), deleted(DeleteRule::Backspace), deleted(DeleteRule::Backspace)}},
        ChainCase{"SelectionsOverMultiByteCharacters", "[\xE4\xB8\xAD\xE6\x96\x87] x [\xF0\x9F\x98\x80]", {typed("ab"), deleted(DeleteRule::WordLeft)}},
        ChainCase{"WholeTextReplacedAndTyped", "abc\ndef|", {whole("abX\ndef\nmore"), typed("!"), whole("")}},
        ChainCase{"AMegabyteInsertedAndDeleted", "x|y", {typed_megabyte(), deleted(DeleteRule::LineLeft)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, ACancelledCompositionLeavesNoStepAndACommittedOneLeavesOne) {
  open("ab|");
  edit([](CodeEditor& e, Cx& c) {
    e.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, c);
    e.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, c);
    e.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, c);
  });
  EXPECT_EQ(ed().text(), "ab");
  EXPECT_TRUE(ed().history().undo_stack().empty()) << "a composition that came to nothing";
  edit([](CodeEditor& e, Cx& c) {
    e.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, c);
    e.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, c);
    e.replace_text_in_range(std::nullopt, "\xE4\xBD\xA0", c);
  });
  EXPECT_EQ(ed().text(), "ab\xE4\xBD\xA0");
  ASSERT_EQ(ed().history().undo_stack().size(), 1u);
  edit([](CodeEditor& e, Cx& c) { e.undo(c); });
  EXPECT_EQ(shown(), "ab|");
}

// UTF-16 positions of a buffer over random edits, big ones among them, against the count from
// the text's start. Every other text has stretches of single-byte characters longer than a block,
// which are counted without a walk, between the multi-byte ones.
TEST(Utf16Positions, FollowEditsAsACountFromTheStartGivesThem) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    std::mt19937_64 rng(seed);
    std::string start = random_text(rng, 20000 + rng() % 40000);
    if (seed % 2 == 0) start = std::string(70000 + rng() % 70000, 'p') + start + std::string(140000, 'q') + random_text(rng, 300);
    TextBuffer buffer(std::move(start));
    for (int k = 0; k < 40; ++k) {
      const std::string& s = buffer.text();
      // The count from the start for every byte and unit of this text, made in one pass.
      orv_gui::Utf16Map count;
      ASSERT_TRUE(count.build(s)) << "seed " << seed << " edit " << k;
      for (int q = 0; q < 6; ++q) {
        const std::uint64_t at = boundary_at_or_after(s, rng() % (s.size() + 1));
        const std::uint64_t u = count.to_utf16(static_cast<std::uint32_t>(at));
        ASSERT_EQ(buffer.utf16_before(at), u) << "seed " << seed << " edit " << k << " at " << at;
        const std::uint64_t units = rng() % (u + 3);
        ASSERT_EQ(buffer.offset_of_utf16(units), count.to_byte(static_cast<std::uint32_t>(units)))
            << "seed " << seed << " units " << units;
      }
      const std::uint64_t a = boundary_at_or_after(s, rng() % (s.size() + 1));
      const std::uint64_t b = boundary_at_or_after(s, std::min<std::uint64_t>(s.size(), a + (rng() % 3 == 0 ? rng() % 300000 : rng() % 40)));
      // Now and then a stretch of many blocks goes in at once.
      const std::string put = rng() % 8 == 0 ? random_text(rng, 100000) : random_text(rng, rng() % 5);
      buffer.replace(a, b, put);
    }
  }
  TextBuffer empty;
  EXPECT_EQ(empty.utf16_before(0), 0u);
  EXPECT_EQ(empty.offset_of_utf16(5), 0u);
}

// Columns on lines far longer than a walk is allowed, against a count of the line's characters.
TEST(LongLineColumns, PointsAndOffsetsAgreeWithACountOverEdits) {
  const std::vector<std::string> no_breaks = {"a", " ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  std::mt19937_64 rng(11);
  auto line_run = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += no_breaks[rng() % no_breaks.size()];
    return s;
  };
  // A stretch of plain letters between them: whole blocks of single-byte characters.
  TextBuffer buffer("short\n" + line_run(150000) + std::string(200000, 'p') + line_run(1000) + "\n" + line_run(90000));
  for (int k = 0; k < 30; ++k) {
    const std::string& s = buffer.text();
    const std::vector<std::uint64_t> starts = TextBuffer::line_starts_of(s);
    for (int q = 0; q < 8; ++q) {
      const std::uint64_t at = boundary_at_or_after(s, rng() % (s.size() + 1));
      const std::uint64_t line = static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
      std::uint64_t column = 0;
      for (std::uint64_t i = starts[line]; i < at; ++i) column += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
      ASSERT_EQ(buffer.offset_to_point(at), (Point{line, column})) << "edit " << k << " at " << at;
      ASSERT_EQ(buffer.point_to_offset(line, column), at) << "edit " << k << " line " << line << " column " << column;
      const std::uint64_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : s.size();
      ASSERT_EQ(buffer.point_to_offset(line, column + 10'000'000), end) << "a column past the line's end stops there";
    }
    const std::uint64_t a = boundary_at_or_after(s, rng() % (s.size() + 1));
    const std::uint64_t b = boundary_at_or_after(s, std::min<std::uint64_t>(s.size(), a + rng() % 200));
    buffer.replace(a, b, rng() % 4 == 0 ? "\n" : line_run(rng() % 5000));
  }
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
