/*
 * Edits one line of UTF-8 text whose selection is an anchor and a caret in bytes, and builds the
 * elements that draw the field and the button. Key edits and input method edits both pass through
 * replace_bytes, which leaves the caret after the new text. The composition range is kept apart
 * from it, so whoever changes the text also resets or renews that range. UTF-16 ranges are turned
 * into bytes on the way in and back on the way out. The element functions only read the field, so
 * an edit shows once they run again.
 */
#include "demo_input.hpp"

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <algorithm>

namespace orv_gui {

namespace {

// The byte offset of the character boundary before (or after) `at`.
size_t prev_boundary(std::string_view s, size_t at) {
  if (at == 0) return 0;
  // The step comes before the test, so the offset moves even from a boundary: in "aé" (3 bytes), 3
  // goes to 2, inside the é, and then to 1.
  do --at;
  while (at > 0 && !is_char_boundary(s, at));
  return at;
}

size_t next_boundary(std::string_view s, size_t at) {
  if (at >= s.size()) return s.size();
  do ++at;
  while (at < s.size() && !is_char_boundary(s, at));
  return at;
}

}  // namespace

DemoField::DemoField(std::string label, std::string placeholder)
    : label_(std::move(label)), placeholder_(std::move(placeholder)) {}

void DemoField::set_text(std::string text) {
  text_ = std::move(text);
  // The old offsets may lie beyond the new text, so both are set again.
  anchor_ = caret_ = text_.size();
  marked_.reset();
}

void DemoField::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

bool DemoField::edit_key(const KeyEvent& e) {
  const auto& k = e.keystroke;
  // Shift is not tested, since it extends the selection below.
  const bool plain = !k.modifiers.control && !k.modifiers.alt && !k.modifiers.platform;
  if (!plain || marked_) return false;  // during a composition the keys are the input method's
  const bool shift = k.modifiers.shift;
  auto [lo, hi] = selection();
  // With shift the anchor stays, and the selection grows or shrinks from it.
  auto move = [&](size_t to) {
    caret_ = to;
    if (!shift) anchor_ = to;
  };
  if (k.key == "backspace") {
    // An empty selection is widened by one character, so one replace serves both cases. At offset
    // 0 it stays empty and the key still counts as handled.
    if (lo == hi) lo = prev_boundary(text_, lo);
    replace_bytes(lo, hi, "");
  } else if (k.key == "delete") {
    if (lo == hi) hi = next_boundary(text_, hi);
    replace_bytes(lo, hi, "");
  } else if (k.key == "left") {
    // Without shift a selection collapses to its lower end instead of stepping: with 2..5 selected
    // the caret goes to 2.
    move(!shift && lo != hi ? lo : prev_boundary(text_, caret_));
  } else if (k.key == "right") {
    move(!shift && lo != hi ? hi : next_boundary(text_, caret_));
  } else if (k.key == "home") {
    move(0);
  } else if (k.key == "end") {
    move(text_.size());
  } else {
    return false;
  }
  return true;
}

std::pair<size_t, size_t> DemoField::bytes(Utf16Range r) const {
  // Ordered first, because callers compute end minus start in unsigned arithmetic.
  r = r.ordered();
  return utf16_range_to_bytes(text_, r.start, r.end);
}

Utf16Range DemoField::utf16(size_t start, size_t end) const {
  auto [s, e] = bytes_to_utf16_range(text_, start, end);
  return Utf16Range{static_cast<uint32_t>(s), static_cast<uint32_t>(e)};
}

void DemoField::replace_bytes(size_t start, size_t end, std::string_view text) {
  // Needs start <= end <= the text's size: std::string::replace throws when start is past the end.
  text_.replace(start, end - start, text);
  anchor_ = caret_ = start + text.size();
}

std::optional<SelectedRange> DemoField::selected_text_range() {
  auto [lo, hi] = selection();
  // The flag keeps the direction, which the ordered range loses.
  return SelectedRange{utf16(lo, hi), caret_ < anchor_};
}

std::optional<Utf16Range> DemoField::marked_text_range() {
  if (!marked_) return std::nullopt;
  return utf16(marked_->first, marked_->second);
}

std::optional<std::string> DemoField::text_for_range(Utf16Range range, Utf16Range* adjusted) {
  auto [s, e] = bytes(range);
  // Converted back from the bytes used, so it describes the text returned.
  if (adjusted) *adjusted = utf16(s, e);
  return text_.substr(s, e - s);
}

void DemoField::replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) {
  // An explicit range wins, then the composition, then the selection. This is settled before the
  // reset below, which would drop the second choice.
  std::pair<size_t, size_t> at = range ? bytes(*range) : marked_ ? *marked_ : selection();
  marked_.reset();
  replace_bytes(at.first, at.second, text);
}

void DemoField::replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                               std::optional<Utf16Range> selected) {
  std::pair<size_t, size_t> at = range ? bytes(*range) : marked_ ? *marked_ : selection();
  replace_bytes(at.first, at.second, text);
  // An empty text ends the composition; a mark of no length would keep edit_key refusing keys.
  if (text.empty()) {
    marked_.reset();
    return;
  }
  marked_ = std::pair{at.first, at.first + text.size()};
  if (selected) {
    // The sub-range counts UTF-16 units of the new text.
    auto r = selected->ordered();
    auto [s, e] = utf16_range_to_bytes(text, r.start, r.end);
    // The offsets are relative to the new text. With "にほ" (6 bytes) put in at 4 and units 1..2
    // selected, s is 3 and e is 6, so the anchor is 7 and the caret 10.
    anchor_ = at.first + s;
    caret_ = at.first + e;
  }
}

void DemoField::unmark_text() { marked_.reset(); }

std::optional<Bounds> DemoField::bounds_for_range(Utf16Range range) {
  auto r = range.ordered();
  float x = bounds_.origin.x + char_width_ * static_cast<float>(r.start);
  // Each UTF-16 unit counts as one character width: at width 8, units 2..5 start 16 in and span
  // 24. An empty range still gets a width of 1.
  float w = std::max(1.0f, char_width_ * static_cast<float>(r.end - r.start));
  return Bounds{Point{x, bounds_.origin.y}, Size{w, bounds_.size.height}};
}

std::optional<uint32_t> DemoField::character_index_for_point(Point p) {
  if (char_width_ <= 0) return std::nullopt;
  float rel = std::max(0.0f, p.x - bounds_.origin.x);
  // Rounds to the nearest gap between units: at width 8, 11 gives 1 and 12 gives 2.
  auto n = static_cast<uint32_t>(rel / char_width_ + 0.5f);
  return std::min(n, utf16_length(text_));
}

namespace {

const Hsla kFieldMuted{0.6f, 0.1f, 0.55f, 1};
const Hsla kFieldBorder{0.6f, 0.15f, 0.75f, 1};

void boxed(StyleRefinement& s, Hsla border) {
  s.background = Hsla::white();
  s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
  s.border_color = border;
  s.corner_radii = {rem(0.375f), rem(0.375f), rem(0.375f), rem(0.375f)};
  s.padding = {rem(0.375f), rem(0.625f), rem(0.375f), rem(0.625f)};
}

}  // namespace

AnyElement demo_field(const std::string& id, const DemoField& field, bool focused) {
  const std::string& t = field.text();
  auto row = div().id(id).with_style([&](StyleRefinement& s) {
    boxed(s, focused ? kDemoAccent : kFieldBorder);
    s.flex_direction = FlexDirection::Row;
    s.align_items = AlignItems::Center;
    s.cursor = CursorStyle::IBeam;
  });
  if (t.empty() && !focused) {
    return std::move(row).child(text(field.placeholder()).no_wrap().with_text_style([](TextStyleRefinement& s) {
      s.color = kFieldMuted;
    }));
  }
  // substr throws past the end, so the caret is clamped before the text is split around it.
  size_t caret = std::min(field.caret(), t.size());
  auto caret_bar = div().with_style([](StyleRefinement& s) {
    s.width = px(1);
    s.height = rem(1.1f);
    s.background = kDemoInk;
  });
  auto ink = [](TextStyleRefinement& s) { s.color = kDemoInk; };
  return std::move(row)
      .child(t.substr(0, caret).empty() ? empty_element() : AnyElement(text(t.substr(0, caret)).no_wrap().with_text_style(ink)))
      .child(focused ? AnyElement(std::move(caret_bar)) : empty_element())
      .child(t.substr(caret).empty() ? empty_element() : AnyElement(text(t.substr(caret)).no_wrap().with_text_style(ink)));
}

AnyElement demo_button(const std::string& id, const std::string& label, bool focused) {
  return div()
      .id(id)
      .with_style([focused](StyleRefinement& s) {
        boxed(s, focused ? kDemoInk : kDemoAccent);
        // Has to follow boxed(), which sets a white background.
        s.background = kDemoAccent;
        // A ring outside the border: the focus shows without moving anything.
        if (focused) s.box_shadows = std::vector<BoxShadow>{BoxShadow{px(0), px(0), px(0), px(2), kDemoAccent.opacity(0.45f)}};
        s.cursor = CursorStyle::PointingHand;
        s.text.color = Hsla::white();
        s.text.font_weight = 600;
      })
      .hover([](StyleRefinement& s) { s.background = Hsla{0.58f, 0.7f, 0.42f, 1}; })
      .child(text(label).no_wrap());
}

}  // namespace orv_gui
