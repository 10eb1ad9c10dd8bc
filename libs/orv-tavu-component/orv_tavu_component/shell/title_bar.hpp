// `TitleBar`: the row a window that draws its own decorations shows across its top, with the
// title, the application's leading and trailing content, the drag area that moves the window and
// the window controls in one of three looks (`WindowControls`). A bar that follows the theme's
// style also routes the desktop's close request to its close handler (`CloseRoute`).
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>
#include <orv_tavu_component/shell/chrome.hpp>

#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::shell::title_bar {

inline constexpr std::string_view log_target = "orv_tavu_component::shell::title_bar";

using chrome::CloseFn;
using chrome::OnClose;
using chrome::WindowControlKind;

// Styles: 0 traffic lights on the left, 1 edge buttons with the title after the leading content,
// 2 round buttons on the right; 3 follows the theme.
inline constexpr std::uint8_t follow_theme = 3;

// The style in force: the component's own 0, 1 or 2, else the theme's.
std::uint8_t resolved_style(std::uint8_t own, const theme::Theme& theme);

// What a bar keeps per window under its id: the close handler of its latest frame and whether the
// window's should-close hook, which reads it, is already placed.
struct CloseRoute {
  OnClose on_close;
  bool hooked = false;
};

// The answer of the hook to a desktop close: with a handler it runs the handler and keeps the
// window open (the handler decides), without one the window may close.
bool close_hook(const CloseRoute& route, orv_gui::Window& window, orv_gui::App& cx);

class WindowControls : public primitives::Composed {
 public:
  explicit WindowControls(orv_gui::ElementId id) : id_(std::move(id)) {}
  WindowControls&& on_close(OnClose h) && {
    on_close_ = std::move(h);
    return std::move(*this);
  }
  WindowControls&& style(std::uint8_t s) && {
    style_ = s;
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  OnClose on_close_;
  std::uint8_t style_ = follow_theme;
};

class TitleBar : public primitives::Composed {
 public:
  explicit TitleBar(orv_gui::ElementId id) : id_(std::move(id)) {}
  TitleBar&& title(std::string text) && {
    title_ = std::move(text);
    return std::move(*this);
  }
  TitleBar&& on_close(OnClose h) && {
    on_close_ = std::move(h);
    return std::move(*this);
  }
  TitleBar&& leading(orv_gui::AnyElement e) && {
    leading_ = std::move(e);
    return std::move(*this);
  }
  TitleBar&& trailing(orv_gui::AnyElement e) && {
    trailing_ = std::move(e);
    return std::move(*this);
  }
  TitleBar&& style(std::uint8_t s) && {
    style_ = s;
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  void set_up_close_route(orv_gui::ElementContext& cx);

  orv_gui::ElementId id_;
  std::optional<std::string> title_;
  OnClose on_close_;
  std::optional<orv_gui::AnyElement> leading_, trailing_;
  std::uint8_t style_ = follow_theme;
};

}  // namespace orv_tavu_component::shell::title_bar
