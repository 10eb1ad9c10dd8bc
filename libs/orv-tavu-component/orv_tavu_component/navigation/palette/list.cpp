/*
 * Draws the palette's sections as one scrolling column under the query field and turns keys and
 * clicks into moves, picks and closing. Each compose builds a `ListFrame`, a flat view of the rows
 * that the listeners share, so an event acts on the rows that were drawn. What must outlast a
 * frame, namely the highlighted index, the scroll handle and the last query text, lives in the
 * `Cursor` entity. The frame has to be built before the highlight is worked out, as the row count
 * limits it. A pick closes first and reports second.
 */
#include <orv_tavu_component/navigation/palette/list.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/menus/draw.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/built.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/overlay_frame.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::navigation::palette {

using orv_gui::App;
using orv_gui::StyleRefinement;
using orv_gui::Window;

// Clamps a stale index to the last row, then steps with wrap-around. With 5 rows, index 0 and step
// -1 give -1 % 5 = -1, then (-1 + 5) % 5 = 4; index 9 counts as 4, so step +1 gives 0.
std::optional<std::size_t> step_highlight(std::size_t index, std::size_t rows, int step) {
  if (rows == 0) return std::nullopt;
  // Signed arithmetic is needed because stepping up from row 0 goes below zero, and C++ `%` keeps
  // the sign of the left side, hence the second `+ r` and `%`.
  const auto r = static_cast<std::int64_t>(rows);
  const std::int64_t from = static_cast<std::int64_t>(std::min(index, rows - 1));
  return static_cast<std::size_t>(((from + step) % r + r) % r);
}

namespace {

// One frame's rows, where each sits in the column, and the callbacks the listeners share.
struct ListFrame {
  std::string id;
  // Points into `sections` below, so that vector must not be changed once these are filled. The
  // index here is the row number used by the cursor, the clicks and the highlight.
  std::vector<const PaletteRow*> rows;
  // Headers count as children too: two titled sections with two rows and one row give positions 1,
  // 2 and 4.
  std::vector<std::size_t> position;   // of each row in the column
  std::vector<bool> opens_section;     // the row right under a titled section's header
  std::vector<PaletteSection> sections;
  orv_gui::Entity<Cursor> cursor;
  orv_gui::Entity<primitives::Takeover> takeover;
  std::shared_ptr<CloseFn> on_close;
  std::shared_ptr<PickFn> on_pick;

  void close(Window& w, App& cx) const {
    // The takeover is given up before the owner's callback runs, so the owner's code already runs
    // without it.
    primitives::Takeover::leave(takeover, w, cx);
    if (on_close && *on_close) (*on_close)(w, cx);
  }
  void pick(std::size_t i, Window& w, App& cx) const {
    // Guards the lookup below against an index beyond this frame's rows.
    if (i >= rows.size()) return;
    // Copied before `close` runs the owner's code, so the later report does not depend on the row.
    const std::string picked = rows[i]->id;
    orv::log_info(palette_log_target, "palette {}: picked {}", id, picked);
    close(w, cx);
    if (on_pick && *on_pick) (*on_pick)(picked, w, cx);
  }
  void step(int d, App& cx) const {
    // The stored index may be past the end after the rows shrank; `step_highlight` clamps it the
    // same way as the drawn highlight, so the move starts from the row the user sees.
    std::optional<std::size_t> to = step_highlight(cursor.read(cx).index, rows.size(), d);
    if (!to) return;
    // The title of a section stays in view when its first row is reached going up, or at the top.
    const bool header = opens_section[*to] && (d < 0 || *to == 0);
    orv_gui::ScrollHandle scroll = cursor.read(cx).scroll;
    // The header is the child just before its first row, and a titled section's first row has
    // position 1 or more, so the subtraction cannot go below zero.
    scroll.scroll_to_child(header ? position[*to] - 1 : position[*to]);
    cursor.update(cx, [&](Cursor& c, orv_gui::Context<Cursor>& ecx) {
      c.index = *to;
      // Announces the cursor change so that its observers can react; the highlight itself is read
      // anew when the list is next composed.
      ecx.notify();
    });
  }
};

// The matcher and the menu label drawing each have their own range type, so the bounds are copied
// across one by one, in order.
std::vector<menus::ByteRange> menu_ranges(const std::vector<ByteRange>& r) {
  std::vector<menus::ByteRange> out;
  for (const ByteRange& b : r) out.push_back({b.start, b.end});
  return out;
}

// The frame's rows in order, each with its place in the column (a titled section's header takes
// one), the cursor kept under the list's id, and the takeover the open list holds.
std::shared_ptr<ListFrame> list_frame_of(orv_gui::ElementContext& cx, PaletteList& list) {
  App& app = cx.app();
  auto f = std::make_shared<ListFrame>();
  f->id = list.id.debug();
  // Moved out of `list` before the loop below takes row addresses; taking them first from another
  // vector and copying afterwards would leave them pointing at the wrong rows. The caller's
  // `list.sections` must not be used after this.
  f->sections = std::move(list.sections);
  f->on_close = list.on_close;
  f->on_pick = list.on_pick;
  // Kept under the list's id, so each frame finds the same cursor and the highlight and scroll
  // place carry over.
  f->cursor = cx.with_id(list.id, [&] {
    return cx.element_state<orv_gui::Entity<Cursor>>("cursor", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<Cursor>([](orv_gui::Context<Cursor>&) { return Cursor{}; });
    });
  });
  f->takeover = primitives::Takeover::enter(cx, list.id);
  std::size_t at = 0;
  for (const PaletteSection& s : f->sections) {
    // A header takes a place in the column but gets no entry in `rows`, so the arrows skip it.
    if (s.title) ++at;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
      f->rows.push_back(&s.rows[r]);
      f->position.push_back(at++);
      // Set only under a title; in an untitled section the child before the first row is not its
      // header, and `step` must not scroll to it.
      f->opens_section.push_back(r == 0 && s.title.has_value());
    }
  }
  return f;
}

// The highlighted row: a new query starts again from the list's initial row.
std::size_t highlight_after_query(const ListFrame& f, const PaletteList& list, App& app) {
  // Taking at least 1 before the subtraction keeps an empty list at 0 instead of wrapping round to
  // a huge index.
  const std::size_t last = std::max<std::size_t>(f.rows.size(), 1) - 1;
  const std::string text = list.query.read(app).text();
  // `last_query` starts unset, which differs even from an empty text, so the first frame also
  // takes the initial row.
  if (f.cursor.read(app).last_query != text)
    f.cursor.update(app, [&](Cursor& c, orv_gui::Context<Cursor>&) {
      c.index = std::min(list.initial, last);
      c.last_query = text;
    });
  // The rows can become fewer while the text stays the same, so the index is clamped again here;
  // the stored one is left as it is.
  return std::min(f.cursor.read(app).index, last);
}

orv_gui::AnyElement section_title_row(const std::string& title, const theme::Theme& t) {
  return orv_gui::div()
      .with_style([&](StyleRefinement& st) {
        st.padding.top = orv_gui::rem(0.75f);
        st.padding.bottom = orv_gui::rem(0.25f);
        st.padding.left = orv_gui::rem(0.5f);
        st.padding.right = orv_gui::rem(0.5f);
        st.text.font_size = orv_gui::rem(11.0f / 16 * t.text_scale);
        st.text.font_weight = 500;
        st.text.color = theme::to_gui(t.colors.palette.fg_subtle);
      })
      .child(orv_gui::text(title).no_wrap());
}

// One row: its icon, its label with the matched letters marked, and its key hint; a click picks it.
orv_gui::AnyElement palette_row_element(const std::shared_ptr<const ListFrame>& frame, const PaletteRow& r, std::size_t i,
                                        bool highlighted, const theme::Theme& t) {
  const theme::Palette& p = t.colors.palette;
  // The row number runs through all sections, so two sections never give their rows the same id.
  orv_gui::Div row = orv_gui::div()
                         .id(orv_gui::ElementId("row", static_cast<std::int64_t>(i)))
                         .with_style([&](StyleRefinement& st) {
                           st.align_items = orv_gui::AlignItems::Center;
                           st.column_gap = orv_gui::rem(0.5f);
                           st.padding.left = orv_gui::rem(0.5f);
                           st.padding.right = orv_gui::rem(0.5f);
                           st.height = orv_gui::rem(2);
                           st.flex_shrink = 0;
                           st.corner_radii = theme::corners(6.0f * t.radius_scale);
                           st.cursor = orv_gui::CursorStyle::PointingHand;
                           if (highlighted) st.background = theme::to_gui(p.hover);
                         })
                         .on_click([frame, i](const orv_gui::ClickEvent&, orv_gui::EventContext& ecx) {
                           if (ecx.window) frame->pick(i, *ecx.window, *ecx.app);
                         });
  // A name that the icon set does not know yields no icon, and the row is drawn without one.
  if (r.icon)
    if (auto icon = icons::icon_from_name(*r.icon))
      std::move(row).child(primitives::icon::Icon(*icon).size(primitives::icon::IconSize::Small).color(p.fg_muted));
  // The label takes the width left over. Zero basis and zero minimum width let it become narrower
  // than its text, and the excess is clipped instead of pushing the hint out.
  std::move(row).child(orv_gui::div()
                           .with_style([](StyleRefinement& st) {
                             st.flex_grow = 1;
                             st.flex_shrink = 1;
                             st.flex_basis = orv_gui::px(0);
                             st.min_width = orv_gui::px(0);
                             st.overflow_x = orv_gui::Overflow::Hidden;
                           })
                           .child(menus::highlighted_label(r.label, menu_ranges(r.ranges), theme::to_gui(p.accent))));
  // The hint does not shrink, so a long label gives way first.
  if (r.hint)
    std::move(row).child(orv_gui::div()
                             .with_style([&](StyleRefinement& st) {
                               st.flex_shrink = 0;
                               st.text.color = theme::to_gui(p.fg_subtle);
                             })
                             .child(orv_gui::text(*r.hint).no_wrap()));
  return row;
}

// The scrolled column of sections and their rows, or the list's empty text.
orv_gui::ScrollArea rows_column(const std::shared_ptr<const ListFrame>& frame, std::size_t highlighted,
                                const std::string& empty_text, const theme::Theme& t, App& app) {
  // The scroll handle comes from the cursor, so the place is kept between frames and
  // `ListFrame::step` can move this column.
  orv_gui::ScrollArea column = orv_gui::scroll_area("list").track_scroll(frame->cursor.read(app).scroll).with_style(
      [](StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.max_height = orv_gui::rem(20);
        s.padding.bottom = orv_gui::rem(0.25f);
      });
  // Counts rows in the same order as `list_frame_of`, without headers, so that `i` names the same
  // row in `frame->rows`. The children added here must also stay one per header and one per row,
  // or the stored positions would scroll to the wrong child.
  std::size_t row_no = 0;
  for (const PaletteSection& s : frame->sections) {
    if (s.title) std::move(column).child(section_title_row(*s.title, t));
    for (const PaletteRow& r : s.rows) {
      const std::size_t i = row_no++;
      std::move(column).child(palette_row_element(frame, r, i, i == highlighted, t));
    }
  }
  // Tests the rows and not the sections, so the text also appears when sections exist but hold no
  // rows.
  if (frame->rows.empty())
    std::move(column).child(orv_gui::div()
                                .id("empty")
                                .with_style([&](StyleRefinement& st) {
                                  st.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::rem(0.75f));
                                  st.text.color = theme::to_gui(t.colors.palette.fg_subtle);
                                })
                                .child(orv_gui::text(empty_text)));
  return column;
}

// The panel as it fades in: the query field over the column. The arrows and Enter move and pick
// on their way down to the field; Escape closes.
orv_gui::AnyElement palette_panel(float progress, const std::shared_ptr<const ListFrame>& frame, orv_gui::AnyElement query,
                                  orv_gui::AnyElement column, const theme::Theme& t) {
  const theme::Palette& p = t.colors.palette;
  return orv_gui::div()
      .id("panel")
      .with_style([&](StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.row_gap = orv_gui::rem(0.25f);
        s.width = orv_gui::rem(32);
        s.margin.top = orv_gui::rem(4);
        s.padding.left = orv_gui::rem(0.5f);
        s.padding.right = orv_gui::rem(0.5f);
        s.padding.bottom = orv_gui::rem(0.25f);
        // The content rises by 4 px as the panel fades in: the top padding is 12 px at progress 0,
        // 10 px at 0.5 and 8 px at 1.
        s.padding.top = orv_gui::px(8 + (1 - progress) * 4);
        s.opacity = progress;
        s.background = theme::to_gui(p.overlay);
        s.border_widths = theme::borders(1);
        s.border_color = theme::to_gui(p.border);
        s.corner_radii = theme::corners(8.0f * t.radius_scale);
        s.box_shadows = primitives::tooltip::elevation_shadows(t);
        s.text.font_size = orv_gui::px(13 * t.text_scale);
        s.text.font_family = t.ui_font;
        s.text.color = theme::to_gui(p.fg);
      })
      // The query field takes these itself when they reach it, so the list hears them on
      // their way down to it.
      .on_action<actions::input::Up>(
          [frame](const actions::input::Up&, orv_gui::EventContext& e) {
            frame->step(-1, *e.app);
            e.stop_propagation();
          },
          orv_gui::Phase::Capture)
      .on_action<actions::input::Down>(
          [frame](const actions::input::Down&, orv_gui::EventContext& e) {
            frame->step(1, *e.app);
            e.stop_propagation();
          },
          orv_gui::Phase::Capture)
      .on_action<actions::input::Enter>(
          [frame](const actions::input::Enter&, orv_gui::EventContext& e) {
            // Stopped before the row test, so Enter on an empty list does nothing and does not
            // reach the field either.
            e.stop_propagation();
            if (e.window && !frame->rows.empty())
              frame->pick(std::min(frame->cursor.read(*e.app).index, frame->rows.size() - 1), *e.window, *e.app);
          },
          orv_gui::Phase::Capture)
      .on_key_down([frame](const orv_gui::KeyEvent& k, orv_gui::EventContext& e) {
        // Other keys return before propagation is stopped, so typing still works.
        if (k.keystroke.key != "escape" || !e.window) return;
        e.stop_propagation();
        frame->close(*e.window, *e.app);
      })
      .child(std::move(query))
      .child(std::move(column));
}

}  // namespace

// Ties the frame's parts together; `list` is taken by value because building the frame moves its
// sections out.
orv_gui::AnyElement palette_list(orv_gui::ElementContext& cx, PaletteList list) {
  App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  std::shared_ptr<ListFrame> f = list_frame_of(cx, list);
  const std::size_t highlighted = highlight_after_query(*f, list, app);
  // The listeners get a const view: they share the rows and may change only the entities the frame
  // refers to.
  std::shared_ptr<const ListFrame> frame = f;
  const orv_gui::FocusHandle field = list.query.read(app).focus_handle();
  // Held by shared pointer so that the closure below can be copied without copying an element. The
  // closure moves both elements into the panel, and they are built anew on each call of
  // `palette_list`.
  auto column_held = std::make_shared<orv_gui::AnyElement>(rows_column(frame, highlighted, list.empty_text, t, app));
  auto query_held = std::make_shared<orv_gui::AnyElement>(forms::input::Input(list.query));
  orv_gui::AnyElement panel = orv_gui::animated(
      list.id.child("in"), motion::transition(t, motion::fade, motion::ease_out_cubic),
      [column_held, query_held, frame, &t](float progress) -> orv_gui::AnyElement {
        return palette_panel(progress, frame, std::move(*query_held), std::move(*column_held), t);
      });
  // The overlay gets the field's focus handle, and its own close request goes straight to the
  // owner, who decides whether the palette goes away.
  return primitives::overlay_frame(list.id, field, std::move(panel), [frame](Window& w, App& a) {
    if (frame->on_close && *frame->on_close) (*frame->on_close)(w, a);
  });
}

}  // namespace orv_tavu_component::navigation::palette
