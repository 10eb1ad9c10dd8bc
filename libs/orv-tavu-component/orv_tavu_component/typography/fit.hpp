// Fitted text: a line cut at a character boundary and ended with "…" so that it fits a width,
// found by halving over the number of characters kept; and `Ellipsis`, the one-line element that
// fits its text to the room it gets.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::typography::fit {

inline constexpr std::string_view log_target = "orv_tavu_component::typography::fit";

// The width of one shaped line of a text.
using MeasureFn = std::function<float(std::string_view)>;

// The first `keep` characters without the white space, commas, full stops, colons and
// semicolons at their end, then "…".
std::string cut_text(std::span<const char32_t> chars, std::size_t keep);

// The text unchanged when it fits, the empty text when not even "…" fits, else the longest cut
// text that fits. A width that is not a number never fits.
std::string fit_text(std::string_view text, float max_width, const MeasureFn& width);

// The width of `text` shaped as one line in `style`.
float line_width(orv_gui::ElementContext& cx, std::string_view text, const orv_gui::TextStyle& style);

// The width of `text` on one line in the theme's UI font at `size_px` (a control's text size at
// the default scale) times the theme's text scale, at `weight`.
float text_width_at_scale(orv_gui::ElementContext& cx, std::string_view text, float size_px, std::uint16_t weight);

// The Unicode scalar values of UTF-8 text (a broken sequence reads as U+FFFD).
std::vector<char32_t> scalar_values(std::string_view text);

class Ellipsis : public orv_gui::Element {
 public:
  explicit Ellipsis(std::string text) : text_(std::move(text)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

  // What the last layout fitted (for tests and the dump).
  const std::string& fitted() const { return state_->fitted; }

 private:
  struct State {
    std::string fitted;
    float width = 0;
  };
  std::string text_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  orv_gui::TextStyle style_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

}  // namespace orv_tavu_component::typography::fit
