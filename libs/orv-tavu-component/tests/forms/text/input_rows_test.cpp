// A field's rows kept across an edit are what wrapping the edited text afresh gives, glyph for
// glyph and break for break, wherever the edit falls; and only the lines it touched are wrapped
// again.
#include <orv_tavu_component/forms/text/input_rows.hpp>

#include "../../support/offscreen_text.hpp"

#include <orv_gui/text/text.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>

namespace orv_tavu_component::forms::text {
namespace {

orv_gui::TextStyle rows_style() {
  orv_gui::TextStyle s;
  s.font_family = "DejaVu Sans";
  s.font_size = 15;
  s.line_height = orv_gui::LineHeight::of(orv_gui::px(24));
  return s;
}

// Two wrapped lines alike in every glyph, caret stop and break.
void expect_same_wrap(const orv_gui::WrappedText& a, const orv_gui::WrappedText& b) {
  const orv_gui::ShapedLine &x = a.shaped(), &y = b.shaped();
  ASSERT_EQ(x.text, y.text);
  EXPECT_EQ(x.width, y.width);
  EXPECT_EQ(x.ascent, y.ascent);
  EXPECT_EQ(x.descent, y.descent);
  ASSERT_EQ(x.stops.size(), y.stops.size());
  for (size_t i = 0; i < x.stops.size(); ++i) {
    EXPECT_EQ(x.stops[i].byte, y.stops[i].byte);
    EXPECT_EQ(x.stops[i].x, y.stops[i].x);
  }
  ASSERT_EQ(x.runs.size(), y.runs.size());
  for (size_t r = 0; r < x.runs.size(); ++r) {
    ASSERT_EQ(x.runs[r].glyphs.size(), y.runs[r].glyphs.size());
    for (size_t g = 0; g < x.runs[r].glyphs.size(); ++g) {
      const orv_gui::Glyph &p = x.runs[r].glyphs[g], &q = y.runs[r].glyphs[g];
      EXPECT_EQ(p.id, q.id);
      EXPECT_EQ(p.x, q.x);
      EXPECT_EQ(p.y, q.y);
      EXPECT_EQ(p.byte, q.byte);
    }
  }
  ASSERT_EQ(a.line_count(), b.line_count());
  for (size_t i = 0; i < a.line_count(); ++i) {
    const orv_gui::TextLine &p = a.lines()[i], &q = b.lines()[i];
    EXPECT_EQ(p.start, q.start);
    EXPECT_EQ(p.end, q.end);
    EXPECT_EQ(p.x0, q.x0);
    EXPECT_EQ(p.width, q.width);
  }
}

using Stretches = std::vector<InputStretch>;

InputStretch bold(std::uint64_t start, std::uint64_t end) {
  InputStretch s{start, end, {}};
  s.style.font_weight = 700;
  return s;
}

// A long paragraph of short lines, with a few lines long enough to wrap, one right to left, one
// of a joining script and one mixed.
std::string paragraph() {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    if (i == 100) text += "A line long enough to wrap more than once at the width these rows are wrapped at, words on words.\n";
    else if (i == 200) text += "שלום עולם, זו שורה בכתב מימין לשמאל\n";
    else if (i == 250) text += "مرحبا بالعالم وهذا سطر بخط متصل\n";
    else if (i == 300) text += "mixed שלום text עולם here\n";
    else text += fmt::format("Line {} of a long document that goes on.\n", i);
  }
  return text + "The last line";
}

struct EditCase {
  const char* name;
  std::string before;
  size_t at, erase;
  std::string insert;
  Stretches stretches_before, stretches_after;
  std::optional<float> width = 260.0f;
};

std::vector<EditCase> edit_cases() {
  const std::string p = paragraph();
  const size_t middle = p.find("Line 150 ") + 5, wrapping = p.find("A line long enough");
  const size_t rtl = p.find("עולם,"), arabic = p.find("بالعالم"), mixed = p.find("text עולם");
  const size_t words = p.find("words on words") + 5;
  return {
      {"insert at the start", p, 0, 0, "New ", {}, {}},
      {"delete at the start", p, 0, 5, "", {}, {}},
      {"insert in the middle", p, middle, 0, "x", {}, {}},
      {"delete in the middle", p, middle, 3, "", {}, {}},
      {"insert at the end", p, p.size(), 0, " and more", {}, {}},
      {"delete at the end", p, p.size() - 4, 4, "", {}, {}},
      {"a line feed typed splits a line", p, middle, 0, "\n", {}, {}},
      {"a line feed deleted joins two lines", p, p.find("\nLine 151") , 1, "", {}, {}},
      // A word grown near the end of a wrapped line moves the line's break before the edit.
      {"an edit that moves a break before it", p, wrapping + 40, 0, "extraordinarily", {}, {}},
      {"an edit joining two words", p, words - 1, 1, "", {}, {}},
      {"right to left", p, rtl, 0, "חדש ", {}, {}},
      {"a joining script", p, arabic + 2, 0, "ب", {}, {}},
      {"mixed directions", p, mixed, 0, "more ", {}, {}},
      {"a combining mark", p, middle + 1, 0, "\u0301", {}, {}},
      {"without wrapping", p, middle, 0, "words", {}, {}, std::nullopt},
      {"a bold stretch after the edit moves with it", p, middle, 0, "xy", {bold(middle + 20, middle + 30)},
       {bold(middle + 22, middle + 32)}},
      {"a bold stretch before the edit that changed", p, middle, 0, "x", {bold(10, 20)}, {bold(10, 24)}},
      {"an edit inside a bold stretch", p, middle + 2, 0, "x", {bold(middle, middle + 10)}, {bold(middle, middle + 11)}},
  };
}

TEST(InputRows, KeptRowsAreWhatAFreshWrapGives) {
  orv_gui::TextSystem& system = testing::offscreen_text_system();
  const orv_gui::TextStyle style = rows_style();
  for (const EditCase& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    std::string after = c.before;
    after.replace(c.at, c.erase, c.insert);
    orv_gui::TextLayouts layouts(system);
    InputRows kept;
    ASSERT_TRUE(kept.rows(layouts, c.before, c.stretches_before, style, c.width));
    layouts.end_frame();
    auto edited = kept.rows(layouts, after, c.stretches_after, style, c.width);
    ASSERT_TRUE(edited) << edited.error().text();
    orv_gui::TextLayouts fresh_layouts(system);
    auto fresh = wrap_input_rows(fresh_layouts, after, c.stretches_after, style, c.width);
    ASSERT_TRUE(fresh) << fresh.error().text();
    const std::vector<InputRow>&rows = **edited, &want = **fresh;
    ASSERT_EQ(rows.size(), want.size());
    size_t lines = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(rows[i].start, want[i].start);
      ASSERT_EQ(rows[i].top, want[i].top) << "the rows above sum to the same height";
      ASSERT_EQ(row_at(rows, rows[i].start + rows[i].length()), &rows[i]) << "a row's end is found in it";
      expect_same_wrap(*rows[i].line, *want[i].line);
      if (::testing::Test::HasFailure()) return;
      lines += want[i].line->line_count();
    }
    EXPECT_EQ(kept.line_count(), lines);
    EXPECT_EQ(row_at(rows, after.size() + 1), nullptr) << "nothing past the end";
    // Only the lines the edit touched were wrapped again, unless the fonts before it changed.
    if (c.name != std::string_view("a bold stretch before the edit that changed")) {
      EXPECT_LE(kept.wrapped_lines(), 2u);
    }
  }
}

// The same text again, a width of its own, or another style: the rows follow, and a text seen
// again at its width is not wrapped again.
TEST(InputRows, WidthsAndStylesKeepTheirOwnRows) {
  orv_gui::TextSystem& system = testing::offscreen_text_system();
  orv_gui::TextLayouts layouts(system);
  const std::string p = paragraph();
  orv_gui::TextStyle style = rows_style();
  InputRows kept;
  auto narrow = kept.rows(layouts, p, {}, style, 200.0f);
  auto wide = kept.rows(layouts, p, {}, style, 600.0f);
  ASSERT_TRUE(narrow && wide);
  EXPECT_GT(kept.wrapped_lines(), 100u);
  auto again = kept.rows(layouts, p, {}, style, 200.0f);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *narrow);
  EXPECT_EQ(kept.wrapped_lines(), 0u);
  style.font_size = 20;
  auto bigger = kept.rows(layouts, p, {}, style, 200.0f);
  ASSERT_TRUE(bigger);
  EXPECT_GT(kept.wrapped_lines(), 100u);
  EXPECT_NE((**bigger)[0].line->shaped().size, (**narrow)[0].line->shaped().size);
}

}  // namespace
}  // namespace orv_tavu_component::forms::text
