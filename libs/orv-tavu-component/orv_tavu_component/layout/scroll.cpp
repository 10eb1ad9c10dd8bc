/*
 * Turns scroll positions into fading overlay bars, and thumb drags back into scroll positions.
 * ScrollTarget puts three kinds of scrollable content behind one set of viewport, overflow and
 * offset values, so the bar code doesn't depend on the kind. On compose, an area compares the
 * current offset with the one in its Activity entity, derives an opacity from that and hands it to
 * Scrollbar. The entity outlives the elements, which are rebuilt, and the hover listener writes to
 * it between frames. ScrollStop works separately: it moves a handle during prepaint, once its own
 * bounds are known.
 */
#include <orv_tavu_component/layout/scroll.hpp>

#include <orv_tavu_component/layout/scroll_aids.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <memory>

namespace orv_tavu_component::layout::scroll {
namespace {

float along(orv_gui::Point p, Axis axis) { return axis == Axis::Vertical ? p.y : p.x; }
float along(orv_gui::Size s, Axis axis) { return axis == Axis::Vertical ? s.height : s.width; }

}  // namespace

// With the normal timing, 1060 ms after the last movement the bar is 160 ms past its 900 ms hold,
// and 160 / 320 gives an opacity of 0.5. With reduced motion the span is 1 ms, so the bar vanishes
// practically as soon as the hold ends.
float bar_opacity(const Activity& a, orv_gui::Instant now, bool reduce_motion) {
  if (a.engaged) return 1.0f;
  if (!a.last_activity) return 0.0f;
  const orv_gui::Duration elapsed = now - *a.last_activity;
  if (elapsed < bar_hold) return 1.0f;
  const orv_gui::Duration fade = reduce_motion ? reduced_bar_fade : bar_fade;
  const double past = std::chrono::duration<double>(elapsed - bar_hold).count();
  const double span = std::chrono::duration<double>(fade).count();
  return static_cast<float>(1.0 - std::min(past / span, 1.0));
}

// The thumb takes the same share of the track as the viewport takes of the whole content. For a
// viewport of 200, an overflow of 600, an offset of -300 and a rem of 16, the length is 200 * 200
// / 800 = 50, above the minimum of 24, and the start is 0.5 * (200 - 50) = 75.
std::optional<ThumbGeometry> thumb_geometry(float viewport, float overflow, float offset, float rem_px) {
  // Written as negated comparisons so that NaN is rejected too. Past this line both divisors are
  // positive.
  if (!(overflow > 0) || !(viewport > 0)) return std::nullopt;
  float length = std::max(viewport * viewport / (viewport + overflow), min_thumb_rem * rem_px);
  // The minimum length can exceed a tiny viewport: 20 px at a rem of 16 gives 24, cut to 20, and
  // then no thumb. A returned thumb is therefore shorter than the viewport, which the drag code
  // relies on when it divides by the difference.
  length = std::min(length, viewport);
  if (length >= viewport) return std::nullopt;
  // Offsets run from 0 down to -overflow. The clamp keeps the thumb on its track when the offset
  // lies outside that range.
  const float fraction = std::clamp(-offset / overflow, 0.0f, 1.0f);
  return ThumbGeometry{length, fraction * (viewport - length)};
}

// For a viewport from 100 to 300, a child from 280 to 340 moves by max(-40, -180) = -40 and ends
// flush with the far edge. A child from 280 to 600 would need -300, but max(-300, -180) stops at
// -180, where its start meets the viewport's start. A child that starts before the viewport is
// aligned at its start.
bool scroll_into_view(orv_gui::ScrollHandle& handle, orv_gui::Bounds child, Axis axis) {
  const orv_gui::Bounds v = handle.viewport_bounds();
  const bool vertical = axis == Axis::Vertical;
  const float start = vertical ? child.top() : child.left();
  const float end = vertical ? child.bottom() : child.right();
  const float view_start = vertical ? v.top() : v.left();
  const float view_end = vertical ? v.bottom() : v.right();
  float move = 0;
  if (start < view_start) move = view_start - start;
  // Never so far that a long child's start leaves the viewport.
  else if (end > view_end) move = std::max(view_end - end, view_start - start);
  if (move == 0) return false;
  orv_gui::Point before = handle.offset(), after = before;
  (vertical ? after.y : after.x) += move;
  handle.set_offset(after);
  // The result comes from the offset read back from the handle, not from the requested move, so a
  // move the handle didn't take counts as no change.
  return handle.offset() != before;
}

// --- what a bar scrolls ---

float ScrollTarget::viewport(Axis axis) const {
  if (const auto* h = std::get_if<orv_gui::ScrollHandle>(&target_)) return along(h->viewport_bounds().size, axis);
  if (const auto* r = std::get_if<Rows>(&target_)) return axis == Axis::Vertical ? r->handle.viewport_height() : 0;
  // With the other two kinds ruled out, the variant can only hold the list, so std::get can't
  // throw here.
  return along(std::get<std::shared_ptr<orv_gui::ListState>>(target_)->viewport_bounds().size, axis);
}

float ScrollTarget::overflow(Axis axis) const {
  if (const auto* h = std::get_if<orv_gui::ScrollHandle>(&target_)) return along(h->max_offset(), axis);
  if (axis == Axis::Horizontal) return 0;
  // Rows that don't fill the viewport would give a negative distance; zero means there is nothing
  // to scroll.
  if (const auto* r = std::get_if<Rows>(&target_)) return std::max(0.0f, r->content_height - r->handle.viewport_height());
  const auto& list = std::get<std::shared_ptr<orv_gui::ListState>>(target_);
  return std::max(0.0f, list->content_height() - list->viewport_bounds().size.height);
}

float ScrollTarget::offset(Axis axis) const {
  if (const auto* h = std::get_if<orv_gui::ScrollHandle>(&target_)) return along(h->offset(), axis);
  if (axis == Axis::Horizontal) return 0;
  if (const auto* r = std::get_if<Rows>(&target_)) return r->handle.offset();
  const auto& list = std::get<std::shared_ptr<orv_gui::ListState>>(target_);
  // The list has no pixel offset of its own here, so one is made from its top item and the
  // distance scrolled into it. An item top of 400 with 15 px scrolled into it gives -415.
  const orv_gui::ListOffset top = list->logical_scroll_top();
  return -(list->item_top(top.item) + top.offset_in_item);
}

void ScrollTarget::set_offset(Axis axis, float offset) {
  if (auto* h = std::get_if<orv_gui::ScrollHandle>(&target_)) {
    // The whole point is read first so that writing one axis leaves the other where it was.
    orv_gui::Point o = h->offset();
    (axis == Axis::Vertical ? o.y : o.x) = offset;
    h->set_offset(o);
    return;
  }
  if (axis == Axis::Horizontal) return;
  if (auto* r = std::get_if<Rows>(&target_)) {
    r->handle.set_offset(offset);
    return;
  }
  // The list is moved by a distance, not to a position. Going from -100 to -250 passes -100 - -250
  // = 150, which is positive for further down. The this-> is needed because the parameter hides
  // the method of the same name.
  std::get<std::shared_ptr<orv_gui::ListState>>(target_)->scroll_by(this->offset(axis) - offset);
}

// --- the bar ---

Scrollbar::Scrollbar(const orv_gui::ElementId& area_id, ScrollTarget target, Axis axis, float opacity)
    : id_(area_id.child(axis == Axis::Vertical ? "scrollbar-y" : "scrollbar-x")),
      target_(std::move(target)),
      axis_(axis),
      opacity_(opacity) {}

// The geometry is computed once here and serves both for drawing the thumb and, captured by value,
// for the drag listener, so the two agree on what was shown.
orv_gui::AnyElement Scrollbar::compose(orv_gui::ElementContext& cx) {
  const float rem_px = cx.rem();
  const float viewport = target_.viewport(axis_);
  const float overflow = target_.overflow(axis_);
  const std::optional<ThumbGeometry> thumb = thumb_geometry(viewport, overflow, target_.offset(axis_), rem_px);
  // A fully faded bar leaves no track behind, and so no drag listener either.
  if (!thumb || !(opacity_ > 0)) {
    return orv_gui::empty_element();
  }
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Hsla fg = t.colors.palette.fg;
  const bool vertical = axis_ == Axis::Vertical;

  orv_gui::Div thumb_el = theme::apply_hover_background(orv_gui::div()
                              .id(id_.child("thumb"))
                              .with_style([&](orv_gui::StyleRefinement& s) {
                                s.position = orv_gui::Position::Absolute;
                                // Absolute insets count from the track's padding edge: the thumb
                                // keeps the track's inner padding by its own inset.
                                if (vertical) {
                                  // The inset order is top, right, bottom, left. Padding, thumb
                                  // and the space left over are 0.1875 + 0.375 + 0.1875 = 0.75
                                  // rem, the track's width, so the thumb sits centred across it.
                                  s.inset = {orv_gui::px(thumb->start), std::nullopt, std::nullopt,
                                             orv_gui::rem(track_padding_rem)};
                                  s.width = orv_gui::rem(thumb_rem);
                                  s.height = orv_gui::px(thumb->length);
                                } else {
                                  s.inset = {orv_gui::rem(track_padding_rem), std::nullopt, std::nullopt,
                                             orv_gui::px(thumb->start)};
                                  s.width = orv_gui::px(thumb->length);
                                  s.height = orv_gui::rem(thumb_rem);
                                }
                                s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
                                // Scaling the foreground's own alpha keeps the thumb in the
                                // theme's colours; hovering raises the factor from 0.22 to 0.42.
                                s.background = theme::to_gui(theme::Hsla{fg.h, fg.s, fg.l, fg.a * 0.22f});
                              }),
                              theme::Hsla{fg.h, fg.s, fg.l, fg.a * 0.42f});
  // The grab starts out empty and is filled by the first move, since the pointer's place along the
  // track isn't known here.
  auto payload = std::make_shared<ScrollbarDrag>(ScrollbarDrag{target_, axis_, std::nullopt, 0});
  // A setter returns the element it was called on: assigning that back to itself would be a
  // self-move that empties it, so each step builds a new value.
  thumb_el = orv_gui::Div(std::move(thumb_el).on_drag(payload));

  // The listener captures copies rather than this, so it doesn't depend on how long the Scrollbar
  // lives.
  const ScrollTarget bar_target = target_;
  const Axis axis = axis_;
  return orv_gui::div()
               .id(id_)
               .with_style([&](orv_gui::StyleRefinement& s) {
                 s.position = orv_gui::Position::Absolute;
                 if (vertical) {
                   // Leaving the left side open pins the track to the right edge over the full
                   // height; the horizontal bar leaves the top open instead.
                   s.inset = {orv_gui::px(0), orv_gui::px(0), orv_gui::px(0), std::nullopt};
                   s.width = orv_gui::rem(track_rem);
                   s.padding.left = orv_gui::rem(track_padding_rem);
                 } else {
                   s.inset = {std::nullopt, orv_gui::px(0), orv_gui::px(0), orv_gui::px(0)};
                   s.height = orv_gui::rem(track_rem);
                   s.padding.top = orv_gui::rem(track_padding_rem);
                 }
                 s.opacity = opacity_;
               })
               // Only drags of this bar's thumb move it: a press on the track beside the thumb
               // does nothing.
               .on_drag_move<ScrollbarDrag>([bar_target, axis, viewport, overflow, length = thumb->length,
                                             start = thumb->start](const orv_gui::DragMoveEvent& e, ScrollbarDrag& d,
                                                                   orv_gui::EventContext& ecx) {
                 // Both bars of one area share a target, so the axis has to be compared as well to
                 // tell their drags apart.
                 if (!(d.target == bar_target) || d.axis != axis) return;
                 const float pointer =
                     axis == Axis::Vertical ? e.position.y - e.bounds.top() : e.position.x - e.bounds.left();
                 // Later moves are measured from this first one, so the thumb keeps its distance
                 // to the pointer instead of jumping to it. The start is stored with the grab
                 // because the captured one changes as the bar is recomposed.
                 if (!d.grab) {
                   d.grab = pointer;
                   d.thumb_start_at_grab = start;
                 }
                 // Greater than zero, because thumb_geometry gives no thumb that fills the
                 // viewport.
                 const float room = viewport - length;
                 // With a viewport of 200, a thumb of 50 and an overflow of 600, a thumb grabbed
                 // at 90 while starting at 75 and dragged to 120 gives (120 - 90 + 75) / 150 =
                 // 0.7, so the offset becomes -420. The clamp stops the content at its ends when
                 // the pointer runs past the track.
                 const float fraction = std::clamp((pointer - *d.grab + d.thumb_start_at_grab) / room, 0.0f, 1.0f);
                 d.target.set_offset(axis, -fraction * overflow);
                 if (ecx.window) ecx.window->refresh();
               })
               .child(std::move(thumb_el));
}

// --- the area ---

namespace {

// The entity is kept as element state under the id, so the id must stay the same from frame to
// frame for a fade to continue.
orv_gui::Entity<Activity> area_activity(orv_gui::ElementContext& cx, const orv_gui::ElementId& id) {
  return cx.with_id(id, [&] {
    return cx.element_state<orv_gui::Entity<Activity>>("activity", orv_gui::StateLifetime::Frame, [&] {
      return cx.app().new_entity<Activity>([](orv_gui::Context<Activity>&) { return Activity{}; });
    });
  });
}

// An empty `engaged` leaves the flag to the hover listener; a value means the caller knows where
// the pointer is and overwrites the flag.
float activity_opacity(orv_gui::ElementContext& cx, const orv_gui::Entity<Activity>& activity, orv_gui::Point offset,
                       std::optional<bool> engaged) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const orv_gui::Instant now = cx.app().now();
  // A movement since the last frame, by wheel, drag or the owner, restarts the bars' hold.
  const Activity& before = activity.read(cx.app());
  if (offset != before.last_offset || (engaged && *engaged != before.engaged)) {
    activity.update(cx.app(), [&](Activity& a, orv_gui::Context<Activity>&) {
      // Only movement sets the time. When the pointer leaves 5 s after the last movement, the hold
      // and fade are long past and the bar goes at once.
      if (offset != a.last_offset) a.last_activity = now;
      a.last_offset = offset;
      if (engaged) a.engaged = *engaged;
    });
  }
  // Read again so that the opacity reflects the update just made.
  const Activity& seen = activity.read(cx.app());
  const float opacity = std::clamp(bar_opacity(seen, now, t.reduce_motion), 0.0f, 1.0f);
  // No event marks the end of the hold, so frames are requested through the hold as well as the
  // fade, and stop once the opacity reaches 0. An engaged bar stays at 1 and needs none until the
  // hover listener refreshes the window.
  if (opacity > 0 && !seen.engaged) cx.window().request_animation_frame();
  return opacity;
}

}  // namespace

// The caller's flag replaces the stored one on each call, so a hover listener that writes to the
// same Activity would be overruled.
float area_bar_opacity(orv_gui::ElementContext& cx, const orv_gui::ElementId& id, orv_gui::Point offset, bool engaged) {
  return activity_opacity(cx, area_activity(cx, id), offset, engaged);
}

namespace {

// Keeps `activity` engaged while the pointer is over the element.
orv_gui::Div engage_on_hover(orv_gui::Div element, const orv_gui::Entity<Activity>& activity) {
  // A weak reference keeps the listener from holding the entity alive; once the entity is gone,
  // the event is ignored.
  return std::move(element).on_hover_change([weak = activity.downgrade()](bool over, orv_gui::EventContext& ecx) {
    auto a = weak.upgrade();
    if (!a || !ecx.app) return;
    a->update(*ecx.app, [&](Activity& act, orv_gui::Context<Activity>& c) {
      act.engaged = over;
      c.notify();
    });
    // The opacity is only worked out during compose, so a new frame is needed for the change to
    // show.
    if (ecx.window) ecx.window->refresh();
  });
}

}  // namespace

// The shadow is added before the bar so that the bar lies on top of both content and shadow. The
// target is moved into the Scrollbar last, after its offset and handle have been read.
orv_gui::Div with_vertical_bar(orv_gui::ElementContext& cx, orv_gui::Div box, const orv_gui::ElementId& id,
                               ScrollTarget target, bool shadows) {
  orv_gui::Entity<Activity> activity = area_activity(cx, id);
  const float opacity = activity_opacity(
      cx, activity, orv_gui::Point{target.offset(Axis::Horizontal), target.offset(Axis::Vertical)}, std::nullopt);
  // The box takes the bar's id as its own: its hover listener needs one.
  orv_gui::Div out = engage_on_hover(
      orv_gui::Div(std::move(box).id(id).with_style([](orv_gui::StyleRefinement& s) { s.position = orv_gui::Position::Relative; })),
      activity);
  if (shadows) {
    // Targets other than a scroll handle return null here, and the request for shadows has no
    // effect.
    if (const orv_gui::ScrollHandle* h = target.handle()) out = orv_gui::Div(std::move(out).child(scroll_aids::ScrollShadow(*h)));
  }
  return orv_gui::Div(std::move(out).child(Scrollbar(id, std::move(target), Axis::Vertical, opacity)));
}

orv_gui::AnyElement ListScrollbar::compose(orv_gui::ElementContext& cx) {
  const ScrollTarget target(list_);
  // The horizontal part is a constant 0 because a list scrolls vertically only, so only vertical
  // movement can wake the bar.
  const float opacity = area_bar_opacity(cx, id_, orv_gui::Point{0, target.offset(Axis::Vertical)}, engaged_);
  return orv_gui::div()
      .id(id_)
      .with_style([](orv_gui::StyleRefinement& s) {
        s.position = orv_gui::Position::Absolute;
        // The overlay is a strip one track wide along the right edge, which the inner bar fills
        // exactly; the rest of the content stays uncovered.
        s.inset = {orv_gui::px(0), orv_gui::px(0), orv_gui::px(0), std::nullopt};
        s.width = orv_gui::rem(track_rem);
      })
      .child(Scrollbar(id_, target, Axis::Vertical, opacity));
}

// The outer box stays put and clips, while the body inside it scrolls. Shadows and bars are
// siblings of the body, so they don't move with the content. The children are moved out, so an
// area can be composed only once.
orv_gui::AnyElement ScrollArea::compose(orv_gui::ElementContext& cx) {
  orv_gui::Entity<Activity> activity = area_activity(cx, id_);
  orv_gui::ScrollHandle handle;
  cx.with_id(id_, [&] {
    // This one handle goes to the body, the shadows, the bars and the wheel listener, which is
    // what keeps them in step.
    handle = handle_ ? *handle_
                     : cx.element_state<orv_gui::ScrollHandle>("scroll", orv_gui::StateLifetime::Frame,
                                                               [] { return orv_gui::ScrollHandle(); });
  });
  // One opacity serves both bars, so movement along either axis shows each bar that has something
  // to scroll.
  const float opacity = activity_opacity(cx, activity, handle.offset(), std::nullopt);

  const bool vertical_only = vertical_only_;
  orv_gui::ScrollArea body = orv_gui::scroll_area(id_.child("scroll-body"), orv_gui::ScrollAxes{!vertical_only, true})
                                 .track_scroll(handle)
                                 .with_style([&](orv_gui::StyleRefinement& s) {
                                   s.width = orv_gui::full();
                                   s.height = orv_gui::full();
                                   if (vertical_only) s.flex_direction = orv_gui::FlexDirection::Column;
                                 });
  for (orv_gui::AnyElement& c : children_) {
    if (vertical_only) {
      // Each child gets a box as wide as the body, with no minimum width, so wide content is held
      // to the column instead of stretching it sideways, where it couldn't be scrolled.
      body = orv_gui::ScrollArea(std::move(body).child(orv_gui::div()
                                       .with_style([](orv_gui::StyleRefinement& s) {
                                         s.width = orv_gui::full();
                                         s.min_width = orv_gui::px(0);
                                       })
                                       .child(std::move(c))));
    } else {
      body = orv_gui::ScrollArea(std::move(body).child(std::move(c)));
    }
  }

  const float line_height = cx.line_height();
  orv_gui::Div outer = orv_gui::div()
                           .id(id_)
                           .with_style([&](orv_gui::StyleRefinement& s) {
                             // The owner's style goes first so that the settings below win: the
                             // bars are positioned against this box, and it has to clip.
                             s.refine(style_);
                             s.position = orv_gui::Position::Relative;
                             s.overflow_x = orv_gui::Overflow::Hidden;
                             s.overflow_y = orv_gui::Overflow::Hidden;
                           })
                           // A wheel turned over a bar, which lies outside the body, still scrolls
                           // the area under the body's rule; the body stops what it took itself.
                           .on_scroll([handle, line_height](const orv_gui::ScrollEvent& e, orv_gui::EventContext& ecx) mutable {
                             orv_gui::Point d = orv_gui::wheel_scroll_delta(e, line_height);
                             if (handle.scroll_by(d) && ecx.window) ecx.window->refresh();
                             // The decision rests on the wheel's direction and the overflow, not
                             // on whether scroll_by moved anything, so at the end of the content
                             // the wheel still doesn't pass on to an area outside.
                             if (orv_gui::wheel_stops_here(d, handle.overflows_x(), handle.overflows_y()))
                               ecx.stop_propagation();
                           })
                           .child(std::move(body));
  // The listener is on the outer box, not the body, so a pointer over a bar also keeps the bars in
  // view.
  outer = engage_on_hover(std::move(outer), activity);
  if (shadows_) outer = orv_gui::Div(std::move(outer).child(scroll_aids::ScrollShadow(handle)));
  outer = orv_gui::Div(std::move(outer).child(Scrollbar(id_, handle, Axis::Vertical, opacity)));
  if (!vertical_only) outer = orv_gui::Div(std::move(outer).child(Scrollbar(id_, handle, Axis::Horizontal, opacity)));
  return outer;
}

// --- scroll stops ---

orv_gui::LayoutId ScrollStop::request_layout(orv_gui::ElementContext& cx) {
  // The children are moved into the built tree, so this runs once per element. The tree and its
  // layout id are kept because prepaint and paint work on them afterwards.
  orv_gui::Div d = orv_gui::div().id(id_).track_focus(focus_).with_style([&](orv_gui::StyleRefinement& s) { s.refine(style_); });
  for (orv_gui::AnyElement& c : children_) d = orv_gui::Div(std::move(d).child(std::move(c)));
  built_ = std::move(d);
  layout_ = built_.request_layout(cx);
  return layout_;
}

// Scrolling has to wait until this step, since the stop's bounds aren't known before layout is
// done.
void ScrollStop::prepaint(orv_gui::ElementContext& cx) {
  built_.prepaint(cx);
  orv_gui::Window& w = cx.window();
  const bool focused = w.input().is_focused(focus_);
  // The explicit reference return type matters: a plain auto return would copy the flag, and the
  // assignments below wouldn't reach the stored state.
  bool& was_focused = cx.with_id(id_, [&]() -> bool& {
    return cx.element_state<bool>("was-focused", orv_gui::StateLifetime::Frame, [] { return false; });
  });
  // Only the change to focused scrolls. Acting in each frame would pull the stop back whenever the
  // user scrolled away from it with the wheel.
  if (focused && !was_focused) {
    was_focused = true;
    if (scroll_into_view(handle_, cx.bounds(layout_), axis_)) {
      orv::log_info(log_target, "scroll: a focused stop came into view");
      // The content was already prepainted at the old offset, so another frame is needed to show
      // the new one.
      w.refresh();
    }
  } else if (!focused) {
    // Clearing the flag lets the stop scroll into view again the next time it gains the focus.
    was_focused = false;
  }
}

}  // namespace orv_tavu_component::layout::scroll
