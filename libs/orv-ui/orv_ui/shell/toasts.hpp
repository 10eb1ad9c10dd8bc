// The window's notices until the kit's notice area lands: a `Toaster` entity holding at most four
// shown toasts (the oldest leaves first), each leaving by itself once its time has passed, and
// the viewport that draws them in the window's bottom-right corner.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_ui::shell {

enum class ToastTone : std::uint8_t { Info = 0, Success = 1, Warning = 2, Danger = 3 };

struct ToastAction {
  std::shared_ptr<const std::string> label;
  std::function<void(orv_gui::Window&, orv_gui::App&)> run;
};

struct Toast {
  std::shared_ptr<const std::string> message;
  std::optional<ToastTone> tone;
  std::optional<orv_gui::Duration> dismiss_after;
  std::optional<std::string> detail;
  std::optional<ToastAction> action;
};

struct Toaster {
  struct Shown {
    std::uint64_t id = 0;
    Toast toast;
  };
  std::vector<Shown> shown;
  std::uint64_t next_id = 1;

  static constexpr std::size_t most_shown = 4;

  // Gives the toast the next id, shows it (dismissing the oldest past four) and returns the id.
  std::uint64_t push(Toast toast, orv_gui::Context<Toaster>& cx);
  void dismiss(std::uint64_t id, orv_gui::Context<Toaster>& cx);
};

// Draws the toaster's toasts, newest at the bottom, with the element id "toast-viewport".
orv_gui::AnyElement toast_viewport(const orv_gui::Entity<Toaster>& toaster, orv_gui::Window& window, orv_gui::App& cx);

}  // namespace orv_ui::shell
