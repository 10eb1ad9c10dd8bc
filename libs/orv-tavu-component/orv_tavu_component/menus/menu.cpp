/*
 * Runs a menu from opening to closing: keeps its state with the host element, applies pointer, key
 * and timer events to the cascade, and draws the open levels. An event changes the cascade inside
 * `open.update` and notifies when a redraw is due; closing and the pressed item's handler follow
 * only after the update has returned. render_menu takes the focus, settles the cascade against the
 * current data, then draws the root panel and the submenus, and close_menu gives the focus back.
 */
#include <orv_tavu_component/menus/menu.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/menus/draw.hpp>
#include <orv_tavu_component/menus/probe.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/overlay_element.hpp>
#include <orv_gui/runtime/task.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::menus {

using orv_gui::App;
using orv_gui::Entity;
using orv_gui::Window;

// Finds the state kept under the host's id or creates it on first use. It returns the entity
// handle by value, so callers can store it in their closures.
Entity<Open> open_state(orv_gui::ElementContext& cx, const orv_gui::ElementId& host) {
  struct Held {
    Entity<Open> open;
  };
  App& app = cx.app();
  return cx.with_id(host, [&] {
    return cx
        .element_state<Held>("menu", orv_gui::StateLifetime::Frame,
                             [&] { return Held{app.new_entity<Open>([](orv_gui::Context<Open>&) { return Open{}; })}; })
        .open;
  });
}

void open_menu(App& cx, const Entity<Open>& open, const MenuLevel& data, Placement placement, bool mark_first) {
  open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    menus::open(o.cascade, data, placement, mark_first);
    // The count becomes part of the animation ids in render_menu, so each opening fades in anew,
    // even when the menu was already open: at 3 the root uses `in-3`.
    ++o.opened;
    // A fresh handle starts the root rows at the top instead of where the last opening left them.
    o.scroll = orv_gui::ScrollHandle();
    ecx.notify();
  });
}

void close_menu(Window& window, App& cx, const Entity<Open>& open) {
  // The saved focus is taken out inside the update but given back after it, when the state is no
  // longer being updated. The exchange empties the slot, so closing a second time has nothing to
  // leave.
  std::optional<Entity<primitives::Takeover>> saved = open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    menus::close(o.cascade);
    ecx.notify();
    return std::exchange(o.saved_focus, std::nullopt);
  });
  if (saved) primitives::Takeover::leave(*saved, window, cx);
}

// Holds the host's name as text and the state only weakly, so a callback that is kept around does
// not keep the menu alive. Once the state is gone, a call just logs.
CloseFn close_callback(const orv_gui::ElementId& host, orv_gui::WeakEntity<Open> open) {
  return [host = host.debug(), open](Window& window, App& cx) {
    orv::log_info(menu_log_target, "menu {}: closed", host);
    if (auto strong = open.upgrade()) close_menu(window, cx, *strong);
  };
}

void set_anchor(App& cx, const Entity<Open>& open, orv_gui::Bounds anchor) {
  // Without this return, a caller that measures on every draw would ask for another draw each
  // time, without end; record_host guards itself in the same way.
  if (same_bounds(open.read(cx).cascade.anchor, anchor)) return;
  open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    o.cascade.anchor = anchor;
    ecx.notify();
  });
}

// Stores the host's rectangle and, with `also_anchor`, uses it as the anchor too, in one update
// with one notify. ContextMenu passes false, since its menu opens at a point.
void record_host(App& cx, const Entity<Open>& open, orv_gui::Bounds bounds, bool also_anchor) {
  const Cascade& c = open.read(cx).cascade;
  const bool host_moved = !same_bounds(c.host_bounds, bounds);
  const bool anchor_moved = also_anchor && !same_bounds(c.anchor, bounds);
  if (!host_moved && !anchor_moved) return;
  open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    o.cascade.host_bounds = bounds;
    if (also_anchor) o.cascade.anchor = bounds;
    ecx.notify();
  });
}

namespace {

// Closes first and runs the handler second, so the handler finds the focus already given back and
// can move it or open another menu without the closing undoing that. An empty `p` does nothing; a
// pressed item without a handler still closes the menu.
void run_pressed(Window& window, App& cx, const std::optional<Pressed>& p, const CloseFn& close) {
  if (!p) return;
  if (close) close(window, cx);
  if (p->handler && *p->handler) (*p->handler)(window, cx);
}

// Waits out a row timer; a timer whose token was dropped (cancelled or replaced) does nothing.
orv_gui::Task<void> row_timer(orv_gui::AsyncApp app, orv_gui::WeakEntity<Open> weak, std::weak_ptr<void> token,
                              MenuData data, Target at, std::chrono::nanoseconds delay) {
  // What is used after the wait was passed by value, because the coroutine outlives the call that
  // started it.
  auto timer = app.timer(delay);
  co_await timer;
  if (token.expired()) co_return;
  (void)app.update_entity(weak, [&](Open& o, orv_gui::Context<Open>& ecx) {
    if (on_row_timer(o.cascade, *data, at)) ecx.notify();
  });
}

}  // namespace

void press_row(Window& window, App& cx, const Entity<Open>& open, const MenuData& data, Target at,
               const CloseFn& close) {
  // The result is carried out of the update, so that the handler runs when the entity is free to
  // be updated again.
  std::optional<Pressed> p = open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    auto r = press(o.cascade, *data, at.level, at.row, at.spot);
    ecx.notify();
    return r;
  });
  run_pressed(window, cx, p, close);
}

bool menu_key(Window& window, App& cx, const Entity<Open>& open, const MenuData& data, std::string_view key,
              const CloseFn& close) {
  KeyResult r = open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    KeyResult k = on_key(o.cascade, *data, key);
    // An unhandled key asks for no redraw, and the false result tells the caller to let the event
    // go on.
    if (!k.handled) return k;
    // The keys may mark a root row scrolled out of view: scroll just enough to show it.
    if (!o.cascade.levels.empty() && o.cascade.levels[0].row) o.scroll.scroll_to_child(*o.cascade.levels[0].row);
    ecx.notify();
    return k;
  });
  // Both calls come after the update, because closing updates the same entity.
  if (r.close && close) close(window, cx);
  run_pressed(window, cx, r.pressed, close);
  return r.handled;
}

// on_aim_move decides what a pointer move does to the cascade. It can also ask for a timer, in
// which case `schedule` holds the target and the delay.
void aim_move(App& cx, const Entity<Open>& open, const MenuData& data, Target at, bool has_submenu, orv_gui::Point p) {
  orv_gui::WeakEntity<Open> weak = open.downgrade();
  open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    AimResult r = on_aim_move(o.cascade, *data, at, has_submenu, p);
    if (r.schedule) {
      auto token = std::make_shared<int>(0);
      // Storing the new token releases the one before it, so a timer still waiting on the old
      // token finds it expired. The timer gets only a weak reference; a strong one would keep its
      // own token alive.
      o.cascade.pending = token;
      auto [target, delay] = *r.schedule;
      std::weak_ptr<void> weak_token = token;
      // Nothing awaits the task, so it is detached; dropping the token is what cancels its effect.
      ecx.spawn([weak, weak_token, data, target, delay](orv_gui::WeakEntity<Open>, orv_gui::AsyncApp a) {
           return row_timer(a, weak, weak_token, data, target, delay);
         })
          .detach();
    }
    if (r.changed) ecx.notify();
  });
}

void hover_end(App& cx, const Entity<Open>& open, Target at) {
  // The end of hovering for one row may arrive after a move on the next row was recorded.
  // `hovered` then names the new target, and the late event is dropped.
  if (open.read(cx).cascade.hovered != at) return;
  open.update(cx, [&](Open& o, orv_gui::Context<Open>&) { on_hover_end(o.cascade, at); });
}

namespace {

// Opacity follows the progress from 0 to 1, while `step` adds the caller's own movement. The child
// is shared between copies of the closure and moved out when the element is built, so each draw
// has to call this again with a new child, as render_menu does.
orv_gui::AnyElement fade_in(orv_gui::ElementId id, const theme::Theme& theme, orv_gui::AnyElement child,
                            std::function<void(orv_gui::StyleRefinement&, float)> step) {
  auto held = std::make_shared<orv_gui::AnyElement>(std::move(child));
  return orv_gui::animated(std::move(id), motion::transition(theme, motion::popup_in, motion::ease_out_cubic),
                           [held, step](float p) -> orv_gui::AnyElement {
                             return orv_gui::div()
                                 .with_style([&](orv_gui::StyleRefinement& s) {
                                   s.opacity = p;
                                   step(s, p);
                                 })
                                 .child(std::move(*held));
                           });
}

// Makes the handler for one arrow action. render_menu registers it for the capture phase, so the
// menu gets the action before the elements inside it. With `buttons_only`, the action is declined
// unless the deepest level is on a button row.
template <typename Action>
auto arrow(Window& window, Entity<Open> open, MenuData data, CloseFn close, std::string key, bool buttons_only) {
  return [&window, open, data, close, key, buttons_only](const Action&, orv_gui::EventContext& e) {
    App& cx = *e.app;
    if (buttons_only && !deepest_is_button_row(open.read(cx).cascade, *data)) {
      e.decline();
      return;
    }
    // The result is ignored on purpose: the arrow is consumed even if the cascade had no use for
    // it.
    menu_key(window, cx, open, data, key, close);
    e.stop_propagation();
  };
}

// Enter and space count as a press only without modifiers. render_menu swallows them on key down
// and acts on key up.
bool press_key(const orv_gui::Keystroke& k) { return (k.key == "enter" || k.key == "space") && !k.modifiers.any(); }

}  // namespace

// Draws nothing for a closed cascade. Otherwise the order matters: focus first, then settling,
// then the panels, which rely on a settled cascade.
orv_gui::AnyElement render_menu(orv_gui::ElementContext& cx, const orv_gui::ElementId& host, const MenuData& data,
                                const Entity<Open>& open, const CloseFn& close) {
  App& app = cx.app();
  Window& window = cx.window();
  if (!open.read(app).cascade.is_open()) return orv_gui::empty_element();

  Entity<primitives::Takeover> takeover = primitives::Takeover::enter(cx, host);
  // Set on the first draw of an opening and left alone on later ones, until close_menu takes it
  // out.
  if (!open.read(app).saved_focus)
    open.update(app, [&](Open& o, orv_gui::Context<Open>&) { o.saved_focus = takeover; });
  const orv_gui::FocusHandle handle = takeover.read(app).handle;
  // The takeover above comes first, so a menu that has just opened is not mistaken for one that
  // lost the focus.
  if (!window.input().contains_focused(handle)) {
    orv::log_info(menu_log_target, "menu {}: focus left", host.debug());
    if (close) close(window, app);
    return orv_gui::empty_element();
  }
  // The owner may hand over different entries on each draw, so the cascade is adjusted before any
  // level is looked up; level_panel stops on a level whose entries it cannot find.
  const bool settled = open.update(app, [&](Open& o, orv_gui::Context<Open>& ecx) {
    bool changed = settle(o.cascade, *data);
    if (changed) ecx.notify();
    return changed;
  });
  if (settled) orv::log_info(menu_log_target, "menu {}: rows changed while open", host.debug());

  const theme::Theme& theme = theme::Theme::global(app);
  const Open& o = open.read(app);
  const Cascade& c = o.cascade;
  const float rem = cx.rem();
  const float row_h = menu_row_height_rem(theme.density) * rem;

  orv_gui::Div root =
      orv_gui::div()
          .id(host.child("panel"))
          .track_focus(handle)
          .on_key_down([&window, open, data, close](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
            // Enter and space wait for the key up. Closing on key down would let the release reach
            // whatever has the focus next.
            if (press_key(e.keystroke)) {
              ecx.stop_propagation();
              return;
            }
            if (menu_key(window, *ecx.app, open, data, e.keystroke.key, close)) ecx.stop_propagation();
          })
          .on_key_up([&window, open, data, close](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
            if (press_key(e.keystroke) && menu_key(window, *ecx.app, open, data, e.keystroke.key, close))
              ecx.stop_propagation();
          })
          .on_action<actions::input::Up>(arrow<actions::input::Up>(window, open, data, close, "up", false),
                                         orv_gui::Phase::Capture)
          .on_action<actions::input::Down>(arrow<actions::input::Down>(window, open, data, close, "down", false),
                                           orv_gui::Phase::Capture)
          .on_action<actions::input::Left>(arrow<actions::input::Left>(window, open, data, close, "left", true),
                                           orv_gui::Phase::Capture)
          .on_action<actions::input::Right>(arrow<actions::input::Right>(window, open, data, close, "right", true),
                                            orv_gui::Phase::Capture);

  const std::string generation = std::to_string(o.opened);
  orv_gui::AnyElement root_panel;
  if (const auto* at = std::get_if<AtPoint>(&c.placement)) {
    root_panel = orv_gui::anchored(host.child("at"), at->at, orv_gui::AnchorCorner::TopLeft,
                                   fade_in(host.child("in-" + generation), theme, level_panel(cx, host, data, 0, open, close),
                                           [](orv_gui::StyleRefinement&, float) {}))
                     .fit(orv_gui::AnchorFit::SnapToWindow);
  } else {
    // As tall as its rows where the window has room below the anchor, or above it.
    const float window_height = window.viewport_size().height;
    // Takes the larger of the space below and above the anchor, less half a rem. With a window of
    // 800 px, an anchor from 100 to 130 and a rem of 16, that is max(670, 100) - 8 = 662.
    const float room = std::max(window_height - c.anchor.bottom(), c.anchor.top()) - 0.5f * rem;
    orv_gui::AnyElement panel = level_panel(cx, host, data, 0, open, close, anchored_max_height(data->size(), row_h, room));
    root_panel = orv_gui::anchored(host.child("below"), {c.anchor.left(), c.anchor.bottom()},
                                   orv_gui::AnchorCorner::TopLeft,
                                   fade_in(host.child("in-" + generation), theme, std::move(panel),
                                           [](orv_gui::StyleRefinement& s, float p) {
                                             // Goes from 4 px at p = 0 to 0 at p = 1, so the panel
                                             // rises into place.
                                             s.margin.top = orv_gui::px((2 - p) * 4 - 4);
                                           }))
                     .fit(orv_gui::AnchorFit::SwitchAnchor);
  }
  // The submenus below use priority 3, so they lie over the root panel where they overlap.
  std::move(root).child(primitives::Raised(host.child("raised"), std::move(root_panel)).priority(2));

  const float window_width = window.viewport_size().width;
  for (std::size_t k = 1; k < c.levels.size(); ++k) {
    const orv_gui::Bounds r = c.levels[k - 1].row_bounds;
    // A default rectangle means that the parent row has not been measured yet; its probe will ask
    // for another draw. Deeper levels hang from this one, so the loop ends instead of skipping it.
    if (same_bounds(r, orv_gui::Bounds{})) break;
    const float measured = c.levels[k].panel_bounds.size.width;
    // Until its first measurement a panel counts as its minimum width, 200 px at a rem of 16.
    const float w = measured > 0 ? measured : 12.5f * rem;
    const SubmenuPlace place = submenu_place(r, w, window_width);
    const int dir = place.direction;
    orv_gui::AnyElement panel = level_panel(cx, host, data, k, open, close);
    orv_gui::AnyElement slid = fade_in(host.child("sub-" + std::to_string(k) + "-" + generation), theme,
                                       std::move(panel), [dir](orv_gui::StyleRefinement& s, float p) {
                                         // Offsets the panel's own 0.25 rem top padding, which
                                         // would otherwise push its first row down.
                                         s.margin.top = orv_gui::rem(-0.25f);
                                         // With direction 1 the margin goes from -4 px to 0, with
                                         // -1 from 4 px to 0, so the panel slides toward the side
                                         // it opens on.
                                         s.margin.left = orv_gui::px((p - 1) * 4 * static_cast<float>(dir));
                                       });
    std::move(root).child(primitives::Raised(
        host.child("level-" + std::to_string(k)),
        // A submenu from a row low in the window is lifted so that its last rows stay reachable.
        orv_gui::anchored(host.child("level-at-" + std::to_string(k)), place.origin, orv_gui::AnchorCorner::TopLeft,
                          std::move(slid))
            .fit(orv_gui::AnchorFit::SnapVertically))
                                     .priority(3));
  }
  return root;
}

}  // namespace orv_tavu_component::menus
