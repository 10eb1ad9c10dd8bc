/*
 * Turns the toaster's entries into elements on each compose. Each entry becomes a card, the card
 * is wrapped in a probe that measures its natural height, and a slot around both is animated in or
 * out by scaling that height and the opacity. Button clicks go through `press` to
 * `press_toast_button`, and hovering anywhere over the stack goes to `set_held`, so the toaster
 * alone changes the toasts. What lasts between composes here is the measured height and the
 * animations, both keyed by toast id.
 */
#include <orv_tavu_component/feedback/toast_viewport.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/bounds_probe.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/overlay_element.hpp>
#include <orv_gui/window/content_bounds.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/core.h>

#include <cmath>
#include <limits>
#include <memory>

namespace orv_tavu_component::feedback::toast {

namespace {

using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;

// A card's natural height, measured after layout; not a number until the first measurement,
// when the entrance starts from nothing.
struct SlotHeight {
  // NaN compares unequal to every number, so the probe's first measurement is stored whatever it
  // is. The float is shared so that the probe's callback writes to the same place the next compose
  // reads from.
  std::shared_ptr<float> px = std::make_shared<float>(std::numeric_limits<float>::quiet_NaN());
};

float seconds(orv_gui::Duration d) { return static_cast<float>(std::chrono::duration<double>(d).count()); }

// Hue, saturation and lightness come from the palette; the alpha is the caller's, as each card
// layers two shadows of different strength.
orv_gui::BoxShadow shadow(const theme::Palette& p, float y, float blur, float alpha) {
  return orv_gui::BoxShadow{orv_gui::px(0), orv_gui::px(y), orv_gui::px(blur), orv_gui::px(0),
                            theme::to_gui(theme::Hsla{p.shadow.h, p.shadow.s, p.shadow.l, alpha})};
}

// Captures the toast's id and not a reference to its entry, because the entries live in a vector
// that can change between this compose and the click. A null handler is valid and leaves only the
// dismissal.
buttons::ClickFn press(const orv_gui::Entity<Toaster>& toaster, std::uint64_t id, Handler handler) {
  return [toaster, id, handler](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) {
    press_toast_button(toaster, id, handler, w, app);
  };
}

// The bar under a toast that offers undo: the share of its time left, running down while its
// clock runs and standing still while held.
orv_gui::AnyElement countdown(const theme::Theme& t, const ToastEntry& e, const orv_gui::ElementId& card) {
  const theme::Palette& p = t.colors.palette;
  // Needs a toast with a duration; `card` checks that before it calls this.
  const float total = seconds(*e.toast.duration);
  // With 2 s left of a 5 s toast the bar starts at 0.4 of the track. A zero duration gives an
  // empty bar instead of a division by zero.
  const float f = total > 0 ? seconds(e.remaining) / total : 0.0f;
  const orv_gui::Hsla colour = theme::to_gui(p.border_strong);
  // A factory, not an element, since the animation needs a fresh bar for each step it draws.
  auto bar = [colour, id = card.child("bar")] {
    return orv_gui::div().id(id).with_style([colour](orv_gui::StyleRefinement& s) {
      s.height = orv_gui::full();
      s.background = colour;
    });
  };
  orv_gui::AnyElement fill;
  // A running clock animates from the share `f` over exactly the time left, so the bar keeps one
  // speed across holds: 0.4 of a 5 s toast runs down in 2 s.
  if (e.started) {
    fill = orv_gui::animated(card.child(fmt::format("left-{}", e.arm_count)), orv_gui::Animation::once(e.remaining),
                             [bar, f](float eased) { return orv_gui::AnyElement(motion::countdown_step(bar(), eased, f)); });
  } else {
    // No clock runs, so the bar is drawn once as the running animation would draw its first step,
    // and it does not jump when a hold begins or ends.
    fill = motion::countdown_step(bar(), 0.0f, f);
  }
  return orv_gui::div()
      .id(card.child("track"))
      .with_style([](orv_gui::StyleRefinement& s) {
        // Taken out of the row's flow, so the track claims no place beside the text and buttons.
        // The top inset stays open and the bottom one pins the track to the card's lower edge.
        s.position = orv_gui::Position::Absolute;
        s.inset = OptEdges{std::nullopt, orv_gui::rem(0.75f), orv_gui::rem(0.25f), orv_gui::rem(0.75f)};
        s.height = orv_gui::rem(0.125f);
      })
      .child(std::move(fill));
}

orv_gui::AnyElement card(const theme::Theme& t, const ToastEntry& e, const orv_gui::ElementId& id,
                         const orv_gui::Entity<Toaster>& toaster) {
  const theme::Palette& p = t.colors.palette;
  const Toast& toast = e.toast;
  orv_gui::A11yInfo a11y;
  // A toast without a tone is announced politely, like an informational one.
  a11y.role = toast.tone ? tone_role(*toast.tone) : orv_gui::A11yRole::Status;
  a11y.name = toast.title;
  if (toast.detail) a11y.description = *toast.detail;

  const bool dark = t.mode == theme::Mode::Dark;
  orv_gui::Div row = orv_gui::div().id(id).a11y(std::move(a11y)).with_style([&](orv_gui::StyleRefinement& s) {
    // Makes the card the box that the countdown track's insets are measured from.
    s.position = orv_gui::Position::Relative;
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.padding = OptEdges::all(orv_gui::rem(0.75f));
    s.column_gap = orv_gui::rem(0.75f);
    s.background = theme::to_gui(p.surface);
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    s.border_color = theme::to_gui(p.border);
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::rem(0.5f * t.radius_scale));
    s.text.font_size = orv_gui::rem(0.75f * t.text_scale);
    s.box_shadows = dark ? std::vector{shadow(p, 2, 4, 0.30f), shadow(p, 8, 24, 0.45f)}
                         : std::vector{shadow(p, 1, 2, 0.04f), shadow(p, 6, 16, 0.08f)};
  });
  if (toast.tone)
    row = orv_gui::Div(std::move(row).child(primitives::icon::Icon(tone_icon(*toast.tone))
                                                .size(primitives::icon::IconSize::Small)
                                                .color(tone_color(p, *toast.tone))));

  orv_gui::Div text = orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            // The text column takes the width the icon and buttons leave. The zero
                            // basis and zero minimum width let it shrink below its natural width,
                            // so a long title does not push the buttons out of the card.
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.flex_grow = 1.0f;
                            s.flex_shrink = 1.0f;
                            s.flex_basis = orv_gui::px(0);
                            s.min_width = orv_gui::px(0);
                            s.row_gap = orv_gui::rem(0.125f);
                          })
                          .child(orv_gui::div()
                                     .id(id.child("title"))
                                     .with_style([&](orv_gui::StyleRefinement& s) {
                                       s.text.font_weight = 500;
                                       s.text.color = theme::to_gui(p.fg);
                                     })
                                     .child(orv_gui::text(toast.title)));
  if (toast.detail)
    text = orv_gui::Div(std::move(text).child(orv_gui::div()
                                                  .id(id.child("detail"))
                                                  .with_style([&](orv_gui::StyleRefinement& s) { s.text.color = theme::to_gui(p.fg_muted); })
                                                  .child(orv_gui::text(*toast.detail))));
  row = orv_gui::Div(std::move(row).child(std::move(text)));

  if (toast.undo)
    row = orv_gui::Div(std::move(row).child(buttons::Button(id.child("undo"), "Undo")
                                                .variant(buttons::ButtonVariant::Secondary)
                                                .size(buttons::ButtonSize::Small)
                                                .on_click(press(toaster, e.id, toast.undo))));
  if (toast.action)
    row = orv_gui::Div(std::move(row).child(buttons::Button(id.child("action"), toast.action->first)
                                                .variant(buttons::ButtonVariant::Secondary)
                                                .size(buttons::ButtonSize::Small)
                                                .on_click(press(toaster, e.id, toast.action->second))));
  // Every card gets a close button, also one without a duration, which would otherwise have no way
  // out if it offers no undo or action.
  row = orv_gui::Div(std::move(row).child(buttons::IconButton(id.child("close"), icons::IconName::X)
                                              .variant(buttons::ButtonVariant::Ghost)
                                              .size(buttons::ButtonSize::Small)
                                              .on_click(press(toaster, e.id, nullptr))));
  // The bar needs both: undo is what makes the time left matter, and a toast that stays until
  // dismissed has no total to take a share of.
  if (toast.duration && toast.undo) row = orv_gui::Div(std::move(row).child(countdown(t, e, id)));
  return row;
}

}  // namespace

orv_gui::AnyElement ToastViewport::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const Toaster& toaster = toaster_.read(cx.app());
  // With no toasts there is no raised layer and no hover area, just an empty element under the
  // same id.
  if (toaster.entries().empty()) return orv_gui::div().id(id_);

  std::vector<orv_gui::AnyElement> slots;
  for (const ToastEntry& e : toaster.entries()) {
    // Keyed by the toast's id and not its position, so removing an older toast leaves the measured
    // heights and animations of the others with their own cards.
    const orv_gui::ElementId card_id = id_.child(fmt::format("toast-{}", e.id));
    const std::shared_ptr<float> measured = cx.with_id(card_id, [&] {
      return cx.element_state<SlotHeight>("height", orv_gui::StateLifetime::Frame, [] { return SlotHeight{}; }).px;
    });
    // Before the first measurement the slot is 0 px high; a NaN must not reach the layout.
    const float h = std::isnan(*measured) ? 0.0f : *measured;

    // The layer keeps its natural size; the slot's own height comes from the motion alone.
    orv_gui::AnyElement layer = orv_gui::div()
                                    .with_style([](orv_gui::StyleRefinement& s) {
                                      // Out of flow and open at the bottom, the layer is as tall
                                      // as its content even while the slot around it is shorter.
                                      // Otherwise the probe would measure the animated height. The
                                      // top padding is the gap between cards; it is part of the
                                      // measured height, so it grows and shrinks with the card.
                                      s.position = orv_gui::Position::Absolute;
                                      s.inset = OptEdges{orv_gui::px(0), orv_gui::px(0), std::nullopt, orv_gui::px(0)};
                                      s.flex_direction = orv_gui::FlexDirection::Column;
                                      s.padding.top = orv_gui::rem(0.5f);
                                    })
                                    .child(card(t, e, card_id, toaster_));
    layer = primitives::BoundsProbe(std::move(layer), [measured](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
      // Stops the cycle of measuring and redrawing: a new height asks for one more frame, and an
      // unchanged one asks for nothing.
      if (*measured == b.size.height) return;
      *measured = b.size.height;
      // This frame's slot was already built with the old height, so a new one shows only after
      // another compose.
      pcx.window().refresh();
    });

    // Held by a shared pointer because the slot builder is copied and its call is const, yet it
    // has to move the layer out. All copies refer to this one layer, and the first call takes it.
    auto held_layer = std::make_shared<orv_gui::AnyElement>(std::move(layer));
    auto slot = [held_layer, h, slot_id = card_id.child("slot")](float shown) {
      return orv_gui::AnyElement(orv_gui::div()
                                     .id(slot_id)
                                     .with_style([=](orv_gui::StyleRefinement& s) {
                                       s.position = orv_gui::Position::Relative;
                                       s.width = orv_gui::full();
                                       // A card measured at 64 px and half shown takes 32 px, so
                                       // its neighbours slide along instead of jumping.
                                       s.height = orv_gui::px(h * shown);
                                       s.opacity = shown;
                                     })
                                     .child(std::move(*held_layer)));
    };
    // The exit has its own animation id, so it starts from its own beginning however long ago the
    // entrance ended. It runs the same slot backwards: eased 0.25 shows 0.75 of the card.
    if (e.leaving)
      slots.emplace_back(orv_gui::animated(card_id.child("out"), motion::transition(t, exit_time, motion::ease_in_out_cubic),
                                           [slot](float eased) { return slot(1.0f - eased); }));
    else
      slots.emplace_back(orv_gui::animated(card_id.child("in"), motion::transition(t, enter_time, motion::ease_out_cubic), slot));
  }

  orv_gui::Entity<Toaster> handle = toaster_;
  orv_gui::Div stack = orv_gui::div()
                           .id(id_)
                           .with_style([](orv_gui::StyleRefinement& s) {
                             s.flex_direction = orv_gui::FlexDirection::Column;
                             s.width = orv_gui::rem(stack_width_rem);
                           })
                           .on_hover_change([handle](bool over, orv_gui::EventContext& ecx) {
                             // Without an app the entity cannot be updated, so the hover change is
                             // dropped.
                             if (!ecx.app) return;
                             handle.update(*ecx.app, [over](Toaster& tr, Toaster::Cx& c) { tr.set_held(over, c); });
                           })
                           .children(std::move(slots));
  // From the content's corner: the shadow band of a window that draws its own frame is not part
  // of what a person sees as the window.
  const orv_gui::Bounds content = orv_gui::content_bounds(cx.window());
  // The stack hangs by its bottom-right corner: for content that ends at 1280 by 800 px that
  // corner sits at 1256 by 776, and growing cards push the older ones upward.
  return primitives::Raised(id_.child("raised"),
                            orv_gui::anchored(id_.child("at"),
                                              orv_gui::Point{content.right() - corner_gap_px, content.bottom() - corner_gap_px},
                                              orv_gui::AnchorCorner::BottomRight, std::move(stack)))
      .priority(0);
}

}  // namespace orv_tavu_component::feedback::toast
