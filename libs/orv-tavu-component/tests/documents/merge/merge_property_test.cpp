// Properties of the merge over many generated texts: what each region holds, merges that must
// change nothing, and edits of different lines that must both survive.
#include <orv_tavu_component/git/line_diff.hpp>
#include <orv_tavu_component/git/merge.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace orv_tavu_component::git {
namespace {

using Lines = std::vector<std::string>;

// Each round draws its texts from the test's one generator, so a round depends on all the rounds
// before it.
constexpr int kRounds = 400;

// Lines carry their own breaks, so putting them end to end gives the text back without adding
// anything.
std::string joined(const Lines& lines) {
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

class Texts {
 public:
  // Each test passes its own fixed seed, so with the same standard library a failing round number
  // comes up again with the same texts.
  explicit Texts(unsigned seed) : rng_(seed) {}

  // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap around to the largest value for
  // 0.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // Few distinct words and every kind of break, so that many lines repeat.
  std::string line() {
    static const char* words[] = {"a", "b", "c", "", "\xC3\xA4"};
    static const char* breaks[] = {"\n", "\r\n", "\r"};
    // The empty word yields a line that is only a break. Such a "\n" after a line ending in "\r"
    // joins into one CR LF, so the drawn lines need not be the lines that the merge cuts. The
    // tests therefore compare joined texts, not lists of lines.
    return std::string(words[below(5)]) + breaks[below(3)];
  }

  // Gives 0 to most lines, the empty text included. About one filled text in three ends in "end"
  // without a break, for the last-line cases.
  Lines lines(std::size_t most) {
    Lines out(below(most + 1));
    for (auto& l : out) l = line();
    if (!out.empty() && below(3) == 0) out.back() = "end";
    return out;
  }

  // Some lines replaced, removed or added.
  Lines edited(Lines text) {
    // Makes none to three edits. The position is drawn anew each time because the length may have
    // changed.
    for (std::size_t n = below(4); n > 0; --n) {
      // The position may equal the size, which is right for an insertion at the end. Replacing and
      // removing check for it and do nothing there, so an empty text can only grow.
      std::size_t at = below(text.size() + 1);
      switch (below(3)) {
        case 0:
          if (at < text.size()) text[at] = line();
          break;
        case 1:
          if (at < text.size()) text.erase(text.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), line());
      }
    }
    return text;
  }

 private:
  std::mt19937 rng_;
};

// The member pointer picks the side, so one function rebuilds base, ours or theirs. A line that
// the regions skip or repeat makes the rebuilt text differ.
Lines side_of(const std::vector<MergeRegion>& regions, Lines MergeRegion::*side) {
  Lines out;
  for (const MergeRegion& r : regions) out.insert(out.end(), (r.*side).begin(), (r.*side).end());
  return out;
}

std::size_t longest_common(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  // Entry [i][j] is the longest common subsequence of the first i items of a and the first j of b.
  // Row and column 0 stay 0, since an empty prefix shares nothing. For 1 2 3 and 2 3 the last
  // entry is 2.
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

TEST(MergeProperties, LineDifferencesAreMinimalAndInOrder) {
  Texts gen(4);
  for (int round = 0; round < kRounds; ++round) {
    // At most 15 items out of six values, so repeats are common and there are often several ways
    // to line the two up.
    std::vector<std::uint32_t> a(gen.below(16)), b(gen.below(16));
    for (auto& x : a) x = static_cast<std::uint32_t>(gen.below(6));
    for (auto& x : b) x = static_cast<std::uint32_t>(gen.below(6));
    auto hunks = diff_lines(a, b);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // Between hunks the lines are equal one for one; the hunks come in order and never touch.
    std::size_t i = 0, j = 0, kept = 0;
    for (const LineHunk& h : hunks) {
      // i and j are the first positions not yet covered. The order is checked before the
      // subtractions, which are unsigned and would wrap. For 1 2 3 against 1 9 3 the hunk starts
      // at 1 in both, one equal line after i = j = 0.
      ASSERT_TRUE(h.base_begin >= i && h.other_begin >= j && h.base_begin - i == h.other_begin - j);
      ASSERT_TRUE(h.base_end > h.base_begin || h.other_end > h.other_begin);
      ASSERT_TRUE(h.base_end <= a.size() && h.other_end <= b.size());
      if (&h != &hunks.front()) {
        ASSERT_GT(h.base_begin - i, 0u);
      }
      for (; i < h.base_begin; ++i, ++j, ++kept) ASSERT_EQ(a[i], b[j]);
      i = h.base_end, j = h.other_end;
    }
    // Equal tails are what let the next loop test only i and still stay inside b.
    ASSERT_EQ(a.size() - i, b.size() - j);
    for (; i < a.size(); ++i, ++j, ++kept) ASSERT_EQ(a[i], b[j]);
    // Keeping as many lines as the longest common subsequence means that no shorter difference
    // exists.
    EXPECT_EQ(kept, longest_common(a, b));
  }
}

TEST(MergeProperties, RegionsCoverAllThreeTextsAndSayWhatChanged) {
  Texts gen(1);
  for (int round = 0; round < kRounds; ++round) {
    Lines base_lines = gen.lines(10);
    std::string base = joined(base_lines);
    // Both sides start from the same base, and each call moves the generator on, so their edits
    // are drawn separately.
    std::string ours = joined(gen.edited(base_lines));
    std::string theirs = joined(gen.edited(base_lines));
    auto regions = merge_three_way(base, ours, theirs);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    EXPECT_EQ(joined(side_of(regions, &MergeRegion::base)), base);
    EXPECT_EQ(joined(side_of(regions, &MergeRegion::ours)), ours);
    EXPECT_EQ(joined(side_of(regions, &MergeRegion::theirs)), theirs);
    std::size_t conflicts = 0;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      const MergeRegion& r = regions[i];
      switch (r.kind) {
        case RegionKind::Unchanged:
          EXPECT_FALSE(r.base.empty());
          EXPECT_TRUE(r.ours == r.base && r.theirs == r.base);
          if (i > 0) {
            // Two unchanged regions in a row should have been a single one.
            EXPECT_NE(regions[i - 1].kind, RegionKind::Unchanged);
          }
          break;
        // A one-sided region must leave the other side exactly as the base has it.
        case RegionKind::Ours: EXPECT_EQ(r.theirs, r.base); break;
        case RegionKind::Theirs: EXPECT_EQ(r.ours, r.base); break;
        case RegionKind::Both: EXPECT_EQ(r.ours, r.theirs); break;
        case RegionKind::Conflict:
          EXPECT_NE(r.ours, r.theirs);
          ++conflicts;
          break;
      }
    }
    // Taking one side in every conflict gives that side only where both changed.
    if (conflicts > 0) {
      // There is one choice per conflict, so with all of them set nothing may stay open. With no
      // choices, below, all of them must count as open.
      auto all_ours = merged_text(regions, MergeChoices(conflicts, static_cast<std::uint8_t>(TakeSide::Ours)));
      EXPECT_EQ(all_ours.open_conflicts, 0u);
      auto undecided = merged_text(regions, {});
      EXPECT_EQ(undecided.open_conflicts, conflicts);
    }
  }
}

TEST(MergeProperties, MergingWithItselfOrAnUnchangedBaseChangesNothing) {
  Texts gen(2);
  for (int round = 0; round < kRounds; ++round) {
    Lines base_lines = gen.lines(12);
    std::string base = joined(base_lines);
    std::string changed = joined(gen.edited(base_lines));
    SCOPED_TRACE(::testing::Message() << "round " << round);
    struct Triple {
      // These are references, which is fine because base and changed outlive the loop.
      const std::string &b, &o, &t, &want;
    };
    // The order is base, ours, theirs, result. In the last triple both sides made the same edits,
    // which must not count as a conflict.
    for (const Triple& c : {Triple{base, base, base, base}, Triple{changed, changed, changed, changed},
                            Triple{base, base, changed, changed}, Triple{base, changed, base, changed},
                            Triple{base, changed, changed, changed}}) {
      MergedText r = merged_text(merge_three_way(c.b, c.o, c.t), {});
      EXPECT_EQ(r.text, c.want);
      EXPECT_EQ(r.open_conflicts, 0u);
    }
  }
}

TEST(MergeProperties, EditsOfDifferentLinesAreBothKept) {
  Texts gen(3);
  for (int round = 0; round < kRounds; ++round) {
    // One kind of break per text, and no line is empty, so neighbouring breaks cannot run together
    // here.
    const char* line_break = std::vector<const char*>{"\n", "\r\n", "\r"}[gen.below(3)];
    std::size_t n = 3 + gen.below(20);
    Lines base(n);
    for (std::size_t i = 0; i < n; ++i) base[i] = "line " + std::to_string(i) + line_break;
    if (gen.below(2) == 0) base.back().resize(base.back().size() - std::strlen(line_break));

    // Each base line is edited by at most one side, and lines of the two sides are two apart.
    std::vector<int> owner(n, 0);
    for (std::size_t k = gen.below(5) + 1; k > 0; --k) {
      std::size_t at = gen.below(n);
      int side = 1 + static_cast<int>(gen.below(2));
      bool clear = true;
      for (std::size_t d = at > 0 ? at - 1 : 0; d <= std::min(n - 1, at + 1); ++d) clear = clear && (owner[d] == 0 || owner[d] == side);
      if (clear) owner[at] = side;
    }
    // 0 replace, 1 delete, 2 insert before
    std::vector<std::size_t> how(n);
    for (auto& h : how) h = gen.below(3);
    // Owner 1 is ours and 2 is theirs, used as bits, so 3 applies both sides. A deleted line
    // matches none of the branches and is simply not written.
    auto apply = [&](int which_sides) {
      Lines out;
      for (std::size_t i = 0; i < n; ++i) {
        bool mine = owner[i] != 0 && (owner[i] & which_sides);
        std::string tag = owner[i] == 1 ? "ours " : "theirs ";
        if (!mine) {
          out.push_back(base[i]);
        } else if (how[i] == 0) {
          out.push_back(tag + base[i]);
        } else if (how[i] == 2) {
          // The new line goes before the base line, so its break is right even when the last base
          // line has none.
          out.push_back(tag + "new " + std::to_string(i) + line_break);
          out.push_back(base[i]);
        }
      }
      return joined(out);
    };
    std::string ours = apply(1), theirs = apply(2), both = apply(3);
    SCOPED_TRACE(::testing::Message() << "round " << round << "\nbase:\n" << joined(base) << "\nours:\n" << ours << "\ntheirs:\n" << theirs);
    MergedText r = merged_text(merge_three_way(joined(base), ours, theirs), {});
    // The expected text comes from the owner table alone and never passes through the merge.
    EXPECT_EQ(r.text, both);
    EXPECT_EQ(r.open_conflicts, 0u);
  }
}

}  // namespace
}  // namespace orv_tavu_component::git
