/*
 * Builds the elements of one open menu level from its entries, the cascade kept in `Open` and the
 * theme. level_panel resolves the level and the theme values, then hands items to item_row and
 * icon buttons to menu_button, and draws separators and headings itself. Pointer handlers report
 * back with a Target made of level, row and spot, which aim_move, hover_end and press_row apply to
 * the cascade. Bounds probes report back too, through store_bounds, and render_menu places
 * submenus from those rectangles, so a submenu row has to be drawn and measured before its panel
 * can appear beside it.
 */
#include <orv_tavu_component/menus/draw.hpp>

#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/menus/probe.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll_element.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::menus {

using orv_gui::AnyElement;
using orv_gui::App;
using orv_gui::Entity;
using orv_gui::StyleRefinement;

namespace {

// The theme and the GUI library each have their own HSLA type; the four channels are copied
// unchanged, so no color conversion takes place.
orv_gui::Hsla gui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// Theme values shared by the entries of one panel, gathered once per level_panel call. The palette
// is a reference into the global theme, so a Look is meant for the draw that made it; a closure
// that runs later has to copy the values it needs, as the tooltip's does with its color.
struct Look {
  const theme::Palette& p;
  // Multiplies the pixel sizes of the text and the icon slot; sizes given in rem are not
  // multiplied by it.
  float text_scale;
  // Multiplies the corner radii, 8 px for the panel and 6 px for rows and buttons.
  float radius_scale;
  float row_rem;
};

// The probes write a rectangle into level k's mark only when it moved, so a steady menu settles.
void store_bounds(App& cx, const Entity<Open>& open, std::size_t k, bool row, orv_gui::Bounds b) {
  // This reference is used only up to the early return; the write below goes through `update` and
  // looks the level up again.
  const Cascade& c = open.read(cx).cascade;
  // The index was captured when the level was drawn, while the probe runs later. The indexing
  // below has no check of its own and relies on this one.
  if (k >= c.levels.size()) orv::stop(fmt::format("menu level {} is out of range", k));
  if (same_bounds(row ? c.levels[k].row_bounds : c.levels[k].panel_bounds, b)) return;
  open.update(cx, [&](Open& o, orv_gui::Context<Open>& ecx) {
    (row ? o.cascade.levels[k].row_bounds : o.cascade.levels[k].panel_bounds) = b;
    // Asks for another draw, in which render_menu reads the new rectangle, for instance to place a
    // submenu beside its row.
    ecx.notify();
  });
}

// Attaches the pointer handlers that item rows and icon buttons share. Callers do this only for
// enabled entries, so a disabled one never reports a move or a press to the cascade. The closures
// hold their own copies of the entity, the data and the close callback, because they run after the
// draw that made them has returned.
orv_gui::Div with_pointer(orv_gui::Div d, const Entity<Open>& open, const MenuData& data, Target at, bool submenu,
                          const CloseFn& close) {
  return std::move(d)
      .on_mouse_move([open, data, at, submenu](const orv_gui::MouseMoveEvent& e, orv_gui::EventContext& ecx) {
        aim_move(*ecx.app, open, data, at, submenu, e.position);
      })
      .on_hover_change([open, at](bool on, orv_gui::EventContext& ecx) {
        // Only the end of hovering is reported here; the move handler above already names the
        // target the pointer is on.
        if (!on) hover_end(*ecx.app, open, at);
      })
      .on_mouse_down([open, data, at, close](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
        // Other buttons are left for handlers further out. The window is required because
        // press_row passes it on to the close callback and the item's handler.
        if (e.button != orv_gui::MouseButton::Left || ecx.window == nullptr) return;
        ecx.prevent_default();
        ecx.stop_propagation();
        press_row(*ecx.window, *ecx.app, open, data, at, close);
      });
}

// The kit's icon of that name in `color`; a name the icon set does not have draws nothing.
std::optional<AnyElement> menu_icon(const std::optional<std::string>& name, const theme::Hsla& color,
                                    primitives::icon::IconSize size) {
  // Both ways of having no icon give an empty optional, which callers pass straight to `child`, so
  // none of them needs a branch of its own.
  if (!name) return std::nullopt;
  std::optional<icons::IconName> icon = icons::icon_from_name(*name);
  if (!icon) return std::nullopt;
  return AnyElement(primitives::icon::Icon(*icon).size(size).color(color));
}

// Reserves a square whose side follows the text scale: 14 px at scale 1, 17.5 px at 1.25.
AnyElement icon_slot(const Look& look, const std::optional<std::string>& icon, const theme::Hsla& color) {
  const float side = 14 * look.text_scale;
  orv_gui::Div slot = orv_gui::div().id("icon").with_style([&](StyleRefinement& s) {
    s.width = orv_gui::px(side);
    s.height = orv_gui::px(side);
    // The slot keeps its width in a tight row; the label is the part that gives way.
    s.flex_shrink = 0;
    s.align_items = orv_gui::AlignItems::Center;
    s.justify_content = orv_gui::JustifyContent::Center;
  });
  // Without an icon the slot stays empty, so the labels of a level line up.
  std::move(slot).child(menu_icon(icon, color, primitives::icon::IconSize::Small));
  return slot;
}

// Lays out one item from left to right: icon slot, label, keys, submenu arrow. Only the label
// grows, which pushes the keys and the arrow to the right edge. `marked` says that the cascade's
// mark is on this row; it decides the highlight and, for a submenu row, whether the row is
// measured.
AnyElement item_row(const Look& look, const orv_gui::ElementId& host, const MenuData& data, std::size_t k,
                    std::size_t r, const MenuItem& item, bool marked, const Entity<Open>& open,
                    const CloseFn& close) {
  (void)host;
  const bool enabled = !item.disabled;
  const theme::Hsla& text_color = enabled ? look.p.fg : look.p.fg_disabled;
  const orv_gui::Hsla fg = gui(text_color);
  // The two differ when the item shows a mark in place of its own icon. Such a mark takes the
  // label's color, while an ordinary icon of an enabled item is muted. A disabled item ends up
  // with fg_disabled either way, since text_color already holds it.
  const bool own_mark = item.shown_icon() != item.icon;
  const theme::Hsla& icon_color = own_mark ? text_color : enabled ? look.p.fg_muted : look.p.fg_disabled;
  // Readers hear a check item's mark and a radio item's choice with the row.
  orv_gui::A11yInfo a11y{orv_gui::A11yRole::MenuItem, text_of(item.label), {}, std::nullopt};
  a11y.disabled = !enabled;
  // Only Check and Radio items set `checked`; an item of another kind keeps the default and is not
  // announced as a choice.
  if (const auto* check = std::get_if<Check>(&item.kind)) a11y.checked = check->checked;
  if (const auto* radio = std::get_if<Radio>(&item.kind)) a11y.checked = radio->selected;
  // The number in the id is the entry's index in the level, counting separators and headings too,
  // so it is unique among the rows of one panel.
  orv_gui::Div row = orv_gui::div().id(orv_gui::ElementId("row", static_cast<int64_t>(r))).a11y(std::move(a11y)).with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Relative;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.5f);
    s.padding.left = orv_gui::rem(0.5f);
    s.padding.right = orv_gui::rem(0.5f);
    s.height = orv_gui::rem(look.row_rem);
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6 * look.radius_scale));
    s.text.color = fg;
    // A mark that lands on a disabled row gets no highlight.
    if (marked && enabled) s.background = gui(look.p.hover);
    if (enabled) s.cursor = orv_gui::CursorStyle::PointingHand;
  });
  // The cast only selects the rvalue form of `child`, which appends in place. The variable stays
  // in use afterwards, here and in the other builders below.
  std::move(row).child(icon_slot(look, item.shown_icon(), icon_color));
  // The label takes the room left. Its text is not truncated: a panel is laid out at its
  // min-content width, where a truncated text counts as nothing, and the panel would cut every
  // label at its 12.5 rem minimum; whole labels make it as wide as its widest row.
  std::move(row).child(orv_gui::div()
                                 .with_style([](StyleRefinement& s) {
                                   // With a zero basis and grow 1 the label takes what the slot,
                                   // the keys and the arrow leave over. The zero minimum lets it
                                   // become narrower than its text, and the hidden overflow then
                                   // clips the rest.
                                   s.flex_grow = 1;
                                   s.flex_shrink = 1;
                                   s.flex_basis = orv_gui::px(0);
                                   s.min_width = orv_gui::px(0);
                                   s.overflow_x = orv_gui::Overflow::Hidden;
                                 })
                                 .child(item.highlights.empty()
                                            ? AnyElement(orv_gui::text(text_of(item.label)).no_wrap())
                                            : highlighted_label(text_of(item.label), item.highlights, gui(look.p.accent))));
  if (item.keys)
    std::move(row).child(orv_gui::div()
                                   .with_style([&](StyleRefinement& s) {
                                     // Together with the row's 0.5 rem column gap this keeps the
                                     // keys at least 1.5 rem away from the label's box.
                                     s.padding.left = orv_gui::rem(1);
                                     s.flex_shrink = 0;
                                     // The subtle color applies to the keys of enabled and
                                     // disabled items alike.
                                     s.text.color = gui(look.p.fg_subtle);
                                   })
                                   .child(orv_gui::text(text_of(*item.keys)).no_wrap()));
  if (item.is_submenu())
    std::move(row).child(orv_gui::div()
                             .id("arrow")
                             .with_style([](StyleRefinement& s) { s.flex_shrink = 0; })
                             .child(menu_icon("chevron-right", look.p.fg_subtle, primitives::icon::IconSize::Small)));
  // An item row has a single target, so its spot is 0. Without these handlers a press on a
  // disabled row falls to the panel, which swallows it and leaves the menu open.
  if (enabled) row = with_pointer(std::move(row), open, data, Target{k, r, 0}, item.is_submenu(), close);
  // A level has room for just one row rectangle, so only the marked submenu row may write it;
  // probes on the other submenu rows would overwrite each other. Level k + 1 is placed from this
  // rectangle.
  if (marked && item.is_submenu())
    std::move(row).child(bounds_probe([open, k](orv_gui::Bounds b, orv_gui::ElementContext& cx) {
      store_bounds(cx.app(), open, k, true, b);
    }));
  return row;
}

// Builds one icon button, `i` being its spot within row `r`. The button draws no text, so its
// label reaches the user through the accessibility info and the tooltip. A disabled button also
// passes the translated `unavailable` text to the accessibility info.
AnyElement menu_button(const Look& look, const MenuData& data, std::size_t k, std::size_t r, std::size_t i,
                       const MenuItem& item, bool marked, const Entity<Open>& open, const CloseFn& close,
                       const std::string& unavailable) {
  // The icon is all that a button shows, so an item without one cannot be drawn as a button.
  if (!item.icon) orv::stop("a menu button has its icon");
  const bool enabled = !item.disabled;
  // Disabled is tested first and wins over the mark. Otherwise the icon brightens from fg_muted to
  // fg with the mark, unlike an item row's icon, whose color does not depend on it.
  const theme::Hsla& color = !enabled ? look.p.fg_disabled : marked ? look.p.fg : look.p.fg_muted;
  // Carries both the row and the spot, since the box around a button row has no id to keep rows
  // apart: row 3, spot 1 gives the name `button-3` with the number 1. The tooltip is keyed by the
  // same id.
  const orv_gui::ElementId id(fmt::format("button-{}", r), static_cast<int64_t>(i));
  orv_gui::Div b = orv_gui::div()
                       .id(id)
                       .a11y(orv_gui::A11yInfo{orv_gui::A11yRole::Button, text_of(item.label),
                                               enabled ? std::string() : unavailable, std::nullopt})
                       .with_style([&](StyleRefinement& s) {
                         // Equal growth from a zero basis splits the width evenly whatever the
                         // icons are: three buttons get a third each of what the gaps leave.
                         s.flex_grow = 1;
                         s.flex_shrink = 1;
                         s.flex_basis = orv_gui::px(0);
                         s.align_items = orv_gui::AlignItems::Center;
                         s.justify_content = orv_gui::JustifyContent::Center;
                         s.height = orv_gui::rem(look.row_rem);
                         s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6 * look.radius_scale));
                         s.border_widths = orv_gui::Edges<std::optional<float>>::all(1.0f);
                         s.border_color = gui(look.p.border);
                         if (marked && enabled) s.background = gui(look.p.hover);
                         if (enabled) s.cursor = orv_gui::CursorStyle::PointingHand;
                       })
                       .child(menu_icon(item.icon, color, primitives::icon::IconSize::Small));
  // A button never opens a level, hence false for `submenu`.
  if (enabled) b = with_pointer(std::move(b), open, data, Target{k, r, i}, false, close);
  // The label and, dimmed beside it, the keys: the buttons show only their icons.
  std::optional<std::string> keys;
  if (item.keys) keys = text_of(*item.keys);
  // The strings and the dimmed color are captured by value, since the closure is kept for later
  // and must not refer to `item` or `look`.
  primitives::tooltip::TooltipContent tip = [label = text_of(item.label), keys = std::move(keys),
                                             dim = gui(look.p.tooltip_fg).opacity(0.6f)] {
    orv_gui::Div line = orv_gui::div()
                            .id("tip")
                            .with_style([](StyleRefinement& s) {
                              s.align_items = orv_gui::AlignItems::Center;
                              s.column_gap = orv_gui::rem(0.5f);
                            })
                            .child(orv_gui::text(label).no_wrap());
    if (keys)
      std::move(line).child(orv_gui::div()
                                .id("tip-keys")
                                .with_style([dim](StyleRefinement& s) { s.text.color = dim; })
                                .child(orv_gui::text(*keys).no_wrap()));
    return AnyElement(std::move(line));
  };
  // The tooltip goes on last, around the finished button with its handlers. Its last argument
  // follows the row height: 1.75 rem gives 14.
  return primitives::tooltip::with_tooltip(std::move(b), id, std::move(tip), look.row_rem * 8);
}

}  // namespace

// Any density other than 0 and 2 gets the middle height. The drawn rows and the height limit in
// render_menu both start from this function, so a change made in only one of those places would
// let the limit and the rows drift apart.
float menu_row_height_rem(std::uint8_t density) { return density == 0 ? 1.5f : density == 2 ? 2.0f : 1.75f; }

namespace {

// The pieces of a highlighted label are laid out side by side, and a piece's own edge spaces would
// be dropped there; no-break spaces keep the gaps between words.
std::string piece(const std::string& label, std::uint64_t from, std::uint64_t to) {
  // Offsets are in bytes and `from` must not exceed `to`: the difference is unsigned, so a
  // reversed pair would take the whole rest of the label.
  std::string s = label.substr(from, to - from);
  // Only the outermost space on each side is replaced; spaces inside a piece stay as they are.
  if (!s.empty() && s.front() == ' ') s.replace(0, 1, "\u00a0");
  // The size is read anew because the no-break space takes two bytes in UTF-8. A piece that was a
  // single space has already been replaced and no longer ends in a plain space, so it is not
  // replaced twice.
  if (!s.empty() && s.back() == ' ') s.replace(s.size() - 1, 1, "\u00a0");
  return s;
}

}  // namespace

// Walks the ranges from left to right, with `at` marking the end of the text already laid out. The
// ranges have to be sorted, free of overlap, inside the label and on character boundaries; an
// overlap would repeat text. For "open file" with the range 5 to 9, the pieces are "open " plain
// and "file" accented, and nothing follows because `at` is then 9, the label's size.
AnyElement highlighted_label(const std::string& label, const std::vector<ByteRange>& ranges, orv_gui::Hsla accent) {
  // item_row builds its unhighlighted labels itself rather than coming this way, because the
  // truncation here would take them out of the panel's width.
  if (ranges.empty()) return orv_gui::text(label).no_wrap().truncate();
  orv_gui::Div row = orv_gui::div();
  std::uint64_t at = 0;
  for (const ByteRange& r : ranges) {
    // A range that starts where the last one ended adds no empty piece between them.
    if (r.start > at) std::move(row).child(orv_gui::text(piece(label, at, r.start)).no_wrap());
    std::move(row).child(orv_gui::text(piece(label, r.start, r.end)).no_wrap().with_text_style(
        [&](orv_gui::TextStyleRefinement& t) {
          t.color = accent;
          t.font_weight = 600;
        }));
    at = r.end;
  }
  if (at < label.size()) std::move(row).child(orv_gui::text(piece(label, at, label.size())).no_wrap());
  return row;
}

// Draws level k as nested boxes: the panel, a shrinkable view with the scroll bar, and the scroll
// area holding the entries. The cascade has to be settled against `data` first, as render_menu
// does, and k must be one of its levels; otherwise this stops.
AnyElement level_panel(orv_gui::ElementContext& cx, const orv_gui::ElementId& host, const MenuData& data,
                       std::size_t k, const Entity<Open>& open, const CloseFn& close,
                       std::optional<float> max_height) {
  App& app = cx.app();
  // This and `mark` below refer into the entity. That holds for the whole function because its own
  // body never updates `open`; the probes and handlers it creates do so later.
  const Cascade& c = open.read(app).cascade;
  if (k >= c.levels.size()) orv::stop(fmt::format("menu level {} is out of range", k));
  // Deeper levels are found by way of the levels above them, so after settling a missing result is
  // a broken invariant and not a state to draw.
  const MenuLevel* level = level_entries(c, *data, k);
  if (level == nullptr) orv::stop("settled levels follow submenu rows");
  const theme::Theme& theme = theme::Theme::global(app);
  const Look look{theme.colors.palette, theme.text_scale, theme.radius_scale, menu_row_height_rem(theme.density)};
  const LevelMark& mark = c.levels[k];
  const std::string unavailable = *i18n::tr(app, "state.unavailable");

  // The level is part of the id, so panels that are open together keep separate scroll states and
  // bars.
  const orv_gui::ElementId panel_id = host.child(fmt::format("panel-{}", k));
  orv_gui::Div panel =
      orv_gui::div()
          .id(panel_id)
          .a11y(orv_gui::A11yInfo{orv_gui::A11yRole::Menu, {}, {}, std::nullopt})
          .with_style([&](StyleRefinement& s) {
            s.background = gui(look.p.overlay);
            s.border_widths = orv_gui::Edges<std::optional<float>>::all(1.0f);
            s.border_color = gui(look.p.border);
            s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(8 * look.radius_scale));
            const theme::Hsla& sh = look.p.shadow;
            // The shadow uses half the theme's alpha: 0.4 becomes 0.2.
            s.box_shadows = std::vector<orv_gui::BoxShadow>{
                {orv_gui::px(0), orv_gui::px(4), orv_gui::px(12), orv_gui::px(0), {sh.h, sh.s, sh.l, sh.a * 0.5f}}};
            s.text.font_size = orv_gui::px(12 * look.text_scale);
            s.text.font_family = theme.ui_font;
            s.flex_direction = orv_gui::FlexDirection::Column;
            s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::rem(0.25f));
            // render_menu assumes this same width for a submenu that has not been measured yet, so
            // the two values belong together.
            s.min_width = orv_gui::rem(12.5f);
            if (max_height) s.max_height = orv_gui::px(*max_height);
            s.position = orv_gui::Position::Relative;
          })
          .on_mouse_down([](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
            // Takes the left presses that no entry took: on the padding, a heading, a separator or
            // a disabled entry. Passed on, such a press could reach a host like ContextMenu, which
            // closes an open menu on a left press.
            if (e.button != orv_gui::MouseButton::Left) return;
            ecx.prevent_default();
            ecx.stop_propagation();
          });

  // The rows scroll inside the panel's border and padding; the scroll area clips their hitboxes, so
  // a row scrolled out of view takes no pointer. Its children are the entries, one each, so the
  // keys can bring the marked row into view by its index.
  // The root's rows scroll by the cascade's handle, which the keys move too; a submenu keeps one
  // of its own.
  const orv_gui::ScrollHandle scroll =
      k == 0 ? open.read(app).scroll : cx.with_id(panel_id, [&] {
        // The handle is kept under the panel's id from one draw to the next, so a submenu does not
        // jump back to its top on each redraw; the inner function only supplies the first one.
        return cx.element_state<orv_gui::ScrollHandle>("scroll", orv_gui::StateLifetime::Frame, [] { return orv_gui::ScrollHandle(); });
      });
  // Rows that scroll leave the bar its own strip, so that it never lies over a label or a key.
  const bool scrolls = scroll.overflows_y();
  orv_gui::ScrollArea rows = orv_gui::scroll_area("rows").with_style([scrolls](StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_shrink = 1;
    // Shrinking with a zero minimum lets the area become shorter than its rows when the panel is
    // held under `max_height`, which is what makes them scroll.
    s.min_height = orv_gui::px(0);
    // `scrolls` comes from an earlier layout, as this draw's rows are not laid out yet, so the
    // strip appears at the earliest one draw after the rows first overflow.
    if (scrolls) s.padding.right = orv_gui::rem(layout::scroll::track_rem);
  });
  (void)std::move(rows).track_scroll(scroll);
  for (std::size_t r = 0; r < level->size(); ++r) {
    const MenuEntry& e = level->entries[r];
    // `row` is optional, and an empty one equals no index, so without a mark nothing is
    // highlighted.
    const bool marked_row = mark.row == r;
    if (std::holds_alternative<Separator>(e)) {
      std::move(rows).child(orv_gui::div().with_style([&](StyleRefinement& s) {
        s.height = orv_gui::px(1);
        s.background = gui(look.p.border);
        s.margin.top = orv_gui::rem(0.25f);
        s.margin.bottom = orv_gui::rem(0.25f);
      }));
    } else if (const auto* h = std::get_if<Heading>(&e)) {
      std::move(rows).child(orv_gui::div()
                                         .with_style([&](StyleRefinement& s) {
                                           // The same left padding as an item row, so a heading
                                           // starts where the icon slots start.
                                           s.padding.left = orv_gui::rem(0.5f);
                                           s.padding.right = orv_gui::rem(0.5f);
                                           s.padding.top = orv_gui::rem(0.375f);
                                           s.padding.bottom = orv_gui::rem(0.25f);
                                           s.text.font_size = orv_gui::px(11 * look.text_scale);
                                           s.text.font_weight = 500;
                                           s.text.color = gui(look.p.fg_subtle);
                                         })
                                         .child(orv_gui::text(text_of(h->text)).no_wrap()));
    } else if (const auto* b = std::get_if<ButtonRow>(&e)) {
      orv_gui::Div buttons = orv_gui::div().with_style([](StyleRefinement& s) {
        s.column_gap = orv_gui::rem(0.25f);
        s.padding.top = orv_gui::rem(0.125f);
        s.padding.bottom = orv_gui::rem(0.125f);
      });
      // The mark names the row and the spot within it: row 2 with spot 1 highlights the second
      // button of entry 2 and no other.
      for (std::size_t i = 0; i < b->items.size(); ++i)
        std::move(buttons).child(menu_button(look, data, k, r, i, b->items[i], marked_row && mark.spot == i,
                                                       open, close, unavailable));
      std::move(rows).child(std::move(buttons));
    } else {
      // The other kinds are handled above. A new kind of entry needs its own branch before this
      // one, or std::get throws here.
      const MenuItem& item = std::get<ItemEntry>(e).item;
      std::move(rows).child(item_row(look, host, data, k, r, item, marked_row, open, close));
    }
  }
  // A panel held under its cap says that more rows lie beyond its edges: the edge shadows, and the
  // kit's bar while the pointer is over it or the rows move, both over the rows' own view.
  std::move(panel).child(layout::scroll::with_vertical_bar(cx,
                                                           orv_gui::div()
                                                               .with_style([](StyleRefinement& s) {
                                                                 // This box has to shrink just as the scroll area
                                                                 // does; a box of fixed height in between would keep
                                                                 // the panel's limit from reaching the rows.
                                                                 s.flex_direction = orv_gui::FlexDirection::Column;
                                                                 s.flex_shrink = 1;
                                                                 s.min_height = orv_gui::px(0);
                                                               })
                                                               .child(std::move(rows)),
                                                           panel_id.child("rows-view"), scroll, true));
  std::move(panel).child(bounds_probe([open, k](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
    // False selects the panel's rectangle, whose width render_menu uses to place a submenu.
    store_bounds(pcx.app(), open, k, false, b);
  }));
  return panel;
}

}  // namespace orv_tavu_component::menus
