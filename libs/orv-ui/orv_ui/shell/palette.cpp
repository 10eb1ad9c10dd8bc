/*
 * Composes the command palette: a card listing the recent commands and then the groups, with one
 * cursor moved by the keys. `rows` fixes the order, and the drawing must count its lines in that
 * same order, because the cursor is an index into it and Enter picks by it. The cursor and the
 * focus to return to live in `PaletteState`, which outlasts a single compose. Escape, Enter and a
 * click on a row all leave through `dismiss`, which gives the focus back.
 */
#include <orv_ui/shell/palette.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>
#include <memory>

namespace orv_ui::shell {

namespace {

namespace kit = orv_tavu_component::theme;

// Kept between composes under the palette's id. `entered` marks that the focus has been taken, and
// `cursor` is an index into the result of `rows`.
struct PaletteState {
  orv_gui::FocusHandle handle;
  // What had the focus before the palette took it; it gets it back when the palette closes.
  std::optional<orv_gui::FocusHandle> saved;
  std::size_t cursor = 0;
  bool entered = false;
};

}  // namespace

CommandPalette&& CommandPalette::group(std::string label, std::vector<PaletteItem> items) && {
  groups_.push_back(PaletteGroup{std::move(label), std::move(items)});
  return std::move(*this);
}

CommandPalette&& CommandPalette::recent(std::vector<std::string> ids) && {
  recent_ = std::move(ids);
  return std::move(*this);
}

CommandPalette&& CommandPalette::on_pick(Pick pick) && {
  on_pick_ = std::move(pick);
  return std::move(*this);
}

// Recent ids are looked up in the groups, in the order of `recent_`; an id found in no group
// yields no row. An item can thus come twice: with recent {b} and one group {a, b} the result is
// b, a, b, and cursor 0 marks the recent b.
std::vector<PaletteItem> CommandPalette::rows() const {
  std::vector<PaletteItem> out;
  for (const auto& id : recent_)
    for (const auto& g : groups_)
      for (const auto& item : g.items)
        if (item.id == id) out.push_back(item);
  for (const auto& g : groups_) out.insert(out.end(), g.items.begin(), g.items.end());
  return out;
}

orv_gui::AnyElement CommandPalette::compose(orv_gui::ElementContext& cx) {
  PaletteState& state = cx.with_id(orv_gui::ElementId(id_), [&]() -> PaletteState& {
    return cx.element_state<PaletteState>(orv_gui::StateLifetime::Frame, [] { return PaletteState{}; });
  });
  // Done once per stored state. On a later compose the focus may already be the palette's own, and
  // saving that would lose the element to return to.
  if (!state.entered) {
    state.entered = true;
    state.saved = cx.window().input().focused();
    cx.window().input().focus(state.handle);
  }
  const std::vector<PaletteItem> items = rows();
  // The list may have become shorter since the last compose: cursor 7 with 3 rows becomes 2. With
  // no rows the subtraction would wrap around, so it is skipped.
  if (!items.empty()) state.cursor = std::min(state.cursor, items.size() - 1);
  const kit::Palette& p = kit::Theme::global(cx.app()).colors.palette;
  auto pick = on_pick_;
  auto dismiss = [owner = on_dismiss_, saved = state.saved](orv_gui::Window& w, orv_gui::App& a) {
    if (saved) w.input().focus(*saved);
    if (owner) owner(w, a);
  };
  // The key handler outlives this call, so it shares the ids of the rows as drawn here instead of
  // referring to the local `items`.
  auto ids = std::make_shared<std::vector<std::string>>();
  for (const auto& i : items) ids->push_back(i.id);
  // Points at the stored state, not a copy, so the next compose sees where the handler moved the
  // cursor.
  PaletteState* held = &state;

  // Closing comes before picking: the focus is restored first, so a command that moves the focus
  // has the last word.
  auto choose = [dismiss, pick](const std::string& id, orv_gui::Window& w, orv_gui::App& a) {
    dismiss(w, a);
    if (pick) pick(id, w, a);
  };
  orv_gui::Div card =
      orv_gui::div()
          .id(orv_gui::ElementId(id_))
          .track_focus(state.handle)
          .with_style([&](orv_gui::StyleRefinement& s) {
            s.width = orv_gui::rem(28);
            s.flex_direction = orv_gui::FlexDirection::Column;
            s.padding = {orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f)};
            s.row_gap = orv_gui::rem(0.125f);
            s.background = kit::to_gui(p.overlay);
            s.border_widths = {1.0f, 1.0f, 1.0f, 1.0f};
            s.border_color = kit::to_gui(p.border_strong);
            s.corner_radii = {orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f)};
            s.text.color = kit::to_gui(p.fg);
          })
          .on_key_down([held, ids, dismiss, choose](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
            if (!ecx.window || !ecx.app) return;
            const std::string& key = e.keystroke.key;
            if (!e.keystroke.modifiers.any() && key == "escape") {
              dismiss(*ecx.window, *ecx.app);
            } else if (key == "down" && !ids->empty()) {
              held->cursor = (held->cursor + 1) % ids->size();
              ecx.window->refresh();
            } else if (key == "up" && !ids->empty()) {
              // Adding the size before subtracting keeps the unsigned value from going below zero:
              // with 3 rows, cursor 0 goes to (0 + 3 - 1) % 3 = 2, the last row.
              held->cursor = (held->cursor + ids->size() - 1) % ids->size();
              ecx.window->refresh();
            } else if (key == "enter" && !ids->empty()) {
              choose((*ids)[held->cursor], *ecx.window, *ecx.app);
            } else {
              return;
            }
            // Keys the palette does not use have returned before this and travel on to other
            // handlers.
            ecx.stop_propagation();
          })
          .child(orv_gui::div()
                     .with_style([&](orv_gui::StyleRefinement& s) {
                       s.padding = {orv_gui::rem(0.25f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f)};
                       s.text.color = kit::to_gui(p.fg_subtle);
                     })
                     .child(orv_gui::text(*orv_tavu_component::i18n::tr(cx.app(), "palette.command.placeholder"))));

  std::size_t row = 0;
  auto heading = [&](const std::string& title) {
    return orv_gui::div()
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.padding = {orv_gui::rem(0.375f), orv_gui::rem(0.5f), orv_gui::rem(0.125f), orv_gui::rem(0.5f)};
          s.text.color = kit::to_gui(p.fg_muted);
          s.text.font_size = orv_gui::rem(0.75f);
        })
        .child(orv_gui::text(title));
  };
  auto line = [&](const PaletteItem& item, const std::string& section) {
    bool marked = row == state.cursor;
    std::string id = item.id;
    // The section is part of the id because a recent item is drawn a second time in its group, and
    // the two lines need different ids.
    orv_gui::Div d = orv_gui::div()
                         .id(orv_gui::ElementId(fmt::format("{}-row-{}-{}", id_, section, item.id)))
                         .with_style([&](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Row;
                           s.justify_content = orv_gui::JustifyContent::SpaceBetween;
                           s.padding = {orv_gui::rem(0.25f), orv_gui::rem(0.5f), orv_gui::rem(0.25f), orv_gui::rem(0.5f)};
                           s.corner_radii = {orv_gui::rem(0.25f), orv_gui::rem(0.25f), orv_gui::rem(0.25f), orv_gui::rem(0.25f)};
                           if (marked) s.background = kit::to_gui(p.active);
                         })
                         .on_click([choose, id](const orv_gui::ClickEvent&, orv_gui::EventContext& e) {
                           if (e.window && e.app) choose(id, *e.window, *e.app);
                         })
                         .child(orv_gui::text(item.label));
    if (item.hint)
      d = rebuilt(std::move(d).child(orv_gui::div()
                                 .with_style([&](orv_gui::StyleRefinement& s) { s.text.color = kit::to_gui(p.fg_subtle); })
                                 .child(orv_gui::text(*item.hint))));
    ++row;
    return d;
  };
  std::size_t in_groups = 0;
  for (const auto& g : groups_) in_groups += g.items.size();
  // `rows` puts the recent items first, so cutting the group items off the end leaves them: 5 rows
  // with 4 in groups leave 1.
  const std::vector<PaletteItem> recent_rows(items.begin(), items.end() - static_cast<std::ptrdiff_t>(in_groups));
  if (!recent_rows.empty()) {
    card = rebuilt(std::move(card).child(heading(*orv_tavu_component::i18n::tr(cx.app(), "palette.recent"))));
    for (const auto& item : recent_rows) card = rebuilt(std::move(card).child(line(item, "recent")));
  }
  for (const auto& g : groups_) {
    if (g.title) card = rebuilt(std::move(card).child(heading(*g.title)));
    for (const auto& item : g.items) card = rebuilt(std::move(card).child(line(item, "group")));
  }
  // Centred near the top of the window, over the page.
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.position = orv_gui::Position::Absolute;
        s.inset = {orv_gui::rem(4), orv_gui::px(0), orv_gui::px(0), orv_gui::px(0)};
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.align_items = orv_gui::AlignItems::Center;
      })
      .child(std::move(card));
}

}  // namespace orv_ui::shell
