// `ToastViewport`: draws the toasts of one `Toaster` as a stack of cards in the window's
// bottom-right corner, newest lowest. Cards grow in and shrink out, a toast that offers undo
// shows how long it has left, the pointer over the stack holds every clock, and each card's
// buttons call back into the toaster. It keeps nothing itself beyond per-card element state.
#pragma once

#include <orv_tavu_component/feedback/toast.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/runtime/entity.hpp>

namespace orv_tavu_component::feedback::toast {

inline constexpr float stack_width_rem = 22.5f, corner_gap_px = 24;
inline constexpr orv_gui::Duration enter_time = std::chrono::milliseconds(320);

class ToastViewport : public primitives::Composed {
 public:
  ToastViewport(orv_gui::ElementId id, orv_gui::Entity<Toaster> toaster)
      : id_(std::move(id)), toaster_(std::move(toaster)) {}

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  orv_gui::Entity<Toaster> toaster_;
};

}  // namespace orv_tavu_component::feedback::toast
