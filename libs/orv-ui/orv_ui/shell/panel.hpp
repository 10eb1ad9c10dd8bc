// One side panel of the window shell: a column at the page's left or right edge that slides open
// when it gets content and closed when it loses it (keeping the last content while it closes),
// and whose inner edge the user drags to resize it; the new width goes to the `Panels` global and,
// half a second after the last move, into this application's settings.
#pragma once

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/runtime/clock.hpp>

#include <orv_tavu_component/primitives/composed.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orv_ui::shell::panel {

enum class Side : std::uint8_t { Left = 0, Right = 1 };

inline constexpr auto slide_duration = std::chrono::milliseconds(200);
inline constexpr float edge_rem = 0.375f;

// The slide state of one panel, kept for the window's life under the panel's id.
struct Slot {
  orv_gui::Instant start{};
  float from = 0, to = 0;  // open fractions: 0 closed, 1 open
  std::optional<orv_gui::AnyView> content;
};

struct SlotStep {
  float open = 0;
  bool running = false;
  std::optional<orv_gui::AnyView> content;
};

// 4t³ below a half, 1 - (2 - 2t)³ / 2 above.
float ease_in_out_cubic(float t);

// One frame of a slot: a change of target starts a new slide from the fraction reached; content is
// stored while present and dropped once a closing slide is over.
SlotStep advance_slot(Slot& slot, bool present, orv_gui::Instant now, orv_gui::Duration duration,
                      std::optional<orv_gui::AnyView> content);

// What a drag of a panel's edge carries.
struct PanelResize {
  std::shared_ptr<std::optional<float>> origin = std::make_shared<std::optional<float>>();
  float start_width = 0;
  Side side = Side::Left;
};

// The width a drag move asks for: dragging away from the page widens the panel, within
// [minimum, max(minimum, 0.45 x viewport width)].
float dragged_width(const PanelResize& drag, float pointer_x, float viewport_width);

class SidePanel : public orv_tavu_component::primitives::Composed {
 public:
  SidePanel(std::string id, Side side, float width, std::optional<orv_gui::AnyView> content)
      : id_(std::move(id)), side_(side), width_(width), content_(std::move(content)) {}

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::string id_;
  Side side_;
  float width_;
  std::optional<orv_gui::AnyView> content_;
};

}  // namespace orv_ui::shell::panel
