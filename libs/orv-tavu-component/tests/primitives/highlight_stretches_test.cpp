// Highlight spans cut a text into stretches: overlapping spans combine with the later one winning,
// a span that splits a character takes all of it, and many spans give what each byte's spans say.
#include <orv_tavu_component/primitives/highlight_stretches.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orv_tavu_component::primitives {
namespace {

// Runs highlight_stretches over short texts with hand-written expected stretches, then over random
// spans whose result is worked out again byte by byte. A look holds optional fields, so "not set"
// stays distinct from "set to false" when spans combine, and its defaulted equality compares all
// six. Spans carry byte ranges and a look in; stretches come back with the combined look and are
// compared and printed by the two helpers below.
struct StretchLook {
  std::optional<int> color, background;
  std::optional<uint16_t> font_weight;
  std::optional<bool> italic, underline, strikethrough;
  bool operator==(const StretchLook&) const = default;
};

struct LookSpan {
  std::uint64_t start = 0, end = 0;
  StretchLook style;
};

using LookStretches = std::vector<HighlightStretch<StretchLook>>;

// The vector comparison finds this by argument-dependent lookup: StretchLook is a template
// argument of the stretch and lives in the same unnamed namespace.
bool operator==(const HighlightStretch<StretchLook>& a, const HighlightStretch<StretchLook>& b) {
  return a.start == b.start && a.end == b.end && a.style == b.style;
}

// Unset fields print as -1, 0 and false, so an unset italic reads like an explicit false although
// the two compare unequal.
void PrintTo(const HighlightStretch<StretchLook>& s, std::ostream* os) {
  *os << "[" << s.start << "," << s.end << ") color " << s.style.color.value_or(-1) << " weight "
      << s.style.font_weight.value_or(0) << " italic " << s.style.italic.value_or(false);
}

StretchLook look_weight(uint16_t w) { return {.font_weight = w}; }
StretchLook look_colored(int c) { return {.color = c}; }

TEST(HighlightStretches, SpansCombineAndCover) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<LookSpan> spans;
    LookStretches expected;
  };
  // Every span boundary cuts, and equal neighbours stay apart: in the overlap case bytes 2 to 4
  // and 4 to 6 have the same look but are two stretches. The empty span at 1 colours nothing yet
  // still cuts there. The accented letter fills bytes 1 and 2, so a span starting at 2 is widened
  // to start at 1. Its literal ends before "b" because b is a hex digit and would join the escape.
  const Case cases[] = {
      {"no spans", "abc", {}, {{0, 3, {}}}},
      {"overlap: the later span's fields win, the rest combine",
       "abcdefgh",
       {{0, 4, look_weight(700)}, {2, 6, {.font_weight = 400, .italic = true}}},
       {{0, 2, look_weight(700)}, {2, 4, {.font_weight = 400, .italic = true}}, {4, 6, {.font_weight = 400, .italic = true}},
        {6, 8, {}}}},
      {"an inner span later wins inside",
       "abcdefgh",
       {{0, 8, look_colored(1)}, {2, 4, look_colored(2)}},
       {{0, 2, look_colored(1)}, {2, 4, look_colored(2)}, {4, 8, look_colored(1)}}},
      {"an outer span later wins over the inner",
       "abcdefgh",
       {{2, 4, look_colored(2)}, {0, 8, look_colored(1)}},
       {{0, 2, look_colored(1)}, {2, 4, look_colored(1)}, {4, 8, look_colored(1)}}},
      {"a split character goes whole to the span", "a\xc3\xa9" "b", {{2, 3, look_colored(3)}}, {{0, 1, {}}, {1, 3, look_colored(3)}, {3, 4, {}}}},
      {"past the end and empty spans",
       "abcd",
       {{2, 100, look_colored(4)}, {1, 1, look_colored(5)}},
       {{0, 1, {}}, {1, 2, {}}, {2, 4, look_colored(4)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(highlight_stretches(c.text, c.spans), c.expected);
  }
}

// Many overlapping spans over a long text: each stretch holds what the spans over its bytes say,
// read span by span in their order.
TEST(HighlightStretches, ManySpansGiveEachBytesOwnSpans) {
  // The fixed seed gives the same spans on each run, so a reported round and byte can be
  // reproduced.
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    // One-byte characters keep the check simple: no span boundary can split one and be widened.
    const std::string text(300, 'x');
    std::vector<LookSpan> spans;
    for (int i = 0; i < 60; ++i) {
      // Starts reach 309 and lengths run from 0 to 39, so empty spans, spans crossing the end at
      // 300 and spans wholly past it can all occur.
      std::uint64_t a = rng() % 310, b = a + rng() % 40;
      StretchLook look;
      if (rng() % 2) look.color = static_cast<int>(rng() % 5);
      if (rng() % 2) look.font_weight = static_cast<uint16_t>(100 * (1 + rng() % 9));
      // An explicit false matters here: it must override an earlier span's true, which an unset
      // italic must not.
      if (rng() % 3 == 0) look.italic = rng() % 2 == 0;
      spans.push_back({a, b, look});
    }
    const LookStretches got = highlight_stretches(text, spans);
    // Stops here on an empty result, since front() and back() need an element.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().start, 0u);
    EXPECT_EQ(got.back().end, text.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (i > 0) {
        // Together with the checks on the first start and last end, this proves the stretches
        // cover the text with no gap or overlap.
        EXPECT_EQ(got[i].start, got[i - 1].end);
      }
      for (std::uint64_t byte = got[i].start; byte < got[i].end; ++byte) {
        StretchLook want;
        for (const LookSpan& s : spans) {
          if (s.start > byte || std::min<std::uint64_t>(s.end, text.size()) <= byte) continue;
          // Only fields that are set overwrite, and spans are read in input order, so the last
          // span that sets a field decides it.
          if (s.style.color) want.color = s.style.color;
          if (s.style.font_weight) want.font_weight = s.style.font_weight;
          if (s.style.italic) want.italic = s.style.italic;
        }
        ASSERT_EQ(got[i].style, want) << "round " << round << " byte " << byte;
      }
    }
  }
}

}  // namespace
}  // namespace orv_tavu_component::primitives
