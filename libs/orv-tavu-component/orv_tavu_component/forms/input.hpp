// `Input`: the framed form field around a text field entity. The frame draws the border,
// background and text metrics, optional elements before and after the text and a clear button;
// editing, caret, selection and keys stay with the text field.
#pragma once

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orv_tavu_component::forms::input {

using buttons::ButtonSize;

// The frame's metrics for a size at a density (0 compact, 1 regular, 2 spacious), in px.
struct InputMetrics {
  float padding_x = 0;
  float height = 0;  // single-line fields only
  float text_size = 0;  // before the theme's text scale
};
InputMetrics input_metrics(ButtonSize size, std::uint8_t density);

inline constexpr float gap = 8, multi_line_padding_y = 6, radius = 6;

class Input : public primitives::Composed {
 public:
  explicit Input(orv_gui::Entity<text::TextInput> field) : field_(std::move(field)) {}

  Input&& prefix(orv_gui::AnyElement e) && {
    prefix_ = std::move(e);
    return std::move(*this);
  }
  Input&& suffix(orv_gui::AnyElement e) && {
    suffix_ = std::move(e);
    return std::move(*this);
  }
  // Laid out unseen under the text so that a frame of no set width is at least this wide.
  Input&& sizing_text(std::string text) && {
    sizing_text_ = std::move(text);
    return std::move(*this);
  }
  Input&& size(ButtonSize s) && {
    size_ = s;
    return std::move(*this);
  }
  Input&& clearable(bool on) && {
    clearable_ = on;
    return std::move(*this);
  }
  Input&& invalid(bool on) && {
    invalid_ = on;
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::Entity<text::TextInput> field_;
  std::optional<orv_gui::AnyElement> prefix_, suffix_;
  std::optional<std::string> sizing_text_;
  ButtonSize size_ = ButtonSize::Medium;
  bool clearable_ = false;
  bool invalid_ = false;
};

}  // namespace orv_tavu_component::forms::input
