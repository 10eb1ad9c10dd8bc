// A field over UTF-16 text for the input-method tests: a selection, a marked range, and a record
// of every operation the adapter calls.
#pragma once

#include <orv_gui/input/ime.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace orv_gui::ime_test {

// Plays the text field an input method edits, holding UTF-16 text while strings cross the
// interface as UTF-8. Ranges and the caret count UTF-16 units. Committing and marking calls are
// logged in `ops`, pick their target range, and go through `replace`, which leaves the caret after
// the new text; marking then records the composed range.
struct Field : InputHandler {
  std::u16string text;
  Utf16Range sel;  // ordered; caret at end
  std::optional<Utf16Range> marked;
  std::vector<std::string> ops;
  bool masked = false;

  static std::string utf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      uint32_t c = s[i];
      // Joins a surrogate pair and skips its second half: D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 1F600.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      if (c < 0x80) out += char(c);
      else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 63));
      else if (c < 0x10000) out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
      else out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 63)), out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
    }
    return out;
  }
  static std::u16string utf16(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
      unsigned char b = s[i];
      uint32_t c;
      // The lead byte alone decides how many bytes are read, so the input has to be whole, valid
      // UTF-8.
      size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      c = n == 1 ? b : n == 2 ? b & 31 : n == 3 ? b & 15 : b & 7;
      for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 63);
      i += n;
      if (c >= 0x10000) out += char16_t(0xD800 + ((c - 0x10000) >> 10)), out += char16_t(0xDC00 + ((c - 0x10000) & 1023));
      else out += char16_t(c);
    }
    return out;
  }
  std::string str() const { return utf8(text); }

  std::optional<SelectedRange> selected_text_range() override { return SelectedRange{sel, false}; }
  std::optional<Utf16Range> marked_text_range() override { return marked; }
  std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adj) override {
    r = r.ordered();
    // Only the end is clipped, so the start has to lie within the text: 3..9 over five units
    // becomes 3..5, which `adj` reports.
    r.end = std::min<uint32_t>(r.end, text.size());
    if (adj) *adj = r;
    return utf8(std::u16string_view(text).substr(r.start, r.end - r.start));
  }
  void replace(Utf16Range r, std::string_view t) {
    auto u = utf16(t);
    text.replace(r.start, r.end - r.start, u);
    sel = {static_cast<uint32_t>(r.start + u.size()), static_cast<uint32_t>(r.start + u.size())};
  }
  void replace_text_in_range(std::optional<Utf16Range> r, std::string_view t) override {
    ops.push_back("replace " + std::string(t));
    // An explicit range wins, then the marked one, then the selection; the mark is cleared only
    // afterwards because it may be the target.
    replace(r ? *r : marked ? *marked : sel, t);
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view t,
                                      std::optional<Utf16Range> s) override {
    ops.push_back("mark " + std::string(t));
    Utf16Range at = r ? *r : marked ? *marked : sel;
    replace(at, t);
    // Empty text ends the composition: the old marked text is gone, no mark remains and `s` is
    // ignored.
    if (t.empty()) {
      marked.reset();
      return;
    }
    marked = Utf16Range{at.start, static_cast<uint32_t>(at.start + utf16(t).size())};
    // `s` counts from the start of the marked text: 1..2 in a mark starting at 3 selects 4..5.
    // Without it the caret stays at the mark's end.
    if (s) sel = {at.start + s->start, at.start + s->end};
  }
  void unmark_text() override { marked.reset(); }
  std::optional<Bounds> bounds_for_range(Utf16Range r) override {
    return Bounds{Point{static_cast<float>(r.start) * 8, 0}, Size{1, 16}};
  }
  std::optional<uint32_t> character_index_for_point(Point) override { return std::nullopt; }
  bool is_masked() const override { return masked; }
};

}  // namespace orv_gui::ime_test
