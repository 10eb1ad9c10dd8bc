// `Switch`: a sliding on/off control with an optional label. It shows the value its owner passes
// on every draw and tells the owner the requested value on a click (or Enter and Space while it
// holds the focus); it never changes the value itself. Each change of the value slides the thumb
// on a damped spring over 200 ms; the first draw does not move.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::forms::switches {

inline constexpr std::string_view log_target = "orv_tavu_component::forms::switch";

// Track 32 x 18 with 2 px padding and a 1 px border: a 12 px thumb travels 14 px.
inline constexpr float track_width = 32, track_height = 18, track_padding = 2, thumb_travel = 14;

// The thumb's spring at linear progress t: overshoots its end, then settles at 1.
float spring(float t);

using ChangeFn = std::function<void(bool, orv_gui::Window&, orv_gui::App&)>;

class Switch : public primitives::Composed {
 public:
  explicit Switch(orv_gui::ElementId id) : id_(std::move(id)) {}

  Switch&& on(bool value) && {
    on_ = value;
    return std::move(*this);
  }
  Switch&& disabled(bool value) && {
    disabled_ = value;
    return std::move(*this);
  }
  Switch&& label(std::string text) && {
    label_ = std::move(text);
    return std::move(*this);
  }
  // The accessible name when there is no label.
  Switch&& name(std::string text) && {
    name_ = std::move(text);
    return std::move(*this);
  }
  Switch&& on_change(ChangeFn f) && {
    on_change_ = std::make_shared<ChangeFn>(std::move(f));
    return std::move(*this);
  }

  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  bool on_ = false;
  bool disabled_ = false;
  std::optional<std::string> label_;
  std::string name_;
  std::shared_ptr<ChangeFn> on_change_;
};

}  // namespace orv_tavu_component::forms::switches
