/*
 * Builds the title bar and its window controls in three arrangements, and connects the bar to
 * moving and closing the window. The bar resolves the style once and hands the result to the
 * controls, so the position of the buttons and their look agree. Two pieces of state are kept
 * under the bar's id and outlive the bar object: the close route, which the window's should-close
 * hook reads, and a flag that a press sets, the next pointer move consumes and a release clears.
 * The id therefore has to stay the same from frame to frame.
 */
#include <orv_tavu_component/shell/title_bar.hpp>

#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_state.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <array>
#include <memory>
#include <vector>

namespace orv_tavu_component::shell::title_bar {

using icons::IconName;

// An own style of 3 or more defers to the theme: own 3 with theme style 1 gives 1. The theme's
// number is passed on unchecked, and the code below treats anything but 0 and 1 as the
// round-button layout.
std::uint8_t resolved_style(std::uint8_t own, const theme::Theme& theme) { return own <= 2 ? own : theme.style; }

// True lets the window close, false keeps it open. The holder and the function inside it are
// tested separately, since either may be empty.
bool close_hook(const CloseRoute& route, orv_gui::Window& window, orv_gui::App& cx) {
  if (!route.on_close || !*route.on_close) return true;
  orv::log_info(log_target, "title bar: system close routed to on_close");
  (*route.on_close)(window, cx);
  return false;
}

namespace {

orv_gui::Div flex_row(float gap_rem) {
  return orv_gui::div().with_style([=](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(gap_rem);
  });
}

// Grows and shrinks from nothing, so boxes that share this take equal parts of the room left.
void equal_share(orv_gui::StyleRefinement& s) {
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = orv_gui::px(0);
}

// Counterpart of equal_share: the box keeps its natural size whatever room is left.
void fixed(orv_gui::StyleRefinement& s) {
  s.flex_grow = 0.0f;
  s.flex_shrink = 0.0f;
  s.flex_basis = orv_gui::auto_length();
}

}  // namespace

orv_gui::AnyElement WindowControls::compose(orv_gui::ElementContext& cx) {
  orv_gui::Window& window = cx.window();
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  switch (resolved_style(style_, t)) {
    case 0: {
      // The name is set on the row and given to each button, which ties the three together.
      // Deriving it from the id keeps two sets of controls with different ids in separate groups.
      const std::string group = fmt::format("traffic-{}", id_.debug());
      const bool active = window.is_active();
      return flex_row(0.5f)
          .id(id_)
          .group(group)
          .child(chrome::traffic_light_button(on_close_, t, active, p, group, "×", p.danger, WindowControlKind::Close))
          .child(chrome::traffic_light_button(on_close_, t, active, p, group, "\u2212", p.warning, WindowControlKind::Minimize))
          .child(chrome::traffic_light_button(on_close_, t, active, p, group, "+", p.success, WindowControlKind::Maximize));
    }
    case 1: {
      // As tall as the bar less its bottom border, so the buttons meet the window's top edge.
      const float height = window.rem_size() * 2.375f - 1.0f;
      // The middle icon follows the window's state, Copy while maximized and Square otherwise. All
      // three buttons are enabled here without asking the window what it offers.
      const std::array<chrome::ControlEntry, 3> entries{
          chrome::control_entry(IconName::Minus, WindowControlKind::Minimize, true),
          chrome::control_entry(window.is_maximized() ? IconName::Copy : IconName::Square, WindowControlKind::Maximize, true),
          chrome::control_entry(IconName::X, WindowControlKind::Close, true)};
      orv_gui::Div box = orv_gui::div().id(id_).with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        fixed(s);
      });
      for (chrome::ControlEntry e : entries) box = orv_gui::Div(std::move(box).child(chrome::caption_button(on_close_, p, height, e)));
      return box;
    }
    // Takes style 2 and any other number that came from the theme. Minimize and maximize carry the
    // flags the window reports, while close is on regardless.
    default: {
      const orv_gui::WindowControls offered = window.controls();
      const std::array<chrome::ControlEntry, 3> entries{
          chrome::control_entry(IconName::Minus, WindowControlKind::Minimize, offered.minimize),
          chrome::control_entry(IconName::Square, WindowControlKind::Maximize, offered.maximize),
          chrome::control_entry(IconName::X, WindowControlKind::Close, true)};
      return flex_row(0.5f).id(id_).children(chrome::layout_buttons(on_close_, t, p, entries));
    }
  }
}

// Runs on each composition but places the hook at most once per route. The route is held by shared
// pointer with window lifetime, so what this frame writes is what the hook reads at the next close
// request.
void TitleBar::set_up_close_route(orv_gui::ElementContext& cx) {
  auto& route = cx.with_id(id_, [&]() -> std::shared_ptr<CloseRoute>& {
    return cx.element_state<std::shared_ptr<CloseRoute>>("close-route", orv_gui::StateLifetime::Window,
                                                         [] { return std::make_shared<CloseRoute>(); });
  });
  // Stored before the early return so that a change always reaches a hook already in place. If a
  // later frame has no handler, the route becomes empty and close_hook lets the window close.
  route->on_close = on_close_;
  if (!on_close_ || route->hooked) return;
  route->hooked = true;
  // The hook stays for the window's life and reads the handler of the latest frame.
  cx.window().set_should_close(
      [route = route](orv_gui::Window& window, orv_gui::App& app) { return close_hook(*route, window, app); });
}

orv_gui::AnyElement TitleBar::compose(orv_gui::ElementContext& cx) {
  // Tests the bar's own setting, not the resolved style: a bar fixed to 0, 1 or 2 leaves the close
  // request alone, even if the theme has the same number.
  if (style_ > 2) set_up_close_route(cx);
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  const std::uint8_t style = resolved_style(style_, t);

  // True while a left press on the bar waits for the pointer to move.
  std::shared_ptr<bool> armed = cx.with_id(id_, [&] {
    return cx.element_state<std::shared_ptr<bool>>("move", orv_gui::StateLifetime::Frame,
                                                   [] { return std::make_shared<bool>(false); });
  });

  orv_gui::AnyElement title;
  if (title_) {
    title = orv_gui::div()
                .with_style([&](orv_gui::StyleRefinement& s) {
                  // Lets the title become narrower than its text, which is what gives truncation a
                  // chance to act.
                  s.min_width = orv_gui::px(0);
                  // In style 1 the title fills the space between two groups of natural size. In
                  // the others it keeps its own width between two equal groups, which centres it
                  // while there is room.
                  if (style == 1) equal_share(s);
                  s.text.font_size = orv_gui::rem(t.text_scale * 12.0f / 16.0f);
                  s.text.font_weight = 500;
                  s.text.color = theme::to_gui(p.fg_muted);
                })
                .child(orv_gui::text(*title_).truncate());
  } else {
    // Without a title an empty box still grows, which in style 1 is what pushes the right group to
    // the far edge.
    title = orv_gui::div().with_style(equal_share);
  }

  OnClose on_close = on_close_;
  // Receives the resolved style, so the controls do not fall back to their own default of
  // following the theme.
  orv_gui::AnyElement controls = WindowControls("window-controls").on_close(on_close).style(style);

  // Moves the caller's content out and wraps it as a one-element section; unset content yields
  // nothing to wrap.
  auto slot = [](std::optional<orv_gui::AnyElement>& e) -> std::optional<orv_gui::AnyElement> {
    if (!e) return std::nullopt;
    std::vector<orv_gui::AnyElement> one;
    one.push_back(std::move(*e));
    return chrome::title_bar_section(std::move(one));
  };

  orv_gui::Div left_row = flex_row(0.5f).with_style([&](orv_gui::StyleRefinement& s) {
    // Style 1 has its left padding on the bar itself and none on the right, so its buttons reach
    // the window's right edge.
    if (style != 1) s.padding.left = orv_gui::rem(0.75f);
  });
  // The controls are moved either here or into the right row. The two conditions exclude each
  // other, so exactly one row receives them.
  if (style == 0) left_row = orv_gui::Div(std::move(left_row).child(std::move(controls)));
  left_row = orv_gui::Div(std::move(left_row).child(slot(leading_)));

  orv_gui::Div right_row = flex_row(0.5f).with_style([&](orv_gui::StyleRefinement& s) {
    if (style != 1) s.padding.right = orv_gui::rem(0.5f);
  });
  // Trailing content goes in before the controls, which keeps the buttons outermost.
  right_row = orv_gui::Div(std::move(right_row).child(slot(trailing_)));
  if (style != 0) right_row = orv_gui::Div(std::move(right_row).child(orv_gui::div().with_style(fixed).child(std::move(controls))));

  // Box for one side of the bar. Equal shares on both sides keep the title in the middle even when
  // one side holds more than the other; style 1 uses natural widths instead.
  auto group = [&](bool end) {
    return orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Row;
      if (end) s.justify_content = orv_gui::JustifyContent::End;
      if (style == 1) fixed(s);
      else equal_share(s);
    });
  };

  return orv_gui::div()
      .id(id_)
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        s.column_gap = orv_gui::rem(0.5f);
        s.height = orv_gui::rem(2.375f);
        fixed(s);
        s.background = theme::to_gui(p.bg);
        s.text.font_family = t.ui_font;
        s.border_widths.bottom = 1.0f;
        s.border_color = theme::to_gui(p.border);
        if (style == 1) s.padding.left = orv_gui::rem(0.75f);
      })
      // A control claims its own press (the default-prevented mark), so only a press on the bar
      // itself arms the move.
      .on_mouse_down(
          [armed](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
            if (e.button == orv_gui::MouseButton::Left && !ecx.default_prevented) *armed = true;
          })
      // The window system wants the move started while the pointer event is handled.
      .on_mouse_move([armed](const orv_gui::MouseMoveEvent&, orv_gui::EventContext& ecx) {
        // The flag is cleared before the move starts, so one press starts at most one move however
        // many pointer events follow.
        if (!*armed) return;
        *armed = false;
        if (ecx.window) ecx.window->start_move();
      })
      .on_mouse_up([armed](const orv_gui::MouseUpEvent& e, orv_gui::EventContext&) {
        if (e.button == orv_gui::MouseButton::Left) *armed = false;
      })
      .on_mouse_up(
          [armed](const orv_gui::MouseUpEvent& e, orv_gui::EventContext&) {
            // Covers a release beyond the bar. Otherwise the flag would stay set, and the next
            // pointer movement over the bar would move the window with no button held.
            if (e.button == orv_gui::MouseButton::Left) *armed = false;
          },
          orv_gui::MouseWhere::Outside, orv_gui::Phase::Capture)
      .on_click([](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
        if (ecx.window) chrome::title_bar_click(e, *ecx.window);
      })
      .child(group(false).child(std::move(left_row)))
      .child(std::move(title))
      .child(group(true).child(std::move(right_row)));
}

}  // namespace orv_tavu_component::shell::title_bar
