// The input-method adapter over the eight UTF-16 operations: a composition replacing a selection,
// relative replacements made absolute and ordered, cancels, masked fields and the queries.
#include <orv_gui/input/ime.hpp>

#include "../support/ime_field_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace orv_gui {
namespace {

using ime_test::Field;

TEST(Ime, CompositionReplacesTheSelection) {
  Field f;
  f.text = Field::utf16("héllo wörld");
  f.sel = {6, 11};  // "wörld"
  ImeAdapter::mark(f, "w", std::nullopt);
  EXPECT_EQ(f.str(), "héllo w");
  ImeAdapter::mark(f, "wo", Utf16Range{2, 2});
  EXPECT_EQ(f.str(), "héllo wo");
  EXPECT_EQ(f.marked, (Utf16Range{6, 8}));
  ImeAdapter::commit(f, "world😀");
  EXPECT_EQ(f.str(), "héllo world😀");
  EXPECT_FALSE(f.marked.has_value());
  EXPECT_EQ(f.sel, (Utf16Range{13, 13})) << "the emoji counts two UTF-16 units";
  EXPECT_EQ(f.ops, (std::vector<std::string>{"mark w", "mark wo", "replace world😀"}));
}

TEST(Ime, PlatformEventsMapToAbsoluteOrderedRanges) {
  Field f;
  f.text = Field::utf16("abcdef");
  f.sel = {5, 5};
  // Replace the two units before the caret: relative start −2, length 2.
  ImeAdapter::apply(f, ImeEvent{"", std::nullopt, "XY", -2, 2});
  EXPECT_EQ(f.str(), "abcXYf");
  // A commit and a new preedit in one event: the preedit starts at the caret after the commit.
  ImeAdapter::apply(f, ImeEvent{"ka", Utf16Range{2, 0}, "Z", 0, 0});
  EXPECT_EQ(f.str(), "abcXYZkaf");
  EXPECT_EQ(f.marked, (Utf16Range{6, 8}));
  EXPECT_EQ(f.sel, (Utf16Range{6, 8})) << "a reversed sub-range is ordered first";
  // An empty event with a composition open cancels it.
  ImeAdapter::apply(f, ImeEvent{});
  EXPECT_EQ(f.str(), "abcXYZf");
  EXPECT_FALSE(f.marked.has_value());
  ImeAdapter::cancel(f);  // nothing open: no operation
  EXPECT_EQ(f.ops.back(), "mark ");
}

TEST(Ime, MaskedFieldCommitsDirectlyAndHidesItsText) {
  Field f;
  f.masked = true;
  f.text = Field::utf16("secret");
  f.sel = {6, 6};
  ImeAdapter::mark(f, "x", std::nullopt);
  EXPECT_EQ(f.str(), "secretx");
  EXPECT_FALSE(f.marked.has_value());
  auto q = ImeAdapter::query(f);
  EXPECT_TRUE(q.hidden_text);
  EXPECT_EQ(q.surrounding_text, "");
  f.masked = false;
  q = ImeAdapter::query(f);
  EXPECT_EQ(q.surrounding_text, "secretx");
  EXPECT_EQ(q.cursor, 7u);
  ASSERT_TRUE(q.cursor_rectangle);
  EXPECT_EQ(q.cursor_rectangle->origin.x, 56);
}

// A long text of digits, so that each window's place shows in its first character.
std::u16string digits(size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(u'0' + i % 10);
  return s;
}

struct WindowCase {
  const char* what;
  Utf16Range sel;
  std::optional<Utf16Range> marked;
  size_t from, to;  // the window's text, as positions of the whole text
  std::optional<std::pair<size_t, size_t>> gap;  // left out of it: the composition
  uint32_t cursor, anchor;
};

TEST(Ime, TheSurroundingTextIsAWindowAroundTheCaret) {
  constexpr uint32_t w = 512;  // the window's reach on each side
  const std::u16string text = digits(4 * w);
  for (const WindowCase& c : {
           WindowCase{"a caret in the middle", {2 * w, 2 * w}, std::nullopt, w, 3 * w, std::nullopt, w, w},
           WindowCase{"a caret near the start", {10, 10}, std::nullopt, 0, w + 10, std::nullopt, 10, 10},
           WindowCase{"a caret at the end", {4 * w, 4 * w}, std::nullopt, 3 * w, 4 * w, std::nullopt, w, w},
           WindowCase{"a short selection", {2 * w - 5, 2 * w}, std::nullopt, w, 3 * w, std::nullopt, w, w - 5},
           WindowCase{"an anchor beyond the window", {0, 2 * w}, std::nullopt, w, 3 * w, std::nullopt, w, 0},
           WindowCase{"a composition", {2 * w + 1, 2 * w + 1}, Utf16Range{2 * w, 2 * w + 3}, w, 3 * w + 3,
                      std::pair<size_t, size_t>{2 * w, 2 * w + 3}, w, w},
       }) {
    Field f;
    f.text = text;
    f.sel = c.sel;
    f.marked = c.marked;
    const ImeQuery q = ImeAdapter::query(f);
    std::u16string want = text.substr(c.from, c.to - c.from);
    if (c.gap) want.erase(c.gap->first - c.from, c.gap->second - c.gap->first);
    EXPECT_EQ(q.surrounding_text, Field::utf8(want)) << c.what;
    EXPECT_EQ(q.cursor, c.cursor) << c.what;
    EXPECT_EQ(q.anchor, c.anchor) << c.what;
    ASSERT_TRUE(q.cursor_rectangle) << c.what;
    EXPECT_EQ(q.cursor_rectangle->origin.x, static_cast<float>(c.marked ? c.marked->start : c.sel.end) * 8)
        << c.what << ": the caret's box stays in window pixels";
  }
}

TEST(Ime, Utf16Length) {
  EXPECT_EQ(utf16_length("a😀b"), 4u);
  EXPECT_EQ(utf16_length("héllo"), 5u);
  EXPECT_EQ(utf16_length(""), 0u);
}

}  // namespace
}  // namespace orv_gui
