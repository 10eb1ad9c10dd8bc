/*
 * Drives the slide of a side panel and the drag that resizes it. On each frame SidePanel::compose
 * fetches the slot kept under the panel's id, advance_slot moves it towards open or closed, and
 * the fraction that comes back sets how much of the panel shows. A frame drawn in mid-slide asks
 * for the next one, so the slide needs no other trigger. At rest the panel also gets an edge,
 * whose drag passes through dragged_width into the stored panel widths and then redraws the
 * window.
 */
#include <orv_ui/shell/panel.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_ui/settings/panels.hpp>
#include <orv_ui/shell/fit.hpp>

#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_ui::shell::panel {

namespace {

namespace kit = orv_tavu_component::theme;
using Seconds = std::chrono::duration<double>;

// Works from the slot's start time, so it gives the same answer however many frames were drawn.
// Opening from 0 to 1 over 200 ms, at 50 ms t is 0.25 and the fraction is 4 x 0.25³ = 0.0625.
float open_fraction(const Slot& slot, orv_gui::Instant now, orv_gui::Duration duration) {
  // The tiny floor under the duration keeps a zero duration from dividing by zero; the cap at 1
  // holds a finished slide at its target.
  double t = std::min(1.0, Seconds(now - slot.start).count() / std::max(Seconds(duration).count(), 1.0 / (1 << 23)));
  return slot.from + (slot.to - slot.from) * ease_in_out_cubic(static_cast<float>(t));
}

orv_gui::Duration motion(const orv_gui::App& cx) {
  // Reduced motion still goes through the same slide code, with a span so short that it is over
  // about a frame later.
  return kit::Theme::global(cx).reduce_motion ? orv_gui::Duration(std::chrono::milliseconds(1))
                                              : orv_gui::Duration(slide_duration);
}

}  // namespace

float ease_in_out_cubic(float t) {
  if (t < 0.5f) return 4 * t * t * t;
  // The two halves meet at t = 0.5, where both give 0.5. For t = 0.75, u is 0.5 and the result is
  // 1 - 0.125 / 2 = 0.9375.
  float u = 2 - 2 * t;
  return 1 - u * u * u / 2;
}

SlotStep advance_slot(Slot& slot, bool present, orv_gui::Instant now, orv_gui::Duration duration,
                      std::optional<orv_gui::AnyView> content) {
  float target = present ? 1.0f : 0.0f;
  if (target != slot.to) {
    // The fraction must be read before start, from and to are overwritten, or the panel would
    // jump. An opening turned round at 0.0625 closes from 0.0625, and takes the full duration to
    // do so.
    float reached = open_fraction(slot, now, duration);
    slot.start = now;
    slot.from = reached;
    slot.to = target;
  }
  // While closing, the argument is ignored and the slot keeps the last content, so there is still
  // something to draw as the panel shrinks.
  if (present) slot.content = std::move(content);
  float open = open_fraction(slot, now, duration);
  // A slot created at rest has from equal to to and counts as over at once; after a slide the two
  // still differ, and the elapsed time decides.
  bool over = slot.from == slot.to || now - slot.start >= duration;
  if (!present && over) slot.content.reset();
  bool running = slot.from != slot.to && now - slot.start < duration;
  // The content is copied out, because the slot needs its own copy for the closing frames.
  return SlotStep{open, running, slot.content};
}

float dragged_width(const PanelResize& drag, float pointer_x, float viewport_width) {
  // Without a recorded press the pointer is its own origin, so the delta is 0 and the width stays
  // at start_width, within the limits.
  float origin = drag.origin->value_or(pointer_x);
  // The sign flips with the side: moving right by 40 turns a left panel of 300 into 340 and a
  // right one into 260, before the limits apply.
  float delta = drag.side == Side::Left ? pointer_x - origin : origin - pointer_x;
  float minimum = drag.side == Side::Left ? left_minimum_width : right_minimum_width;
  // In a narrow viewport the share can fall below the minimum; raising the upper bound to the
  // minimum keeps std::clamp's bounds in order, which it requires.
  return std::clamp(drag.start_width + delta, minimum, std::max(minimum, panel_share * viewport_width));
}

// Builds the frame from the slot's step: a bare div when closed, a clipped body while sliding, and
// body plus resize edge at rest. It moves content_ away, so presence is read first.
orv_gui::AnyElement SidePanel::compose(orv_gui::ElementContext& cx) {
  const bool present = content_.has_value();
  const orv_gui::Duration duration = motion(cx.app());
  const orv_gui::Instant now = cx.app().now();
  Slot& slot = cx.with_id(orv_gui::ElementId(id_), [&]() -> Slot& {
    return cx.element_state<Slot>(orv_gui::StateLifetime::Window, [&] {
      // A new slot starts at its target, so a panel that has content on its first frame appears
      // open without sliding.
      float p = present ? 1.0f : 0.0f;
      return Slot{now, p, p, std::nullopt};
    });
  });
  SlotStep step = advance_slot(slot, present, now, duration, std::move(content_));
  if (!step.content) return orv_gui::div().id(orv_gui::ElementId(id_));
  if (step.running) cx.window().request_animation_frame();

  const kit::Palette& p = kit::Theme::global(cx.app()).colors.palette;
  const bool left = side_ == Side::Left;
  const float width = width_;
  const float open = step.open;
  // The body keeps its full width throughout the slide, so its content is not laid out again at
  // each step; the outer div clips what sticks out.
  orv_gui::Div body = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::px(width);
    s.height = orv_gui::full();
    s.flex_grow = 0.0f;
    s.flex_shrink = 0.0f;
    s.flex_direction = orv_gui::FlexDirection::Column;
    (left ? s.border_widths.right : s.border_widths.left) = 1.0f;
    s.border_color = kit::to_gui(p.border);
    // The left body slides under the page's edge, so its inner border stays where the page is.
    if (left) s.margin.left = orv_gui::px(open * width - width);
  });
  body = rebuilt(std::move(body).child(std::move(*step.content)));

  orv_gui::Div outer = orv_gui::div()
                           .id(orv_gui::ElementId(id_))
                           .with_style([&](orv_gui::StyleRefinement& s) {
                             s.position = orv_gui::Position::Relative;
                             // Only this width changes during the slide, and the neighbours in the
                             // row follow it.
                             s.width = orv_gui::px(open * width);
                             s.height = orv_gui::full();
                             s.flex_grow = 0.0f;
                             s.flex_shrink = 0.0f;
                             s.overflow_x = orv_gui::Overflow::Hidden;
                             s.overflow_y = orv_gui::Overflow::Hidden;
                             s.background = kit::to_gui(p.bg);
                           })
                           .on_drag_move<PanelResize>([side = side_](const orv_gui::DragMoveEvent& e, PanelResize& drag,
                                                                     orv_gui::EventContext& ecx) {
                             // Both panels drag the same payload type, so the side tells a panel
                             // whether the move belongs to its own edge.
                             if (drag.side != side || !ecx.app || !ecx.window) return;
                             // If the press left no origin, the first move becomes it, and later
                             // moves are measured from there.
                             if (!drag.origin->has_value()) *drag.origin = e.position.x;
                             float w = dragged_width(drag, e.position.x, ecx.window->viewport_size().width);
                             settings::panels::set_panel_width(side == Side::Left, w, *ecx.app);
                             ecx.window->refresh();
                           })
                           .child(std::move(body));
  // No edge is offered during a slide, since start_width is the full width and not the part now
  // visible.
  if (step.running) return outer;

  auto payload = std::make_shared<PanelResize>();
  // Each move adds its whole distance from the press to this width, so rounding or clamping in one
  // move does not build up in the next.
  payload->start_width = width;
  payload->side = side_;
  // The drag needs a preview, but an empty view means nothing follows the pointer.
  orv_gui::DragPreview nothing = [](orv_gui::App& app) -> std::shared_ptr<void> {
    return std::make_shared<orv_gui::AnyView>(app.new_entity<orv_gui::EmptyView>([](orv_gui::Context<orv_gui::EmptyView>&) {
      return orv_gui::EmptyView{};
    }));
  };
  const orv_gui::Hsla focus = kit::to_gui(p.focus);
  orv_gui::Div edge = orv_gui::div()
                          .id(orv_gui::ElementId("edge"))
                          .group("resize")
                          .with_style([&](orv_gui::StyleRefinement& s) {
                            s.width = orv_gui::rem(edge_rem);
                            s.height = orv_gui::full();
                            s.flex_grow = 0.0f;
                            s.flex_shrink = 0.0f;
                            s.justify_content = orv_gui::JustifyContent::Center;
                            s.align_items = orv_gui::AlignItems::Center;
                            s.cursor = orv_gui::CursorStyle::ResizeLeftRight;
                            // Absolute placement lays the strip over the panel's inner border
                            // without taking width from the body; it is placed against the outer
                            // div, which is Relative.
                            s.position = orv_gui::Position::Absolute;
                            s.inset.top = orv_gui::px(0);
                            s.inset.bottom = orv_gui::px(0);
                            (left ? s.inset.right : s.inset.left) = orv_gui::px(0);
                          })
                          // The drag is measured from the press, not from the move that starts it.
                          .on_mouse_down([payload](const orv_gui::MouseDownEvent& e, orv_gui::EventContext&) {
                            if (e.button == orv_gui::MouseButton::Left) *payload->origin = e.position.x;
                          })
                          .on_drag(payload, nothing)
                          .child(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.width = orv_gui::px(1);
                                       s.height = orv_gui::full();
                                       // The line is invisible until the pointer is over the wider
                                       // strip, whose group name switches on the focus colour.
                                       s.background = orv_gui::Hsla::transparent();
                                     })
                                     .group_hover("resize", [&](orv_gui::StyleRefinement& s) { s.background = focus; }));
  return std::move(outer).child(std::move(edge));
}

}  // namespace orv_ui::shell::panel
