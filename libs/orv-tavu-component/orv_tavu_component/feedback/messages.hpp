// `Banner`: an inline message strip across the top of a page or panel, with a tone icon, one
// line of text, an optional link-style action and an optional dismiss button at its right edge.
// It never hides itself: the dismiss handler decides.
#pragma once

#include <orv_tavu_component/feedback/tone.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::feedback::messages {

using Handler = std::shared_ptr<std::function<void(orv_gui::Window&, orv_gui::App&)>>;

// The strip's minimum height in rem for a density (0 compact, 1 regular, 2 spacious).
float banner_min_height_rem(std::uint8_t density);

class Banner : public primitives::Composed {
 public:
  Banner(orv_gui::ElementId id, Tone tone, std::string message)
      : id_(std::move(id)), tone_(tone), message_(std::move(message)) {}

  Banner&& action(std::string label, Handler h) && {
    action_ = std::make_pair(std::move(label), std::move(h));
    return std::move(*this);
  }
  Banner&& dismiss(Handler h) && {
    dismiss_ = std::move(h);
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  Tone tone_;
  std::string message_;
  std::optional<std::pair<std::string, Handler>> action_;
  Handler dismiss_;
};

}  // namespace orv_tavu_component::feedback::messages
