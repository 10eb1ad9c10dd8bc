/*
 * Keeps the list of shown toasts and draws it. push appends a toast, trims the front of the list
 * and, for a toast with a time limit, starts a detached task that ends in dismiss. The id that
 * push hands out ties the timer, dismiss and the drawn element ids together. Changes to the list
 * made here end in notify, while toast_viewport only reads the list.
 */
#include <orv_ui/shell/toasts.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_ui::shell {

namespace {

namespace kit = orv_tavu_component::theme;

// The parameters are taken by value because the coroutine outlives the lambda that starts it, and
// references would dangle after the first suspension. The weak handle keeps a waiting timer from
// holding the toaster alive.
orv_gui::Task<void> dismiss_later(orv_gui::WeakEntity<Toaster> toaster, std::uint64_t id, orv_gui::Duration after,
                                  orv_gui::AsyncApp cx) {
  auto wait = cx.timer(after);
  co_await wait;
  (void)cx.update_entity(toaster, [&](Toaster& t, orv_gui::Context<Toaster>& c) { t.dismiss(id, c); });
}

kit::Hsla tone_color(const kit::Palette& p, std::optional<ToastTone> tone) {
  // A toast without a tone gets the neutral border colour, which differs from Info: that one
  // leaves the switch and takes the info colour.
  if (!tone) return p.border_strong;
  switch (*tone) {
    case ToastTone::Success: return p.success;
    case ToastTone::Warning: return p.warning;
    case ToastTone::Danger: return p.danger;
    case ToastTone::Info: break;
  }
  return p.info;
}

}  // namespace

std::uint64_t Toaster::push(Toast toast, orv_gui::Context<Toaster>& cx) {
  // Ids count upwards and are not handed out again, so a late timer cannot remove a newer toast in
  // place of its own.
  std::uint64_t id = next_id++;
  // Read before the toast is moved into the list on the next line.
  std::optional<orv_gui::Duration> after = toast.dismiss_after;
  shown.push_back(Shown{id, std::move(toast)});
  // Each push adds one entry, so removing one is enough: a fifth toast drops the first and leaves
  // four. The timer of the dropped toast still runs, and its dismiss then finds nothing.
  if (shown.size() > most_shown) shown.erase(shown.begin());
  cx.notify();
  // Without a time the toast stays until it is dismissed or pushed out by newer ones.
  if (after) {
    cx.spawn([id, d = *after](orv_gui::WeakEntity<Toaster> weak, orv_gui::AsyncApp a) {
        return dismiss_later(std::move(weak), id, d, a);
      }).detach();
  }
  return id;
}

void Toaster::dismiss(std::uint64_t id, orv_gui::Context<Toaster>& cx) {
  auto before = shown.size();
  std::erase_if(shown, [id](const Shown& s) { return s.id == id; });
  // An id that is already gone leaves the size unchanged, so no needless redraw is asked for.
  if (shown.size() != before) cx.notify();
}

orv_gui::AnyElement toast_viewport(const orv_gui::Entity<Toaster>& toaster, orv_gui::Window&, orv_gui::App& cx) {
  const kit::Palette& p = kit::Theme::global(cx).colors.palette;
  orv_gui::Div column = orv_gui::div().id("toast-viewport").with_style([](orv_gui::StyleRefinement& s) {
    // Takes the column out of the normal layout and pins it by its bottom edge, so it grows
    // upwards as toasts are added.
    s.position = orv_gui::Position::Absolute;
    s.inset.right = orv_gui::rem(1);
    s.inset.bottom = orv_gui::rem(1);
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.5f);
    s.align_items = orv_gui::AlignItems::End;
  });
  for (const auto& s : toaster.read(cx).shown) {
    // The element id comes from the toast's id and not its position, so a card keeps its identity
    // when an older one leaves.
    orv_gui::Div card = orv_gui::div()
                            .id(orv_gui::ElementId(fmt::format("toast-{}", s.id)))
                            .with_style([&](orv_gui::StyleRefinement& st) {
                              st.flex_direction = orv_gui::FlexDirection::Row;
                              st.align_items = orv_gui::AlignItems::Center;
                              st.column_gap = orv_gui::rem(0.75f);
                              st.padding = {orv_gui::rem(0.5f), orv_gui::rem(0.75f), orv_gui::rem(0.5f), orv_gui::rem(0.75f)};
                              st.width = orv_gui::rem(20);
                              st.justify_content = orv_gui::JustifyContent::SpaceBetween;
                              st.background = kit::to_gui(p.overlay);
                              // The fourth side is three times as wide as the others, which makes
                              // the tone colour stand out there.
                              st.border_widths = {1.0f, 1.0f, 1.0f, 3.0f};
                              st.border_color = kit::to_gui(tone_color(p, s.toast.tone));
                              st.corner_radii = {orv_gui::rem(0.375f), orv_gui::rem(0.375f), orv_gui::rem(0.375f),
                                                 orv_gui::rem(0.375f)};
                              st.text.color = kit::to_gui(p.fg);
                            })
                            .child(orv_gui::text(s.toast.message ? *s.toast.message : std::string()));
    if (s.toast.action) {
      // The callback is copied because s refers into the toaster's list, which may have changed by
      // the time of the click.
      auto run = s.toast.action->run;
      card = rebuilt(std::move(card).child(orv_gui::div()
                                       .id(orv_gui::ElementId(fmt::format("toast-{}-action", s.id)))
                                       .with_style([&](orv_gui::StyleRefinement& st) {
                                         st.flex_shrink = 0.0f;
                                         st.padding = {orv_gui::rem(0.125f), orv_gui::rem(0.5f), orv_gui::rem(0.125f),
                                                       orv_gui::rem(0.5f)};
                                         st.text.color = kit::to_gui(p.link);
                                         st.cursor = orv_gui::CursorStyle::PointingHand;
                                       })
                                       .on_click([run](const orv_gui::ClickEvent&, orv_gui::EventContext& e) {
                                         // An empty callback, or an event without a window or app,
                                         // makes the click do nothing. The toast is not dismissed
                                         // here, so it stays up unless the callback or its timer
                                         // removes it.
                                         if (run && e.window && e.app) run(*e.window, *e.app);
                                       })
                                       .child(orv_gui::text(*s.toast.action->label))));
    }
    column = rebuilt(std::move(column).child(std::move(card)));
  }
  return column;
}

}  // namespace orv_ui::shell
