// Random edit sequences, seeded and bounded, applied to the buffer and to a plain string.
#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/selection_edits.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using orv_tavu_component::editor::apply_edits;
using orv_tavu_component::editor::normalize_cursors;
using orv_tavu_component::editor::Point;
using orv_tavu_component::editor::Selection;
using orv_tavu_component::editor::selection_edits;
using orv_tavu_component::editor::TextBuffer;
using orv_tavu_component::editor::TextEdit;

// Most multi-byte pieces go in whole, yet a random offset may later fall between "\r" and "\n" or
// between "e" and its combining accent, since offsets only have to respect UTF-8 characters. Lone
// carriage returns and split accents therefore turn up in the text.
const std::vector<std::string> pieces = {
    "a",  "Z", "_", "7", " ", "\t", "\n", "\r\n", ".", "(", "\xC3\xA9", "\xCE\xB1\xCE\xB2", "\xE4\xB8\xAD",
    "\xF0\x9F\x98\x80", "e\xCC\x81", "\xC2\xA0", "\n\n",
};

// A byte of the form 10xxxxxx continues a character, so no offset may point at it. In "a\xC3\xA9"
// the offsets 0, 1 and 3 pass and 2 does not. The end of the text counts as a boundary, and
// anything past it is refused before s[at] is read.
bool on_boundary(const std::string& s, std::uint64_t at) {
  return at == s.size() || (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80);
}

// The list starts with 0, so an empty text still has one line, and a final line break opens an
// empty last line: "a\n" gives {0, 2}.
std::vector<std::uint64_t> plain_line_starts(const std::string& s) {
  std::vector<std::uint64_t> starts{0};
  for (std::uint64_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

Point plain_point(const std::string& s, std::uint64_t at) {
  Point p;
  for (std::uint64_t i = 0; i < at; ++i) {
    if (s[i] == '\n') {
      ++p.line;
      p.column = 0;
    } else if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

// Applies the same random edits to a TextBuffer and to a plain string, which serves as the model.
// Each step() is followed by one check(), because changed_ and last_version_ describe just the
// latest step. cursors_ must fit the present text, since a later step types at them, so an edit
// that moves text also replaces them.
class EditRun {
 public:
  // The members are initialised in the order they are declared: random_text() draws from rng_, and
  // buffer_ starts from the finished text_, so those three declarations must keep their order.
  explicit EditRun(std::uint64_t seed) : rng_(seed), text_(random_text(40)), buffer_(text_) {}

  void step() {
    // Steps count as changes unless they say otherwise. Even a replace of an empty range by an
    // empty text, which the default case can draw, must raise the buffer's version.
    changed_ = true;
    switch (rng_() % 5) {
      case 4:
        splice(many_cursor_round());
        break;
      case 0:
        cursors_ = random_cursors();
        changed_ = false;
        break;
      case 1:
        splice(selection_edits(cursors_, random_text(3)));
        break;
      case 2:
        splice(random_batch());
        break;
      default: {
        std::uint64_t a = random_offset(), b = random_offset();
        std::string t = random_text(4);
        buffer_.replace(std::min(a, b), std::max(a, b), t);
        // The string's replace takes a length where the buffer's takes an end offset. Both offsets
        // were drawn before either copy changed, so they mean the same place in each.
        text_.replace(std::min(a, b), std::max(a, b) - std::min(a, b), t);
        cursors_ = {Selection::caret(std::min(a, b) + t.size())};
        break;
      }
    }
  }

  void check(const std::string& where) {
    ASSERT_EQ(buffer_.text(), text_) << where;
    std::vector<std::uint64_t> starts(buffer_.line_starts().begin(), buffer_.line_starts().end());
    ASSERT_EQ(starts, plain_line_starts(text_)) << where;
    if (changed_) ASSERT_GT(buffer_.version(), last_version_) << where;
    else ASSERT_EQ(buffer_.version(), last_version_) << where;
    last_version_ = buffer_.version();

    ASSERT_FALSE(cursors_.empty()) << where;
    for (const Selection& s : cursors_) {
      ASSERT_TRUE(on_boundary(text_, s.anchor) && on_boundary(text_, s.head)) << where;
    }
    // The primary cursor is the last element and may stand anywhere, so the loop stops short of
    // it: with three cursors only the first two are compared.
    for (std::size_t i = 1; i + 1 < cursors_.size(); ++i) {
      ASSERT_LE(cursors_[i - 1].start(), cursors_[i].start()) << where << ": cursors before the primary are sorted";
    }
    // Sorting a copy by start and end brings the primary into place, after which comparing
    // neighbours is enough to find an overlap.
    std::vector<Selection> all = cursors_;
    std::sort(all.begin(), all.end(), [](const Selection& a, const Selection& b) {
      return std::pair(a.start(), a.end()) < std::pair(b.start(), b.end());
    });
    for (std::size_t i = 1; i < all.size(); ++i) {
      ASSERT_GE(all[i].start(), all[i - 1].end()) << where << ": cursors overlap";
      // Ranges that touch, such as 2..4 and 4..6, are allowed. Two carets at the same offset also
      // satisfy the comparison above, so duplicates need this test of their own.
      ASSERT_FALSE(all[i].start() == all[i - 1].start() && all[i].end() == all[i - 1].end()) << where;
    }

    // These probes draw from the same generator as the edits, so changing their number changes
    // every later step of a seed.
    for (int k = 0; k < 4; ++k) {
      std::uint64_t at = random_offset();
      Point p = plain_point(text_, at);
      ASSERT_EQ(buffer_.offset_to_point(at), p) << where << " at " << at;
      ASSERT_EQ(buffer_.point_to_offset(p.line, p.column), at) << where << " at " << at;
      ASSERT_EQ(buffer_.line_of_offset(at), p.line) << where;
    }
  }

 private:
  std::string random_text(std::size_t max_pieces) {
    std::string t;
    for (std::size_t n = rng_() % (max_pieces + 1); n > 0; --n) t += pieces[rng_() % pieces.size()];
    return t;
  }

  // The modulus is one more than the size, so the end of the text can be drawn and an empty text
  // yields 0. Walking back ends at offset 0 at the latest, because the text is built from whole
  // characters and never starts with a continuation byte.
  std::uint64_t random_offset() {
    std::uint64_t at = rng_() % (text_.size() + 1);
    while (!on_boundary(text_, at)) --at;
    return at;
  }

  std::vector<Selection> random_cursors() {
    std::vector<Selection> c;
    for (std::size_t n = 1 + rng_() % 6; n > 0; --n) {
      std::uint64_t a = random_offset();
      c.push_back(rng_() % 3 == 0 ? Selection::caret(a) : Selection::range(a, random_offset()));
    }
    return normalize_cursors(std::move(c));
  }

  // One keystroke at up to 100 carets, as the editor builds it: a piece typed at each, or the
  // character before each caret deleted (line breaks included); carets that meet merge first.
  std::vector<TextEdit> many_cursor_round() {
    std::vector<Selection> carets;
    for (std::size_t n = 2 + rng_() % 99; n > 0; --n) carets.push_back(Selection::caret(random_offset()));
    carets = normalize_cursors(std::move(carets));
    if (rng_() % 2 == 0) return selection_edits(carets, random_text(2));
    std::vector<TextEdit> edits;
    std::vector<std::uint64_t> heads;
    for (const Selection& c : carets) heads.push_back(c.head);
    std::sort(heads.begin(), heads.end());
    std::uint64_t taken = 0;  // the end of the last deletion: deletions must not overlap
    for (std::uint64_t h : heads) {
      // As taken starts at 0, this also skips a caret at the start of the text, which has nothing
      // before it to delete; h - 1 would wrap around there.
      if (h <= taken) continue;
      std::uint64_t from = h - 1;
      while (!on_boundary(text_, from)) --from;
      // An empty deletion at the start of another one would sort before or after it by chance.
      if (from < taken) from = taken;
      edits.push_back({from, h, ""});
      taken = h;
    }
    std::shuffle(edits.begin(), edits.end(), rng_);
    return edits;
  }

  // Edits over touching or separate ranges, handed over in a shuffled order.
  std::vector<TextEdit> random_batch() {
    std::vector<std::uint64_t> cuts;
    // An even number of sorted cuts, two to eight, is read in pairs. The cuts 1, 3, 3, 5 give the
    // touching edits 1..3 and 3..5, and a pair of equal cuts is an insertion.
    for (std::size_t n = 2 * (1 + rng_() % 4); n > 0; --n) cuts.push_back(random_offset());
    std::sort(cuts.begin(), cuts.end());
    std::vector<TextEdit> edits;
    for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) edits.push_back({cuts[i], cuts[i + 1], random_text(2)});
    std::shuffle(edits.begin(), edits.end(), rng_);
    // An insertion at the start of a replaced range must be handed over before that range, or
    // the two overlap in the order the batch is sorted in.
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (std::size_t i = 0; i < edits.size(); ++i) {
        for (std::size_t j = i + 1; j < edits.size(); ++j) {
          // With 3..5 handed over before 3..3 the two change places. Two non-empty ranges cannot
          // share a start here, because the cuts are sorted, so only insertions ever move forward
          // and the loop ends.
          if (edits[i].start == edits[j].start && edits[i].end > edits[i].start && edits[j].end == edits[j].start) {
            std::swap(edits[i], edits[j]);
            swapped = true;
          }
        }
      }
    }
    return edits;
  }

  // Works out the expected text and carets before the buffer sees the batch. For "abcd" with 1..2
  // replaced by "XY" and "Z" inserted at 3, the text becomes "aXYcZd" and the carets 3 and 5. The
  // edits must not overlap, or the length start - copied would wrap.
  void splice(const std::vector<TextEdit>& edits) {
    // The plain string is rebuilt front to back, the carets counted as the pieces go in.
    std::vector<std::size_t> order(edits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indexes are sorted instead of edits, so each expected caret can be stored under the place
    // its edit had in the batch. The sort is stable because insertions at one offset must go in as
    // handed over: "a" then "b" gives "ab".
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return edits[a].start < edits[b].start; });
    std::string out;
    std::vector<std::uint64_t> expected(edits.size());
    std::uint64_t copied = 0;
    for (std::size_t i : order) {
      out.append(text_, copied, edits[i].start - copied);
      out += edits[i].text;
      expected[i] = out.size();
      copied = edits[i].end;
    }
    out.append(text_, copied);
    text_ = out;

    std::vector<Selection> carets = apply_edits(buffer_, edits);
    ASSERT_EQ(carets.size(), edits.size());
    for (std::size_t i = 0; i < carets.size(); ++i) ASSERT_EQ(carets[i], Selection::caret(expected[i]));
    // A deletion round whose carets all stand at offset 0 yields no edits, as happens on an empty
    // text. The version must then stay as it was, and the old cursors still fit.
    if (carets.empty()) {
      changed_ = false;
      return;
    }
    // Deletions that touch leave their carets at one offset: removing 0..1 and 1..2 puts both at
    // 0. Merging them keeps the no-duplicates rule that check() tests.
    cursors_ = normalize_cursors(std::move(carets));
  }

  std::mt19937_64 rng_;
  std::string text_;
  TextBuffer buffer_;
  std::vector<Selection> cursors_{Selection::caret(0)};
  std::uint64_t last_version_ = 0;
  bool changed_ = true;  // the first check sees the buffer's first version
};

TEST(TextBufferProperty, RandomEditsAgreeWithAPlainString) {
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    EditRun run(seed);
    run.check("seed " + std::to_string(seed) + " start");
    for (int step = 0; step < 300; ++step) {
      run.step();
      run.check("seed " + std::to_string(seed) + " step " + std::to_string(step));
      // A fatal assertion leaves only the function it stands in, so without this the run would go
      // on with a buffer and a string that no longer agree.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
