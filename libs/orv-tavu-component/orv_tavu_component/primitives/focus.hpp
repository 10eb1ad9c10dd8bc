// Keyboard focus in a window: `FocusScope` answers the focus keys and can trap focus inside
// itself; `Takeover` moves focus into an overlay when it opens and hands it back when it closes;
// the root scope's `Root` decides where focus goes when the focused element leaves the tree, and
// walks back through overlays that vanished without closing.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::primitives {

inline constexpr std::string_view focus_log_target = "orv_tavu_component::primitives::focus";

enum class FocusDirection { Forwards, Backwards };

// A container that holds a focus handle, declares the key context "OrvFocus" and runs the focus
// cycle on orv::FocusNext and orv::FocusPrev in the bubble phase. The container itself can hold
// focus but is never a stop of the cycle.
class FocusScope : public orv_gui::Element {
 public:
  explicit FocusScope(orv_gui::FocusHandle handle);
  // Focus keys never leave the scope.
  FocusScope&& trap() &&;
  // The window's focus root: when the focused element leaves the tree, focus comes back here
  // (or to what an overlay that vanished had taken it from).
  FocusScope&& root() &&;
  // The container, for its id, children and style.
  orv_gui::Div& container() { return container_; }
  FocusScope&& id(orv_gui::ElementId id) &&;
  FocusScope&& child(orv_gui::AnyElement e) &&;
  template <typename F>
  FocusScope&& with_style(F&& f) && {
    orv_gui::Div d = std::move(container_).with_style(std::forward<F>(f));
    container_ = std::move(d);
    return std::move(*this);
  }

  // One step of the focus walk: the next (or previous) tab stop of the window; with `trap`, the
  // next one inside `scope`, wrapping around, or back where it began when there is none.
  static void cycle(const orv_gui::FocusHandle& scope, bool trap, FocusDirection direction, orv_gui::Window& window,
                    orv_gui::App& cx);

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::FocusHandle handle_;
  orv_gui::Div container_;
  bool trap_ = false;
  bool root_ = false;
  orv_gui::AnyElement built_;
};

// One open overlay's hold on the focus, kept as element state of the overlay under the id
// (overlay id, "takeover") while the overlay is drawn every frame.
struct Takeover {
  std::optional<orv_gui::WeakFocusHandle> saved;
  orv_gui::FocusHandle handle;
  std::shared_ptr<void> focus_lost;  // the window's listener, dropped with the takeover
  bool entered = false;
  bool closed = false;

  // Called on every frame of the overlay; the first records what had focus and moves it to the
  // takeover's own handle.
  static orv_gui::Entity<Takeover> enter(orv_gui::ElementContext& cx, const orv_gui::ElementId& overlay_id);
  // Hands focus back; the overlay's dismiss path calls it before the owner's close callback.
  static void leave(const orv_gui::Entity<Takeover>& takeover, orv_gui::Window& window, orv_gui::App& cx);
};

// The application-wide list of entered overlays, in the order they were entered.
struct TakenFocus {
  orv_gui::WeakEntity<Takeover> takeover;
  std::optional<orv_gui::WeakFocusHandle> saved;
  std::uint64_t window = 0;
  orv_gui::FocusHandle handle;
  // The own handle of the open overlay the focus was in when this one was entered, if any.
  std::optional<orv_gui::FocusHandle> opened_from;
};
struct TakeoverList {
  std::vector<TakenFocus> records;
};

struct Root {
  // The focus an overlay that vanished without closing left behind, or none. Drops the records of
  // overlays that are gone.
  static std::optional<orv_gui::FocusHandle> reclaim(orv_gui::Window& window, orv_gui::App& cx);
};

// The window's focused handle is the own handle of an overlay that is still open.
bool overlay_holds_focus(orv_gui::Window& window, orv_gui::App& cx);

}  // namespace orv_tavu_component::primitives
