// The caches that follow the text buffer's journal (the bracket blocks, the indentation profile)
// give what a scan of the whole text gives after any run of edits and whole-text replacements;
// and the journal itself describes each change.
#include <orv_tavu_component/editor/bracket_index.hpp>
#include <orv_tavu_component/editor/fold_index.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {
namespace {

struct Journal {
  std::string was, now;
  std::uint64_t start, old_end, new_len;
};

TEST(BufferJournal, AssignTakesTheChangedStretchOnCharacterBoundaries) {
  for (const Journal& c : {
           Journal{"abc", "abc", 3, 3, 0},
           Journal{"abc", "abXc", 2, 2, 1},
           Journal{"aXa", "aa", 1, 2, 0},
           Journal{"", "x\ny", 0, 0, 3},
           Journal{"line\nend", "", 0, 8, 0},
           // The two letters share their lead byte: the stretch starts before it.
           Journal{"caf\u00e9!", "caf\u00e8!", 3, 5, 2},
           // And share their last byte: the stretch ends after it.
           Journal{"\u00e9", "\u0129", 0, 2, 2},
       }) {
    TextBuffer b(c.was);
    const std::uint64_t before = b.version();
    b.assign(c.now);
    EXPECT_EQ(b.text(), c.now);
    EXPECT_NE(b.version(), before);
    const std::vector<std::uint64_t> starts(b.line_starts().begin(), b.line_starts().end());
    EXPECT_EQ(starts, TextBuffer::line_starts_of(c.now)) << c.now;
    const auto edits = b.edits_since(before);
    ASSERT_TRUE(edits.has_value());
    ASSERT_EQ(edits->size(), 1u);
    const BufferEdit& e = edits->front();
    EXPECT_EQ((std::vector<std::uint64_t>{e.start, e.old_end, e.new_len}), (std::vector<std::uint64_t>{c.start, c.old_end, c.new_len}))
        << c.was << " -> " << c.now;
    EXPECT_EQ(c.was.substr(0, e.start) + c.now.substr(e.start, e.new_len) + c.was.substr(e.old_end), c.now);
  }
}

TEST(BufferJournal, LeadsFromAKnownVersionOnly) {
  TextBuffer b("one\ntwo\n");
  const std::uint64_t first = b.version();
  b.replace(4, 7, "2\n2");
  const std::uint64_t second = b.version();
  b.replace(0, 0, "zero\n");
  ASSERT_TRUE(b.edits_since(first).has_value());
  ASSERT_EQ(b.edits_since(first)->size(), 2u);
  const BufferEdit& e = b.edits_since(first)->front();
  EXPECT_EQ(e.first_line, 1u);
  EXPECT_EQ(e.removed_breaks, 0u);
  EXPECT_EQ(e.added_breaks, 1u);
  EXPECT_EQ(b.edits_since(second)->size(), 1u);
  EXPECT_TRUE(b.edits_since(b.version())->empty());
  EXPECT_FALSE(b.edits_since(TextBuffer("other").version()).has_value()) << "another buffer's version";
}

// Random texts and edits with the characters the caches care about.
class Scribbler {
 public:
  explicit Scribbler(std::uint32_t seed, std::vector<std::string> pieces) : rng_(seed), pieces_(std::move(pieces)) {}
  std::string text(std::size_t pieces) {
    std::string t;
    for (std::size_t i = 0; i < pieces; ++i) t += pieces_[pick(pieces_.size())];
    return t;
  }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::uint64_t boundary(const TextBuffer& b) {
    std::uint64_t at = pick(b.len() + 1);
    while (!b.is_char_boundary(at)) --at;
    return at;
  }
  // One edit: mostly small, now and then a long stretch of lines removed or added.
  void edit(TextBuffer& b) {
    std::uint64_t start = boundary(b), end = boundary(b);
    if (start > end) std::swap(start, end);
    const std::size_t kind = pick(10);
    if (kind < 6) end = std::min(end, start + pick(12));
    while (!b.is_char_boundary(end)) ++end;
    b.replace(start, end, text(kind == 9 ? 1500 : pick(6)));
  }
  // A whole new text made from the old one, as an undo or a reload hands it over.
  std::string rewrite(const TextBuffer& b) {
    std::string t = b.text();
    const std::uint64_t at = boundary(b);
    std::uint64_t back = std::min<std::uint64_t>(t.size(), at + pick(200));
    while (!b.is_char_boundary(back)) ++back;
    return t.substr(0, at) + text(pick(40)) + t.substr(back);
  }

 private:
  std::mt19937 rng_;
  std::vector<std::string> pieces_;
};

std::vector<BracketMark> marks_of_lines(const TextBuffer& b, std::uint64_t first, std::uint64_t end) {
  end = std::min(end, b.line_count());
  std::vector<BracketMark> out;
  if (first >= end) return out;
  const std::uint64_t from = b.line_start(first), to = end < b.line_count() ? b.line_start(end) : b.len() + 1;
  for (const BracketMark& m : b.scan_brackets()) {
    if (m.offset >= from && m.offset < to) out.push_back(m);
  }
  return out;
}

TEST(BracketIndex, MarksOfAnyLinesEqualTheWholeScanAfterEdits) {
  Scribbler s(11, {"(", ")", "[", "]", "{", "}", "\"", "'", "//", "\n", "\n", "\n", "a", " ", "\u00e9", "x(y)"});
  TextBuffer b(s.text(5000));
  BracketIndex index;
  for (int step = 0; step < 150; ++step) {
    // Several changes between two looks, so the index catches up over more than one.
    const std::size_t changes = 1 + s.pick(4);
    for (std::size_t k = 0; k < changes; ++k) {
      if (s.pick(12) == 0) b.assign(s.rewrite(b));
      else s.edit(b);
    }
    const std::uint64_t n = b.line_count();
    const std::uint64_t a = s.pick(n), z = a + 1 + s.pick(40);
    ASSERT_EQ(index.marks(b, a, z), marks_of_lines(b, a, z)) << "step " << step << ", lines " << a << ".." << z;
    if (step % 25 == 0) {
      ASSERT_EQ(index.marks(b, 0, n), b.scan_brackets()) << "step " << step;
    }
  }
}

// A view that stays in place while the text changes above it, inside it and below it, or scrolls:
// what the blocks above it leave on the stack is kept between looks and must stay the whole scan's.
TEST(BracketIndex, AViewInPlaceKeepsTheMarksOfTheWholeScan) {
  Scribbler s(23, {"(", ")", "[", "]", "{", "}", "\n", "\n", "\n", "\n", "a", " ", "x(y)", "[", "("});
  TextBuffer b(s.text(40000));
  ASSERT_GT(b.line_count(), 2000u) << "the fixture spans several blocks";
  BracketIndex index;
  std::uint64_t view = b.line_count() / 2;
  for (int step = 0; step < 120; ++step) {
    const std::uint64_t n = b.line_count();
    switch (step % 6) {
      case 0: case 1: {  // above the view, near or far
        const std::uint64_t line = s.pick(std::max<std::uint64_t>(view, 1));
        const std::uint64_t at = b.line_start(line);
        b.replace(at, at, s.text(1 + s.pick(3)));
        break;
      }
      case 2: {  // inside it
        const std::uint64_t at = b.line_start(std::min(view + s.pick(20), n - 1));
        b.replace(at, at, s.text(1 + s.pick(3)));
        break;
      }
      case 3: s.edit(b); break;  // anywhere
      case 4: view = s.pick(n); break;  // a scroll
      default: break;  // a look without a change
    }
    view = std::min(view, b.line_count() - 1);
    ASSERT_EQ(index.marks(b, view, view + 40), marks_of_lines(b, view, view + 40)) << "step " << step;
  }
}

TEST(BracketIndex, PairsAcrossAnEditAndLexesOnlyWhatItTouched) {
  // An opener on the first line, its closer a thousand lines on, and plain lines between.
  std::string text = "f(\n";
  for (int i = 0; i < 1000; ++i) text += "word [x] (y)\n";
  text += ")\n";
  TextBuffer b(text);
  BracketIndex index;
  const std::uint64_t closer = b.len() - 2;
  ASSERT_EQ(index.marks(b, 0, 1), (std::vector<BracketMark>{{closer, 1, 0}}));
  EXPECT_GT(index.blocks_lexed(), 2u) << "the first look lexes the whole text";

  struct Step {
    const char* name;
    std::uint64_t line, column;  // where the text goes
    std::string text;
    bool paired;  // whether the first line's opener still finds its partner
  };
  for (const Step& st : {
           Step{"a letter between them", 300, 2, "z", true},
           Step{"a line break between them", 700, 4, "\n", true},
           Step{"a stray opener between them", 600, 0, "(", false},
           Step{"the stray opener closed", 600, 1, ")", true},
           Step{"the closer removed and put back", 0, 0, "", true},
       }) {
    if (st.line == 0) {
      const std::uint64_t at = b.len() - 2;
      b.replace(at, at + 1, "");
      EXPECT_FALSE(index.marks(b, 0, 1).front().partner.has_value());
      b.replace(at, at, ")");
    } else {
      const std::uint64_t at = b.line_start(st.line) + st.column;
      b.replace(at, at, st.text);
    }
    const std::vector<BracketMark> first = index.marks(b, 0, 1);
    EXPECT_LE(index.blocks_lexed(), 2u) << st.name;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front(), b.scan_brackets().front()) << st.name;
    EXPECT_EQ(first.front().partner.has_value(), st.paired) << st.name;
  }
}

TEST(FoldIndex, RegionsEqualTheWholeScanAfterEdits) {
  Scribbler s(5, {"\n", "\n", "    ", "  ", "\t", "x", " ", "\u00a0", "y z", "\n    deep\n", "\n\n"});
  TextBuffer b(s.text(4000));
  FoldIndex index;
  std::uint64_t generation = 0;
  for (int step = 0; step < 200; ++step) {
    const std::size_t changes = 1 + s.pick(3);
    for (std::size_t k = 0; k < changes; ++k) {
      if (s.pick(15) == 0) b.assign(s.rewrite(b));
      else s.edit(b);
    }
    const std::vector<FoldRegion> regions = index.regions(b);
    ASSERT_EQ(regions, fold_regions(b)) << "step " << step;
    generation = index.generation();
  }
  // A letter typed at the end of a line that holds more than blanks changes no indentation: the
  // regions are not worked out again.
  std::uint64_t line = 0;
  while (b.is_blank_line(line)) ++line;
  b.replace(b.line_end(line), b.line_end(line), "x");
  EXPECT_EQ(index.regions(b), fold_regions(b));
  EXPECT_EQ(index.generation(), generation);
}

}  // namespace
}  // namespace orv_tavu_component::editor
