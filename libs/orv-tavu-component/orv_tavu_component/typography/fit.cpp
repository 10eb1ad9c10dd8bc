/*
 * Cuts a line to a width and draws the result. `Ellipsis::request_layout` gives the layout a
 * measurer that runs `fit_text` for the room offered and writes the text and its width into the
 * state shared with the element. `paint` draws that stored text without measuring again. Each
 * measurement overwrites the one before, so the last one decides what is painted.
 */
#include <orv_tavu_component/typography/fit.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv/utf8_append.hpp>

#include <cmath>
#include <compare>

namespace orv_tavu_component::typography::fit {
namespace {

constexpr std::string_view ellipsis = "…";

bool stripped(char32_t c) {
  return c == ',' || c == '.' || c == ':' || c == ';' || documents::tree::chars::is_unicode_space(c);
}

// Greater than under a total order, so a NaN width counts as wider than any room.
bool wider(float width, float room) { return std::strong_order(width, room) == std::strong_ordering::greater; }

// Measures a fitted line in the element's text style, for the layout.
class FitMeasurer : public orv_gui::Measurer {
 public:
  FitMeasurer(std::string text, std::function<float(std::string_view)> width, std::function<void(std::string, float)> keep)
      : text_(std::move(text)), width_(std::move(width)), keep_(std::move(keep)) {}
  orv_gui::Size measure(std::optional<float> known_w, std::optional<float> known_h, orv_gui::AvailableSpace w,
                        orv_gui::AvailableSpace) override {
    // A known width wins over the offered space. With neither, the room is infinite, so the text
    // stays whole and its natural width is reported.
    float room = known_w ? *known_w : w.is_definite() ? w.value : INFINITY;
    // Min-content asks for the smallest width the element accepts. Room 0 makes the fitted text
    // empty, so the element can shrink to nothing.
    if (w.kind == orv_gui::AvailableSpace::Kind::MinContent && !known_w) room = 0;
    std::string fitted = fit_text(text_, room, width_);
    const float line = fitted.empty() ? 0.0f : width_(fitted);
    keep_(fitted, line);
    // A block: it takes the room it is given, and its line sits in it by the text's alignment.
    return {known_w.value_or(std::isfinite(room) ? room : line), known_h.value_or(height_)};
  }
  // Set by `request_layout` after construction; it is the answer whenever the layout has not fixed
  // a height.
  float height_ = 0;

 private:
  std::string text_;
  std::function<float(std::string_view)> width_;
  std::function<void(std::string, float)> keep_;
};

}  // namespace

std::vector<char32_t> scalar_values(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = documents::tree::chars::decode_at(text, i);
    out.push_back(c);
    i += len;
  }
  return out;
}

// Keeping 6 or 7 characters of "Hello, world" gives "Hello…" both times, as the comma and the
// space are dropped. A `keep` of 0 gives the bare "…", and one past the end is clamped.
std::string cut_text(std::span<const char32_t> chars, std::size_t keep) {
  keep = std::min(keep, chars.size());
  while (keep > 0 && stripped(chars[keep - 1])) --keep;
  std::string out;
  for (std::size_t i = 0; i < keep; ++i) orv::append_utf8(out, chars[i]);
  out += ellipsis;
  return out;
}

float line_width(orv_gui::ElementContext& cx, std::string_view text, const orv_gui::TextStyle& style) {
  if (text.empty()) return 0;
  orv_gui::TextStyle one_line = style;
  one_line.white_space = orv_gui::WhiteSpace::NoWrap;
  return cx.text_measurer(std::string(text), one_line)
      ->measure(std::nullopt, std::nullopt, orv_gui::AvailableSpace::max_content(), orv_gui::AvailableSpace::max_content())
      .width;
}

float text_width_at_scale(orv_gui::ElementContext& cx, std::string_view text, float size_px, std::uint16_t weight) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  orv_gui::TextStyle style;
  style.font_family = t.ui_font;
  style.font_size = size_px * t.text_scale;
  style.font_weight = weight;
  return line_width(cx, text, style);
}

// With 10 px per character, "abcdef" in 45 px tries 3 ("abc…", 40, fits), 5 (60, too wide) and 4
// (50, too wide), and returns "abc…". The search relies on a longer cut not being narrower than a
// shorter one.
std::string fit_text(std::string_view text, float max_width, const MeasureFn& width) {
  if (!wider(width(text), max_width)) return std::string(text);
  if (wider(width(ellipsis), max_width)) return {};
  const std::vector<char32_t> chars = scalar_values(text);
  // `lo` is a count known to fit: 0 stands for the bare ellipsis tested above.
  std::size_t lo = 0, hi = chars.size();
  while (lo < hi) {
    // Rounded up, since with `hi` one above `lo` a mid rounded down would equal `lo` and the loop
    // would never end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (wider(width(cut_text(chars, mid)), max_width)) hi = mid - 1;
    else lo = mid;
  }
  return cut_text(chars, lo);
}

orv_gui::LayoutId Ellipsis::request_layout(orv_gui::ElementContext& cx) {
  style_ = cx.text_style();
  style_.white_space = orv_gui::WhiteSpace::NoWrap;
  style_.truncate = false;
  const orv_gui::TextStyle style = style_;
  // Holds the context by reference, so the measurer must not be called once that context is gone;
  // the style is a copy.
  auto width = [&cx, style](std::string_view s) { return line_width(cx, s, style); };
  auto measurer = std::make_shared<FitMeasurer>(text_, width, [state = state_](std::string fitted, float w) {
    state->fitted = std::move(fitted);
    state->width = w;
  });
  measurer->height_ = std::round(style_.line_height_px());
  orv_gui::Style s;
  s.overflow_x = orv_gui::Overflow::Hidden;
  s.overflow_y = orv_gui::Overflow::Hidden;
  s.min_width = orv_gui::px(0);
  layout_ = cx.request_measured_layout(s, std::move(measurer));
  return layout_;
}

void Ellipsis::paint(orv_gui::ElementContext& cx) {
  if (state_->fitted.empty()) return;
  orv_gui::Bounds b = cx.bounds(layout_);
  float free = b.size.width - state_->width;
  // Written as a negation so that a NaN becomes 0 as well as a negative remainder.
  if (!(free > 0)) free = 0;
  const float shift = style_.align == orv_gui::TextAlign::Center ? free / 2 : style_.align == orv_gui::TextAlign::Right ? free : 0;
  // The shift already carries the alignment: a 60 px text centred in a 100 px box starts at 20.
  // The text is then painted from the left in a rectangle of its own width.
  orv_gui::TextStyle left = style_;
  left.align = orv_gui::TextAlign::Left;
  cx.frame().scene.push_clip(b);
  cx.paint_text(state_->fitted, left, {{b.origin.x + shift, b.origin.y}, {state_->width, b.size.height}});
  cx.frame().scene.pop_clip();
}

}  // namespace orv_tavu_component::typography::fit
