// `Toaster`: the entity that holds a window's notices (toasts). Each toast leaves by itself after
// its duration unless the pointer rests on the notice area, which holds every clock; at most four
// stay visible, the oldest making room for a newer one. A dismissed toast stays flagged as leaving
// for its exit motion and is then removed. `ToastViewport` (toast_viewport.hpp) draws them.
#pragma once

#include <orv_tavu_component/feedback/tone.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/runtime/task.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_gui {
class Window;
}  // namespace orv_gui

namespace orv_tavu_component::feedback::toast {

inline constexpr std::string_view log_target = "orv_tavu_component::feedback::toast";

using Handler = std::shared_ptr<std::function<void(orv_gui::Window&, orv_gui::App&)>>;

inline constexpr orv_gui::Duration default_duration = std::chrono::seconds(5);
inline constexpr orv_gui::Duration exit_time = std::chrono::milliseconds(200);
// Leaving toasts do not count: they are on their way out.
inline constexpr std::size_t visible_cap = 4;

struct Toast {
  // A toast of this title and tone that leaves after 5 s, with no detail, action or undo.
  explicit Toast(std::string title_text, std::optional<Tone> tone_value = std::nullopt)
      : title(std::move(title_text)), tone(tone_value) {}

  std::optional<orv_gui::Duration> duration = default_duration;  // none: stays until dismissed
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::pair<std::string, Handler>> action;  // label and handler
  Handler undo;  // adds the "Undo" button and the countdown bar
  std::optional<Tone> tone;
};

struct ToastEntry {
  orv_gui::Duration remaining{};  // zero for a toast without duration
  Toast toast;
  std::optional<orv_gui::Instant> started;  // while a timer runs
  // The auto-dismiss timer or, once leaving, the removal; dropping it cancels it.
  std::optional<orv_gui::Task<void>> timer;
  std::uint64_t id = 0;
  std::uint64_t arm_count = 0;  // keys the countdown bar's animation, so a re-arm restarts it
  bool leaving = false;
};

class Toaster {
 public:
  using Cx = orv_gui::Context<Toaster>;

  Toaster() = default;
  Toaster(Toaster&&) = default;
  Toaster& operator=(Toaster&&) = default;

  // Adds a toast, making room under the cap; returns its id.
  std::uint64_t push(Toast toast, Cx& cx);
  // Starts the exit of the toast `id`; an id that is gone or already leaving changes nothing.
  void dismiss(std::uint64_t id, Cx& cx);
  // Holds every running clock (the pointer is over the toasts) or lets them run again for the
  // time each had left.
  void set_held(bool held, Cx& cx);

  const std::vector<ToastEntry>& entries() const { return entries_; }
  bool held() const { return held_; }

 private:
  void arm_timer(ToastEntry& entry, Cx& cx);
  void remove(std::uint64_t id, Cx& cx);
  ToastEntry* find_live(std::uint64_t id);

  std::vector<ToastEntry> entries_;
  std::uint64_t next_id_ = 1;
  bool held_ = false;
};

// What a toast's action, undo and close buttons run: the handler (none for close), then the
// dismissal; nothing for a toast that is leaving or gone.
void press_toast_button(const orv_gui::Entity<Toaster>& toaster, std::uint64_t id, const Handler& handler,
                        orv_gui::Window& window, orv_gui::App& app);

// The debug form of an optional tone, as the push log writes it: "Some(Warning)", "None".
std::string tone_debug(std::optional<Tone> tone);

}  // namespace orv_tavu_component::feedback::toast
