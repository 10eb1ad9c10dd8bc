/*
 * Builds the strip's element tree from the tab records and turns input into the owner's callbacks.
 * compose fetches the state kept under the strip's id, finds the selected position and checks
 * whether a drag carries one of its own tabs. It hands this to the steps that build each tab: the
 * box, the action at its end, and drag and drop if moves are wanted. Handlers run later than the
 * build, so they capture copies of ids and shared callbacks. What a click, a drop or a tab's flags
 * mean is decided by the model functions.
 */
#include <orv_tavu_component/navigation/editor_tabs/editor_tabs.hpp>

#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/menus/probe.hpp>
#include <orv_tavu_component/navigation/overflow/overflow_menu.hpp>
#include <orv_tavu_component/primitives/ghost.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::navigation::editor_tabs {

using orv_gui::App;
using orv_gui::StyleRefinement;
using orv_gui::Window;

// Steps above 2 count as 2, so no tab is higher than 2.25 rem.
float tab_height_rem(std::uint8_t density) { return 1.75f + 0.25f * static_cast<float>(std::min<std::uint8_t>(density, 2)); }

namespace {

// Sits in an entity so that the probe's closure can hold a handle to it and record the follow
// after compose has returned.
struct FollowState {
  Followed followed;
};

// Both the shared pointer and the function in it may be empty, as when the owner set no callback;
// then the log line is all that happens.
void report(const TabFn& f, std::string_view word, const std::string& id, Window& w, App& cx) {
  orv::log_info(tabs_log_target, "editor tabs: {} {}", word, id);
  if (f && *f) (*f)(id, w, cx);
}

std::optional<icons::IconName> icon_of(const std::optional<std::string>& name) {
  return name ? icons::icon_from_name(*name) : std::nullopt;
}

// What the strip keeps between frames, under its id.
struct Held {
  // Only the address of this int is used, never its value: it differs between strips alive at the
  // same time and stays put as long as this state does.
  std::shared_ptr<int> drag = std::make_shared<int>(0);
  orv_gui::ScrollHandle scroll;
  orv_gui::Entity<FollowState> followed;
};

// Laid out, the strip scrolls the selected tab into view and notes that it followed it.
orv_gui::AnyElement follow_probe(const Held& held, const std::optional<std::string>& selected, std::optional<std::size_t> sel) {
  return menus::bounds_probe(
      [scroll = held.scroll, followed = held.followed, selected = selected, sel](orv_gui::Bounds, orv_gui::ElementContext& pcx) {
        // Not laid out yet: the next frame tries again.
        if (scroll.viewport_bounds().size.width <= 0) return;
        orv_gui::ScrollHandle s = scroll;
        // With no selected position nothing scrolls, but the selection is still recorded below, so
        // an id that matches no tab doesn't bring the probe back on each frame.
        if (sel) s.scroll_to_child(*sel);
        followed.update(pcx.app(), [&](FollowState& f, orv_gui::Context<FollowState>& fcx) {
          f.followed = Followed{true, selected};
          fcx.notify();
        });
      });
}

}  // namespace

// What is the same for all tabs of one frame. It refers into the theme, so it must not outlive the
// compose call that made it; handlers copy what they need.
struct EditorTabs::Strip {
  const theme::Theme& t;
  const theme::Palette& p;
  std::uint64_t id;  // the strip's identity in a dragged tab
  bool carrying_own_tab;
  std::optional<std::size_t> selected;
  std::string unpin, close;  // the labels of the tabs' buttons
};

// One tab as drawn this frame. The tab is a reference into the strip's own records, so this too is
// good only while the tree is being built.
struct EditorTabs::TabLook {
  std::size_t ix;
  const EditorTab& tab;
  bool selected;
  std::string group;
  orv_gui::Hsla text;
  std::optional<icons::IconName> icon;
};

orv_gui::AnyElement EditorTabs::compose(orv_gui::ElementContext& cx) {
  App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  // The written return type is needed: a lambda without it would return by value, and the handle
  // and entity must come from the stored state itself.
  Held& held = cx.with_id(id_, [&]() -> Held& {
    return cx.element_state<Held>("drag", orv_gui::StateLifetime::Frame, [&] {
      return Held{std::make_shared<int>(0), orv_gui::ScrollHandle(),
                  app.new_entity<FollowState>([](orv_gui::Context<FollowState>&) { return FollowState{}; })};
    });
  });
  // The address becomes a plain number that a drag payload can carry and compare without keeping
  // the strip's state alive.
  const auto strip_id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(held.drag.get()));
  const orv_gui::DragPayload* dragged = cx.window().input().drag_payload();
  const DraggedTab* carried = dragged ? dragged->get<DraggedTab>() : nullptr;
  // A drag may be missing or come from another strip; only a matching number makes it this strip's
  // own.
  const bool carrying_own_tab = carried != nullptr && carried->strip == strip_id;
  const std::optional<std::size_t> sel = selected_index(tabs_, selected_);
  // Read before the tree is built, because it decides whether this frame gets a probe at all.
  const bool follow = should_follow(held.followed.read(app).followed, selected_);

  orv_gui::ScrollArea strip = orv_gui::scroll_area("strip", orv_gui::ScrollAxes{true, false})
                                  .track_scroll(held.scroll)
                                  .with_style([](StyleRefinement& s) {
                                    s.flex_grow = 1;
                                    s.flex_shrink = 1;
                                    // A zero basis with growth gives the strip the width the
                                    // overflow button leaves, and the zero minimum lets it be
                                    // narrower than its tabs, so they scroll instead of pushing
                                    // the button out.
                                    s.flex_basis = orv_gui::px(0);
                                    s.min_width = orv_gui::px(0);
                                    s.align_items = orv_gui::AlignItems::Center;
                                  });
  const Strip look{t, p, strip_id, carrying_own_tab, sel, *i18n::tr(app, "tabs.unpin"), *i18n::tr(app, "dialog.close")};
  for (std::size_t ix = 0; ix < tabs_.size(); ++ix) {
    const EditorTab& tab = tabs_[ix];
    // An empty sel equals no index. As sel is a position, two records with the same id still give
    // only one selected tab.
    const bool is_selected = sel == ix;
    // The group name doubles as the box's element id, so tab ids have to differ within a strip:
    // the id "a" gives "editor-tab-a".
    const TabLook one{ix, tab, is_selected, "editor-tab-" + tab.id, theme::to_gui(is_selected ? p.fg : p.fg_muted), icon_of(tab.icon)};
    // The cast only selects the builder's rvalue overload; the child is added to strip in place,
    // which is why the loop can go on using it.
    std::move(strip).child(tab_element(one, look));
  }
  // The probe goes in after the tabs so that a tab's position is also its child index, which
  // scroll_to_child relies on.
  if (follow) std::move(strip).child(follow_probe(held, selected_, sel));

  orv_gui::Div bar = orv_gui::div()
                         .id(id_)
                         .with_style([&](StyleRefinement& s) {
                           s.align_items = orv_gui::AlignItems::Center;
                           s.background = theme::to_gui(p.sunken);
                           s.text.font_family = t.ui_font;
                           s.border_widths.bottom = 1.0f;
                           s.border_color = theme::to_gui(p.border);
                         })
                         .child(std::move(strip));
  // The button is a sibling of the scroll area, so it stays in place while the tabs scroll; an
  // empty strip has nothing to list and gets none.
  if (!tabs_.empty()) std::move(bar).child(overflow_button());
  return bar;
}

// The action is added after the box's icon and title and so ends the row. Without a move callback
// the tab gets neither drag nor drop handlers.
orv_gui::Div EditorTabs::tab_element(const TabLook& tab, const Strip& strip) const {
  orv_gui::Div el = tab_box(tab, strip);
  std::move(el).child(tab_action(tab, strip));
  if (on_move_) allow_drag(el, tab, strip);
  return el;
}

// The tab itself: its title (with its icon), the accent line while selected, and its clicks.
orv_gui::Div EditorTabs::tab_box(const TabLook& look, const Strip& strip) const {
  const theme::Theme& t = strip.t;
  const theme::Palette& p = strip.p;
  const EditorTab& tab = look.tab;
  const bool is_selected = look.selected;
  orv_gui::Div el =
      orv_gui::div()
          .id(look.group)
          .group(look.group)
          .with_style([&](StyleRefinement& s) {
            // Makes the tab the frame of reference for the accent line, which is placed
            // absolutely.
            s.position = orv_gui::Position::Relative;
            s.align_items = orv_gui::AlignItems::Center;
            s.column_gap = orv_gui::rem(0.375f);
            s.flex_grow = 0;
            // Tabs don't give way when space is short; the strip scrolls instead.
            s.flex_shrink = 0;
            s.height = orv_gui::rem(tab_height_rem(t.density));
            s.max_width = orv_gui::rem(12.5f);
            s.padding.left = orv_gui::rem(0.75f);
            s.padding.right = orv_gui::rem(0.25f);
            s.border_widths.right = 1.0f;
            s.border_color = theme::to_gui(p.border);
            s.cursor = orv_gui::CursorStyle::PointingHand;
            s.text.font_size = orv_gui::px(12 * t.text_scale);
            s.text.color = look.text;
            if (tab.preview) s.text.italic = true;
            if (is_selected) s.background = theme::to_gui(p.bg);
          })
          .on_mouse_down([id = tab.id, on_close = on_close_](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
            if (e.button == orv_gui::MouseButton::Left) ecx.prevent_default();
            // The middle button closes on press, without waiting for a click to complete.
            if (e.button == orv_gui::MouseButton::Middle && ecx.window) report(on_close, "close", id, *ecx.window, *ecx.app);
          })
          .on_click([tab, on_select = on_select_, on_keep = on_keep_](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
            if (!ecx.window) return;
            const std::string_view word = click_word(tab, e.click_count, e.keyboard);
            // The same word picks the callback and goes into the log, so the two can't disagree.
            report(word == "keep" ? on_keep : on_select, word, tab.id, *ecx.window, *ecx.app);
          });
  // The selected tab already has the full text colour, so only the others brighten under the
  // pointer.
  if (!is_selected) std::move(el).hover([&](StyleRefinement& s) { s.text.color = theme::to_gui(p.fg); });
  if (is_selected)
    std::move(el).child(orv_gui::div().with_style([&](StyleRefinement& s) {
      // Taken out of the flow, the line along the top edge doesn't shift the icon or title when
      // the selection changes.
      s.position = orv_gui::Position::Absolute;
      s.inset.top = orv_gui::px(0);
      s.inset.left = orv_gui::px(0);
      s.inset.right = orv_gui::px(0);
      s.height = orv_gui::rem(0.125f);
      s.background = theme::to_gui(p.accent);
    }));
  if (look.icon)
    std::move(el).child(primitives::icon::Icon(*look.icon).size(primitives::icon::IconSize::Small).color(is_selected ? p.fg : p.fg_muted));
  std::move(el).child(orv_gui::div()
                          .with_style([](StyleRefinement& s) {
                            s.flex_shrink = 1;
                            // Lets the title become narrower than its text, so a long one is
                            // truncated within the tab's 12.5 rem limit and the action keeps its
                            // room.
                            s.min_width = orv_gui::px(0);
                            s.overflow_x = orv_gui::Overflow::Hidden;
                          })
                          .child(orv_gui::text(tab.title).no_wrap().truncate()));
  return el;
}

// A pinned tab ends in its unpin button; any other in a close button, shown at rest or on hover
// as the tab's actions say, over the dot of unsaved changes.
orv_gui::AnyElement EditorTabs::tab_action(const TabLook& look, const Strip& strip) const {
  const theme::Theme& t = strip.t;
  const std::size_t ix = look.ix;
  const EditorTab& tab = look.tab;
  const std::string& group = look.group;
  const orv_gui::Hsla text = look.text;
  const TabActions actions = tab_actions(tab, look.selected);
  // A pinned tab returns here, so it gets neither the dot nor the close button.
  if (actions.unpin) {
    return buttons::IconButton(orv_gui::ElementId("pin", static_cast<std::int64_t>(ix)), icons::IconName::Pin)
        .label(strip.unpin)
        .size(buttons::ButtonSize::Small)
        .variant(buttons::ButtonVariant::Ghost)
        .on_click([id = tab.id, f = on_unpin_](const orv_gui::ClickEvent&, Window& w, App& a) { report(f, "unpin", id, w, a); });
  }
  // The slot is a square half a rem smaller than the tab is high: 2 - 0.5 = 1.5 rem at density 1.
  // Its size is fixed, so swapping dot and button never changes the tab's width.
  const float side = tab_height_rem(t.density) - 0.5f;
  orv_gui::Div slot = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Relative;
    s.width = orv_gui::rem(side);
    s.height = orv_gui::rem(side);
    s.flex_shrink = 0;
  });
  // Shared by the dot and the close button: each fills the slot and centres its content, so the
  // two lie exactly on top of each other.
  const auto layer = [](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(0));
    s.align_items = orv_gui::AlignItems::Center;
    s.justify_content = orv_gui::JustifyContent::Center;
  };
  // The dot fades out on the same group hover that shows the button, so hovering anywhere on the
  // tab swaps one for the other.
  if (actions.dot)
    std::move(slot).child(orv_gui::div()
                              .id("dot")
                              .with_style(layer)
                              .group_hover(group, [](StyleRefinement& s) { s.opacity = 0; })
                              .child(orv_gui::div().with_style([&](StyleRefinement& s) {
                                s.width = orv_gui::rem(0.375f);
                                s.height = orv_gui::rem(0.375f);
                                // A radius far beyond half the side makes the square a circle.
                                s.corner_radii = theme::corners(9999);
                                s.background = text;
                              })));
  orv_gui::Div button_layer = orv_gui::div().id("close-layer").with_style([&](StyleRefinement& s) {
    layer(s);
    // Hidden by opacity rather than left out, so the button is part of the tree in both states and
    // the hover rule below only has to raise the opacity.
    if (!actions.close_at_rest) s.opacity = 0;
  });
  if (!actions.close_at_rest) std::move(button_layer).group_hover(group, [](StyleRefinement& s) { s.opacity = 1; });
  std::move(button_layer)
      .child(buttons::IconButton(orv_gui::ElementId("close", static_cast<std::int64_t>(ix)), icons::IconName::X)
                 .label(strip.close)
                 .size(buttons::ButtonSize::Small)
                 .variant(buttons::ButtonVariant::Ghost)
                 .on_click([id = tab.id, f = on_close_](const orv_gui::ClickEvent&, Window& w, App& a) {
                   report(f, "close", id, w, a);
                 }));
  // Added after the dot so that the button is the upper layer.
  std::move(slot).child(std::move(button_layer));
  return slot;
}

// The tab drags with a ghost of itself and takes the drop of a tab of this strip.
void EditorTabs::allow_drag(orv_gui::Div& el, const TabLook& look, const Strip& strip) const {
  // Needs on_move_ to be set, since the drop handler dereferences it; tab_element checks this
  // before calling.
  const theme::Palette& p = strip.p;
  const std::size_t ix = look.ix;
  const std::uint64_t strip_id = strip.id;
  // The payload holds the tab's position in this frame's list, not its id, and that position is
  // what a drop reports as the start of the move.
  std::move(el).on_drag(std::make_shared<DraggedTab>(DraggedTab{strip_id, ix}),
                        primitives::ghost::ghost_preview(std::make_shared<const std::string>(look.tab.title),
                                                         look.icon.value_or(icons::IconName::None)));
  // Only a tab of this strip can land here, so only its drag lights the border.
  if (strip.carrying_own_tab) std::move(el).drag_over<DraggedTab>([&](StyleRefinement& s) { s.border_color = theme::to_gui(p.focus); });
  std::move(el)
      .on_drop<DraggedTab>([strip_id, ix, f = on_move_](DraggedTab& d, orv_gui::Point, orv_gui::EventContext& ecx) {
        // Drops are matched by payload type, so a tab of another strip can arrive here too; its
        // index would mean nothing in this list.
        if (d.strip != strip_id || !ecx.window) return;
        // A tab dropped on itself gives no move and is neither logged nor reported.
        const auto move = drop_move(d.index, ix);
        if (!move) return;
        orv::log_info(tabs_log_target, "editor tabs: move {} -> {}", move->first, move->second);
        // The shared pointer is known to be set here, but the function inside it may still be
        // empty.
        if (*f) (*f)(move->first, move->second, *ecx.window, *ecx.app);
      });
}

// The overflow button at the strip's end lists every tab.
orv_gui::AnyElement EditorTabs::overflow_button() const {
  auto options = std::make_shared<std::vector<forms::options::Option>>();
  // Each option's value is the tab's id, so a choice in the menu comes back as an id and goes
  // through the same select callback as a click on the tab.
  for (const OverflowOption& o : overflow_options(tabs_)) {
    forms::options::Option opt;
    opt.value = o.value;
    opt.label = o.label;
    opt.icon = icon_of(o.icon);
    options->push_back(std::move(opt));
  }
  return orv_gui::div()
      .with_style([](StyleRefinement& s) {
        s.flex_grow = 0;
        // The button keeps its full width; the scroll area beside it is the part that gives way.
        s.flex_shrink = 0;
        s.padding.left = orv_gui::rem(0.25f);
        s.padding.right = orv_gui::rem(0.25f);
      })
      .child(overflow::TabOverflowMenu(id_.child("overflow"), std::move(options))
                 .selected(selected_)
                 .on_select([f = on_select_](std::string id, Window& w, App& a) { report(f, "select", id, w, a); }));
}

}  // namespace orv_tavu_component::navigation::editor_tabs
