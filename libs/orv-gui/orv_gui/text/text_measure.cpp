/*
 * Answers the layout's size questions about one text. A question is first looked up among the
 * answers already kept; only a new one goes on to shaping and wrapping in the shared text layouts,
 * where the width limit is chosen before the text is wrapped. The free helpers turn a style into
 * the font, runs and wrap options those calls take. A failed measure still gives a usable size,
 * and the error held from it decides whether the answer is kept and whether the next failure is
 * logged.
 */
#include <orv_gui/text/text_measure.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

FontSpec font_for(const TextStyle& style) { return FontSpec{style.font_family, style.font_weight, style.italic}; }

std::vector<TextRun> runs_for(std::string_view text, const TextStyle& style) {
  return {TextRun{static_cast<uint32_t>(text.size()), font_for(style), std::nullopt}};
}

WrapOptions wrap_options_for(const TextStyle& style) {
  return WrapOptions{std::nullopt, style.line_height_px(), style.align};
}

TextMeasurer::TextMeasurer(TextLayouts& layouts, std::string text, TextStyle style, std::vector<TextRun> runs)
    : layouts_(layouts), text_(std::move(text)), style_(std::move(style)), runs_(std::move(runs)) {
  // The parameters have been moved from by now, so the default run is built from the members.
  if (runs_.empty()) runs_ = runs_for(text_, style_);
}

bool TextMeasurer::measures_like(const Measurer& other) const {
  const auto* o = dynamic_cast<const TextMeasurer*>(&other);
  // The layouts are compared by address, the rest by value: equal texts measured through different
  // layouts do not count as alike.
  return o && &o->layouts_ == &layouts_ && o->text_ == text_ && o->style_ == style_ && o->runs_ == runs_;
}

Size TextMeasurer::measure(std::optional<float> known_width, std::optional<float> known_height, AvailableSpace width,
                           AvailableSpace) {
  Size found;
  // The known height is no part of the key, because it only replaces the height at the end.
  auto kept = std::find_if(answers_.begin(), answers_.end(),
                           [&](const Answer& a) { return a.known_width == known_width && a.width == width; });
  if (kept != answers_.end()) {
    // Only a measure that succeeded is kept, and it cleared the error as it would now.
    error_.reset();
    found = kept->size;
  } else if (found = find_size(known_width, width); !error_) {
    // A failure is not kept: the next question tries the text again.
    const Answer a{known_width, width, found};
    if (answers_.size() < kAnswers) {
      answers_.push_back(a);
    } else {
      // Once six answers are kept the oldest is overwritten in turn: the seventh goes to slot 0,
      // the eighth to slot 1.
      answers_[next_answer_] = a;
      next_answer_ = (next_answer_ + 1) % kAnswers;
    }
  }
  return {known_width.value_or(found.width), known_height.value_or(found.height)};
}

orv::Result<float> TextMeasurer::widest_cluster(const ShapeOptions& shape) {
  auto shaped = layouts_.shape(text_, runs_, shape);
  if (!shaped) return tl::make_unexpected(shaped.error());
  const std::vector<CaretStop>& stops = (*shaped)->stops;
  float widest = 0;
  // A cluster's width is the distance between neighbouring stops, so stops at 0, 8, 20 and 26 give
  // 12. The distance is absolute, so stops whose x falls count as well.
  for (size_t i = 1; i < stops.size(); ++i) {
    // Spaces hang past a line's edge, so they never widen it.
    const char c = (*shaped)->text[stops[i - 1].byte];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    widest = std::max(widest, std::fabs(stops[i].x - stops[i - 1].x));
  }
  return widest;
}

Size TextMeasurer::find_size(std::optional<float> known_width, AvailableSpace width) {
  ShapeOptions shape{style_.font_size, std::nullopt};
  WrapOptions wrap = wrap_options_for(style_);
  const bool one_line = style_.white_space == WhiteSpace::NoWrap || style_.truncate;
  auto fail = [&](orv::Error e) {
    // Logged only when no error is held yet; a later success clears the error, and a failure after
    // that is logged again.
    if (!error_) orv::log_warn("orv_gui::text", "text leaf: measuring failed: {}", e.text());
    error_ = std::move(e);
    return Size{known_width.value_or(0), wrap.line_height};
  };
  // The known width wins over the available one: known 120 in a space of 300 wraps at 120.
  std::optional<float> limit = known_width;
  if (!limit && width.is_definite()) limit = width.value;
  if (!limit && width.kind == AvailableSpace::Kind::MinContent) {
    auto least = style_.overflow_wrap == OverflowWrap::Anywhere ? widest_cluster(shape)
                                                                 : layouts_.min_content_width(text_, runs_, shape);
    if (!least) return fail(least.error());
    limit = *least;
  }
  if (one_line) {
    wrap.width = std::nullopt;
  } else {
    wrap.width = limit;
  }
  auto wrapped = layouts_.wrap(text_, runs_, shape, wrap);
  if (!wrapped) return fail(wrapped.error());
  error_.reset();
  float w = (*wrapped)->width();
  if (one_line && limit && width.kind != AvailableSpace::Kind::MinContent) w = std::min(w, *limit);
  // A text that ends in "…" when it does not fit may shrink to nothing, like a clipped box.
  if (style_.truncate && width.kind == AvailableSpace::Kind::MinContent) w = 0;
  return Size{known_width.value_or(w), (*wrapped)->height()};
}

}  // namespace orv_gui
