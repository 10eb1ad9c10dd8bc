/*
 * Builds the list's element and ties its input to the cursor rules. Each compose fetches the
 * lasting state, lets an owner's selection override the stored one, draws the rows from the
 * result, and gives the listeners a shared snapshot of the rows and callbacks. Clicks and keys
 * both end in `ListFrame::select_row`, which updates the cursor, scrolls to the row, asks for a
 * redraw and reports the ids. Activation takes a separate path, from an Enter release or from a
 * plain click when the list is set to open on click.
 */
#include <orv_tavu_component/lists/select/selectable_list.hpp>

#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/lists/command.hpp>
#include <orv_tavu_component/lists/item/list_item.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace orv_tavu_component::lists::select {

using orv_gui::App;
using orv_gui::Window;

namespace {

// What lasts from one compose to the next. The scroll handle sits beside the cursor so that one
// update can change the selection and bring its row into view.
struct ListState {
  Cursor cursor;
  orv_gui::ScrollHandle scroll;
};

// What the listeners need after `compose` has returned. The row indices they carry refer to this
// copy of the rows, so index and id stay matched even if the owner later supplies other rows.
struct ListFrame {
  std::string id;
  std::vector<ListRow> rows;
  bool multiple = false;
  orv_gui::Entity<ListState> state;
  std::shared_ptr<ChangeFn> on_change;
  std::shared_ptr<ActivateFn> on_activate;

  // Applies a selection and reports it. The callback runs after the state update has returned, so
  // the cursor already holds the new selection by then.
  void select_row(std::size_t i, SelectMode mode, Window& w, App& cx) const {
    std::optional<std::vector<std::string>> ids = state.update(cx, [&](ListState& s, orv_gui::Context<ListState>& ecx) {
      auto r = select::select(s.cursor, rows, i, mode, multiple);
      if (r) {
        // The scroll area holds the rows alone, the title standing outside it, so a row's index is
        // also its child index.
        s.scroll.scroll_to_child(std::min(i, rows.size() - 1));
        ecx.notify();
      }
      return r;
    });
    // `select` gives no ids when the mode does not apply, as with select-all in a single-selection
    // list; then nothing is logged or reported.
    if (!ids) return;
    orv::log_info(select_log_target, "selectable list {}: {}", id, *ids);
    if (on_change && *on_change) (*on_change)(*ids, w, cx);
  }
  void activate(std::size_t i, Window& w, App& cx) const {
    orv::log_info(select_log_target, "selectable list {}: activated {}", id, rows[i].id);
    // Both tests are needed: the pointer is null when no callback was set, and a callback that was
    // set may itself be an empty function, which throws when called.
    if (on_activate && *on_activate) (*on_activate)(rows[i].id, w, cx);
  }
};

}  // namespace

orv_gui::AnyElement SelectableList::compose(orv_gui::ElementContext& cx) {
  App& app = cx.app();
  // Scoping by the list's id keeps the "focus" and "cursor" state of two lists apart, so lists
  // shown together need different ids.
  auto [focus, state] = cx.with_id(id_, [&] {
    orv_gui::FocusHandle f = cx.element_state<orv_gui::FocusHandle>("focus", orv_gui::StateLifetime::Frame,
                                                                    [] { return orv_gui::FocusHandle().tab_stop(true); });
    orv_gui::Entity<ListState> s = cx.element_state<orv_gui::Entity<ListState>>("cursor", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<ListState>([](orv_gui::Context<ListState>&) { return ListState{}; });
    });
    return std::pair(f, s);
  });
  auto f = std::make_shared<ListFrame>();
  f->id = id_.debug();
  f->rows = rows_;
  f->multiple = multiple_;
  f->state = state;
  f->on_change = on_change_;
  f->on_activate = on_activate_;
  std::shared_ptr<const ListFrame> frame = f;

  // Has to come before the cursor is read for drawing, so that this frame already shows the
  // owner's ids. If the owner passes b while the cursor holds c, b becomes selected and its row
  // active; an empty choice clears the selection and leaves the active row. An owner that does not
  // take up the ids from `on_change` gets its old ones back at the next compose.
  if (selected_ && state.read(app).cursor.selection != selected_) {
    // The cursor starts from the owner's choice, so keys and Shift ranges go on from it.
    state.update(app, [&](ListState& s, orv_gui::Context<ListState>&) {
      s.cursor.selection = selected_;
      for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!selected_->empty() && rows_[i].id == selected_->front()) s.cursor.active = i;
    });
  }
  // The active row is marked as focused only while the focus lies within the list.
  const bool focused = cx.window().input().contains_focused(focus);
  const Cursor& c = state.read(app).cursor;
  // The rows may have become fewer since the index was stored: active 7 with three rows left gives
  // 2. The empty case is split off because `size() - 1` would wrap.
  const std::size_t active = rows_.empty() ? 0 : std::min(c.active, rows_.size() - 1);
  const orv_gui::ScrollHandle scroll = state.read(app).scroll;
  orv_gui::ScrollArea column = orv_gui::scroll_area("rows").track_scroll(scroll).with_style(
      [](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.row_gap = orv_gui::px(2);
        s.flex_grow = 1;
        // Lets the area become shorter than its rows, which is what makes them scroll instead of
        // stretching the list.
        s.min_height = orv_gui::px(0);
      });
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ListRow& r = rows_[i];
    const bool selected = c.selection && std::find(c.selection->begin(), c.selection->end(), r.id) != c.selection->end();
    const orv_gui::ElementId row_id =
        r.element_id.empty() ? orv_gui::ElementId("row", static_cast<std::int64_t>(i)) : orv_gui::ElementId(r.element_id);
    item::ListItem row = r.icon == icons::IconName::None
                             ? item::ListItem(row_id, r.label)
                             : item::ListItem(row_id, r.label)
                                   .leading(orv_gui::AnyElement(primitives::icon::Icon(r.icon).color(
                                       theme::Theme::global(app).colors.palette.fg_muted)));
    if (!r.detail.empty()) row = item::ListItem(std::move(row).description(r.detail));
    std::move(column).child(std::move(row)
                                .selected(selected)
                                .focused(focused && i == active)
                                .disabled(r.disabled)
                                .on_click([frame, i, focus, opens = activate_on_click_](const orv_gui::ClickEvent& e,
                                                                                         Window& w, App& a) {
                                  // Takes the focus first, so that the keys pressed after a click
                                  // go to this list.
                                  w.input().focus(focus);
                                  // Clicks made by the keyboard stop here, because the list's own
                                  // key listeners already deal with Space and Enter; going on
                                  // would handle one press twice.
                                  if (e.keyboard) return;
                                  // Shift wins when both modifiers are held.
                                  const SelectMode mode = e.modifiers.shift           ? SelectMode::Range
                                                          : command_held(e.modifiers) ? SelectMode::Toggle
                                                                                      : SelectMode::Replace;
                                  frame->select_row(i, mode, w, a);
                                  // Tests the mode as clicked, not as applied: in a
                                  // single-selection list a Shift click still selects just its
                                  // row, but does not activate it. The selection is reported
                                  // before the activation.
                                  if (opens && mode == SelectMode::Replace) frame->activate(i, w, a);
                                }));
  }
  orv_gui::Div list = orv_gui::div();
  if (title_) {
    const theme::Theme& t = theme::Theme::global(app);
    list = orv_gui::Div(std::move(list).child(orv_gui::div()
                                     .id("title")
                                     .with_style([&](orv_gui::StyleRefinement& s) {
                                       // The title keeps its height when space is short, and the
                                       // rows give way.
                                       s.flex_shrink = 0;
                                       s.padding.left = orv_gui::rem(0.75f);
                                       s.padding.right = orv_gui::rem(0.75f);
                                       // 12/16 is 0.75 rem at a text scale of 1; a scale of 1.5
                                       // gives 1.125 rem.
                                       s.text.font_size = orv_gui::rem(12.0f / 16 * t.text_scale);
                                       s.text.font_weight = 600;
                                       s.text.color = theme::to_gui(t.colors.palette.fg_subtle);
                                     })
                                     .child(orv_gui::text(*title_))));
  }
  return std::move(list)
      .id(id_)
      .track_focus(focus)
      .with_style([fill = fill_, titled = title_.has_value()](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.min_height = orv_gui::px(0);
        if (titled) s.row_gap = orv_gui::rem(0.25f);
        if (fill) s.flex_grow = 1;
      })
      .on_key_down([frame](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
        if (!ecx.window || frame->rows.empty()) return;
        App& a = *ecx.app;
        // This update only works out the outcome. `select_row` then starts its own update of the
        // same state, after this one has ended and not inside it.
        KeyOutcome out = frame->state.update(
            a, [&](ListState& s, orv_gui::Context<ListState>&) { return key_down(s.cursor, frame->rows, e.keystroke, e.text, a.now()); });
        // Consumed even without a selection, so Up on the first row does not pass to an enclosing
        // element.
        if (out.stop) ecx.stop_propagation();
        if (out.select) frame->select_row(out.select->first, out.select->second, *ecx.window, a);
      })
      .on_key_up([frame](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
        if (!ecx.window || frame->rows.empty()) return;
        bool stop = false;
        std::optional<std::size_t> row = frame->state.update(
            *ecx.app, [&](ListState& s, orv_gui::Context<ListState>&) { return key_up(s.cursor, frame->rows, e.keystroke, stop); });
        if (stop) ecx.stop_propagation();
        // `key_up` clamps its result to these same rows, so the index is valid for `activate`.
        if (row) frame->activate(*row, *ecx.window, *ecx.app);
      })
      // The rows, under the title, with the kit's bar over their right edge.
      .child(layout::scroll::with_vertical_bar(cx,
                                               orv_gui::div()
                                                   .with_style([](orv_gui::StyleRefinement& s) {
                                                     s.flex_direction = orv_gui::FlexDirection::Column;
                                                     s.flex_grow = 1;
                                                     s.min_height = orv_gui::px(0);
                                                   })
                                                   .child(std::move(column)),
                                               id_.child("rows"), scroll));
}

}  // namespace orv_tavu_component::lists::select
