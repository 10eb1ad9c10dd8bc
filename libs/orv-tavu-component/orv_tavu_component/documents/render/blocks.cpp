/*
 * Builds the elements of a document's blocks. render_block picks a builder by the block's type,
 * and quotes, lists, tables, footnotes and alerts call render_blocks for what they contain, so the
 * tree is walked depth first in document order. The builders share one RenderContext and change it
 * as they go: headings and tables take their numbers from its counters, and list depth and
 * in_table hold while the inside of a block is built and are put back after it. Drawing blocks in
 * another order would change those numbers. A table with a window builds the rows in view and uses
 * heights measured in earlier frames for the rest.
 */
#include <orv_tavu_component/documents/render/blocks.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/documents/diagram/diagram.hpp>
#include <orv_tavu_component/documents/picture/picture.hpp>
#include <orv_tavu_component/documents/render/hit_points.hpp>
#include <orv_tavu_component/documents/render/inline_text.hpp>
#include <orv_tavu_component/documents/render/languages.hpp>
#include <orv_tavu_component/documents/render/links.hpp>
#include <orv_tavu_component/documents/render/table_window.hpp>
#include <orv_tavu_component/navigation/toc/toc.hpp>
#include <orv_tavu_component/primitives/bounds_probe.hpp>
#include <orv_tavu_component/primitives/built.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>
#include <orv_tavu_component/typography/code_line.hpp>
#include <orv_tavu_component/typography/latex.hpp>

#include <orv_gui/elements/elements.hpp>

#include <orv_texmath/texmath.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv_tavu_component::documents::render {
namespace {

using orv_gui::FlexDirection;
using orv_gui::rem;
using orv_gui::StyleRefinement;
using Icon = primitives::icon::Icon;
using IconName = primitives::icon::IconName;

// The head row's index where body rows are counted from 0.
constexpr size_t kHeadRow = std::numeric_limits<size_t>::max();

const theme::Theme& theme_of(const orv_gui::App& cx) { return theme::Theme::global(cx); }
orv_gui::Hsla gui(const theme::Hsla& c) { return theme::to_gui(c); }

orv_gui::Corners<std::optional<orv_gui::Length>> box_corners(const theme::Theme& t) {
  // Six pixels at 16 to the rem: 0.375 rem at a radius_scale of 1.
  const orv_gui::Length r = rem(t.radius_scale * 6.0f / 16.0f);
  return {r, r, r, r};
}

orv_gui::Edges<std::optional<orv_gui::Length>> pad(float top, float right, float bottom, float left) {
  return {rem(top), rem(right), rem(bottom), rem(left)};
}

orv_gui::Div column(float gap) {
  return orv_gui::div().with_style([gap](StyleRefinement& s) {
    s.flex_direction = FlexDirection::Column;
    s.row_gap = rem(gap);
  });
}

// Twelve pixels at 16 to the rem, so 0.75 rem at a text_scale and zoom of 1, and 1.5 rem at a zoom
// of 2.
orv_gui::Length code_size(const RenderContext& rc, const theme::Theme& t) { return rem(t.text_scale * 12.0f * rc.zoom / 16.0f); }

// The sunken box of code and front matter, in the code font and its size.
orv_gui::Div code_box(orv_gui::Div d, const RenderContext& rc, const theme::Theme& t, theme::Hsla ink) {
  return std::move(d).with_style([&](StyleRefinement& s) {
    s.padding = pad(0.75f, 0.75f, 0.75f, 0.75f);
    s.corner_radii = box_corners(t);
    s.background = gui(t.colors.palette.sunken);
    s.text.font_family = t.code_font;
    s.text.font_size = code_size(rc, t);
    s.text.color = gui(ink);
  });
}

// The element of a press (left or right) that must not reach the cell around it.
orv_gui::Div stop_presses(orv_gui::Div d) {
  auto stop = [](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
    if (e.button == orv_gui::MouseButton::Left || e.button == orv_gui::MouseButton::Right) ecx.stop_propagation();
  };
  return std::move(d).on_mouse_down(stop);
}

// A focusable container with the kit's focus ring and the pointing hand, as links look.
orv_gui::AnyElement focusable(orv_gui::ElementId id, std::shared_ptr<orv_gui::Div> content) {
  // The focus handle needs the element context, so the Div is finished when the element is built.
  // The builder moves it out of content, which is spent afterwards: neither the pointer nor the
  // builder can serve twice.
  return primitives::built([id = std::move(id), content](orv_gui::ElementContext& cx) -> orv_gui::AnyElement {
    orv_gui::FocusHandle focus = buttons::detail::own_focus_handle(cx, id);
    orv_gui::Div d = std::move(*content).track_focus(std::move(focus)).with_style([](StyleRefinement& s) {
      s.cursor = orv_gui::CursorStyle::PointingHand;
    });
    return theme::apply_focus_ring(std::move(d), cx.app());
  });
}

orv_gui::AnyElement render_paragraph(RenderContext& rc, const tree::display::Paragraph& p, orv_gui::App& cx) {
  const theme::Palette& pal = theme_of(cx).colors.palette;
  return orv_gui::div()
      .with_style([&](StyleRefinement& s) {
        s.flex_direction = FlexDirection::Column;
        s.text.color = gui(pal.fg);
      })
      .child(render_inline_text(rc, p.text, cx));
}

orv_gui::AnyElement render_heading(RenderContext& rc, const tree::display::Heading& h, orv_gui::App& cx) {
  // Counted whether or not sections are tracked, and before the text is drawn, so that the n-th
  // heading in document order keeps the same anchor name.
  const uint64_t n = rc.heading_count++;
  const theme::Theme& t = theme_of(cx);
  static constexpr float factors[] = {2.25f, 1.75f, 1.5f, 1.25f, 1.0f, 1.0f};
  // The clamp keeps a level outside 1 to 6 from reading past the table. Level 3 takes index 2, a
  // factor of 1.5.
  const float factor = factors[std::clamp<int>(h.level, 1, 6) - 1];
  // With a text size of 16 px and both scales at 1, a heading of level 2 comes to 16 * 1.75 / 16 =
  // 1.75 rem.
  const float size = t.text_scale * text_size_px(rc.size_step) * factor * rc.zoom / 16.0f;
  // Levels 5 and 6 share the factor 1.0, so the muted colour is what tells them apart.
  const orv_gui::Hsla color = gui(h.level == 6 ? t.colors.palette.fg_muted : t.colors.palette.fg);
  orv_gui::AnyElement heading = orv_gui::div()
                                    .with_style([&](StyleRefinement& s) {
                                      s.flex_direction = FlexDirection::Column;
                                      s.padding.top = rem(0.5f);
                                      s.text.font_size = rem(size);
                                      s.text.line_height = orv_gui::LineHeight::times(1.3f);
                                      s.text.font_weight = 700;
                                      s.text.color = color;
                                    })
                                    .child(render_inline_text(rc, h.text, cx));
  if (rc.sections) return navigation::toc::Anchor(fmt::format("heading-{}", n), *rc.sections, std::move(heading));
  return heading;
}

orv_gui::AnyElement render_quote(RenderContext& rc, const tree::display::Quote& q, orv_gui::App& cx) {
  const theme::Palette& pal = theme_of(cx).colors.palette;
  return column(0.5f)
      .with_style([&](StyleRefinement& s) {
        s.padding.left = rem(1);
        s.border_widths.left = 2;
        s.border_color = gui(pal.border_strong);
        s.text.color = gui(pal.fg_muted);
      })
      .children(render_blocks(rc, q.blocks, cx));
}

orv_gui::AnyElement render_list_item(RenderContext& rc, const tree::ListItem& item, const tree::display::List& list,
                                     size_t i, const std::string& bullet, orv_gui::App& cx) {
  const theme::Palette& pal = theme_of(cx).colors.palette;
  orv_gui::Div marker = orv_gui::div().with_style([](StyleRefinement& s) {
    s.flex_grow = 0;
    s.flex_shrink = 0;
    // A minimum and not a fixed width: short markers line up at their right edge, and a long
    // number can still widen its own.
    s.min_width = rem(1.25f);
    s.flex_direction = FlexDirection::Row;
    s.justify_content = orv_gui::JustifyContent::End;
  });
  // A task box takes the place of the bullet or number, in an ordered list too.
  switch (item.task) {
    case tree::TaskState::Unchecked: marker = orv_gui::Div(std::move(marker).child(Icon(IconName::Square).color(pal.fg_subtle))); break;
    case tree::TaskState::Checked: marker = orv_gui::Div(std::move(marker).child(Icon(IconName::SquareCheck).color(pal.focus))); break;
    case tree::TaskState::NoBox: {
      // Counts on from the list's own start: with a start of 3, the item at index 2 shows "5.".
      std::string text = list.ordered ? fmt::format("{}.", uint64_t(list.start) + i) : bullet;
      marker = orv_gui::Div(std::move(marker).child(orv_gui::text(std::move(text)).with_text_style([&](orv_gui::TextStyleRefinement& r) {
        r.color = gui(pal.fg_muted);
      })));
      break;
    }
  }
  // A press on the box ticks the task in the source, and the press goes no further.
  if (item.box && rc.on_task) {
    // Without a box position or a handler the marker is drawn but does nothing. The position names
    // the element and is what on_task is told; both it and the handler are copied, as the press
    // comes after this call has returned.
    marker = orv_gui::Div(std::move(marker)
                              .id(orv_gui::ElementId("task", static_cast<int64_t>(*item.box)))
                              .with_style([](StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; })
                              .on_mouse_down([on_task = rc.on_task, box = uint64_t(*item.box)](
                                                 const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
                                // Other buttons go on to whatever lies around the marker.
                                if (e.button != orv_gui::MouseButton::Left) return;
                                ec.stop_propagation();
                                ec.prevent_default();
                                (*on_task)(box, *ec.app);
                              }));
  }
  const bool checked = item.task == tree::TaskState::Checked;
  orv_gui::Div content = column(0.25f).with_style([&](StyleRefinement& s) {
    s.flex_grow = 1;
    s.flex_shrink = 1;
    // Lets long content shrink and wrap beside the marker instead of widening the row.
    s.min_width = orv_gui::px(0);
    if (checked) s.text.color = gui(pal.fg_subtle);
  });
  return orv_gui::div()
      .with_style([](StyleRefinement& s) {
        s.flex_direction = FlexDirection::Row;
        s.column_gap = rem(0.5f);
      })
      .child(std::move(marker))
      .child(std::move(content).children(render_blocks(rc, item.blocks, cx)));
}

orv_gui::AnyElement render_list(RenderContext& rc, const tree::display::List& list, orv_gui::App& cx) {
  // Read before the depth goes up, so the outermost list gets the first sign, the next the second
  // and deeper ones the third.
  const std::string bullet = rc.list_depth == 0 ? "•" : rc.list_depth == 1 ? "◦" : "▪";
  // Raised while the items are built and lowered after them, so that a list which follows this one
  // starts from the same depth as it did.
  ++rc.list_depth;
  std::vector<orv_gui::AnyElement> items;
  for (size_t i = 0; i < list.items.size(); ++i) items.push_back(render_list_item(rc, list.items[i], list, i, bullet, cx));
  --rc.list_depth;
  return column(0.25f).children(std::move(items));
}

orv_gui::AnyElement render_code(RenderContext& rc, const tree::display::Code& code, orv_gui::App& cx) {
  // A shared copy, since the press area needs the text after this call has returned.
  auto text = std::make_shared<const std::string>(code.text);
  // Tested before on_code, so a caller's own code view is not asked about diagrams. The match is
  // exact, letter case included.
  if (code.language && *code.language == "mermaid") {
    diagram::Diagram d(make_child_id(rc, "diagram"), code.text);
    return press_area_diagram(std::move(d), rc.on_press, rc.in_table, text);
  }
  // The caller's element replaces the whole box: no label, colours or press area are added to it.
  if (rc.on_code) {
    orv_gui::ElementId id = make_child_id(rc, "code");
    return (*rc.on_code)(id, code.text, code.language, cx);
  }
  const theme::Theme& t = theme_of(cx);
  std::vector<HighlightRange> colours;
  // Code without a language is coloured as the builtin one; code in a language that code_language
  // does not know stays plain.
  if (!code.language) colours = code_highlights(code.text, forms::builtin_language(), t.colors.syntax);
  else if (const forms::LanguageDefinition* lang = code_language(*code.language))
    colours = code_highlights(code.text, *lang, t.colors.syntax);
  // The text and the press area must get the same placement, because it ties a press to the
  // character under it.
  auto placement = std::make_shared<TextPlacement>();
  orv_gui::Div box = code_box(column(0.25f), rc, t, t.colors.syntax.variable);
  if (code.language) box = orv_gui::Div(std::move(box).child(code_label(*code.language, rc, cx)));
  box = orv_gui::Div(std::move(box).child(StyledText(code.text, std::move(colours)).placement(placement)));
  return press_area_block_text(std::move(box), rc.on_press, rc.in_table, code.content_start, text, true, placement);
}

orv_gui::AnyElement render_table_cell(RenderContext& rc, const tree::Blocks& blocks, CellAt at, tree::Alignment align,
                                      bool head, orv_gui::App& cx) {
  const theme::Palette& pal = theme_of(cx).colors.palette;
  // A basis of 0 with equal grow gives the cells of a row the same width whatever they hold, so
  // columns line up from row to row. column_spacer counts on this.
  orv_gui::Div cell = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.flex_basis = orv_gui::px(0);
    s.min_width = orv_gui::px(0);
    s.padding = pad(0.375f, 0.75f, 0.375f, 0.75f);
    s.flex_direction = FlexDirection::Column;
    s.align_items = align == tree::Alignment::Right    ? orv_gui::AlignItems::End
                    : align == tree::Alignment::Center ? orv_gui::AlignItems::Center
                                                       : orv_gui::AlignItems::Start;
    if (head) {
      s.text.font_weight = 500;
      s.text.color = gui(pal.fg_muted);
    }
  });
  OpenCellSlot* slot = rc.open_cell;
  // The slot is matched by table, row and column, so the numbers given out in render_table must
  // agree with those of whoever filled it.
  if (slot && !slot->element.is_empty() && slot->at == at) {
    ORV_ASSERT(!slot->borrowed, "the open cell's slot is free while a cell takes its element");
    slot->borrowed = true;
    // The element can stand in one place, so it is moved out and the slot left empty. It must be
    // filled again before the next frame that is to show the editor.
    orv_gui::AnyElement open = std::move(slot->element);
    // A moved-from element need not count as empty, and is_empty is what render_table and later
    // cells test.
    slot->element = orv_gui::AnyElement();
    slot->borrowed = false;
    // Presses inside the editor stop here, or the cell's press area would take them as a request
    // to open the cell again.
    cell = orv_gui::Div(std::move(cell).child(
        stop_presses(orv_gui::div().with_style([](StyleRefinement& s) { s.width = orv_gui::percent(100); }).child(std::move(open)))));
  } else if (blocks.empty()) {
    // An empty cell is a line tall, as its text would be, so the table keeps its rows' height.
    cell = orv_gui::Div(std::move(cell).child(StyledText(std::string(), {})));
  } else {
    cell = orv_gui::Div(std::move(cell).child(column(0.25f)
                                                  .with_style([](StyleRefinement& s) { s.max_width = orv_gui::percent(100); })
                                                  .children(render_blocks(rc, blocks, cx))));
  }
  // Each cell can be found in the frame by its place in its table.
  cell = orv_gui::Div(std::move(cell).id(orv_gui::ElementId(fmt::format("cell-{}-{}-{}", at.table, at.row, at.column))));
  return press_area_cell(std::move(cell), rc.on_press, rc.in_table, at);
}

// Stands in for the columns [first, last) of a row: as wide as they would be together.
orv_gui::AnyElement column_spacer(size_t first, size_t last) {
  // Three columns give a grow of 3 and 2.25 rem of padding on each side, 4.5 in all, as much as
  // three cells with 0.75 on either side. The built columns beside it keep their widths and
  // places.
  const float n = static_cast<float>(last - first);
  return orv_gui::div().with_style([n](StyleRefinement& s) {
    s.flex_grow = n;
    s.flex_shrink = 1;
    s.flex_basis = orv_gui::px(0);
    s.min_width = orv_gui::px(0);
    s.padding = pad(0, 0.75f * n, 0, 0.75f * n);
  });
}

// Stands in for rows of a table out of view: as tall as they were last drawn or are guessed.
orv_gui::AnyElement row_spacer(float height) {
  return orv_gui::div().with_style([height](StyleRefinement& s) {
    // Must not shrink, or the column could squeeze it and the rows below would move.
    s.flex_shrink = 0;
    s.height = orv_gui::px(height);
  });
}

// The row heights of a windowed table as drawn, and the guess for rows never drawn.
float measured_guess(const TableRows& rows, float fallback) {
  // The mean of the heights known so far: 3 rows with a sum of 90 give 30. The test also guards
  // the division by zero before any row was measured.
  return rows.measured > 0 ? static_cast<float>(rows.measured_sum / static_cast<double>(rows.measured)) : fallback;
}

void note_row_height(TableRows& rows, size_t i, float height, orv_gui::ElementContext& ecx) {
  // The head is kept apart and stays out of the mean, which stands for body rows.
  float& h = i == kHeadRow ? rows.head : rows.heights[i];
  // Small differences are dropped because each accepted change asks for another frame, which
  // measures again; without the limit rounding could keep frames coming.
  if (std::abs(h - height) <= 0.5f) return;
  if (i != kHeadRow) {
    // A height of 0 means never measured. Such a row raises the count, while one measured before
    // swaps its old height out of the sum: from 20 to 30 takes a sum of 100 to 110 over the same
    // count.
    if (h > 0) rows.measured_sum -= h;
    else ++rows.measured;
    rows.measured_sum += height;
  }
  h = height;
  // The window and the spacers of this frame were worked out from the old height, so another frame
  // is needed to use the new one.
  ecx.window().request_animation_frame();
}

orv_gui::AnyElement render_table(RenderContext& rc, const tree::display::Table& table, orv_gui::App& cx) {
  // Taken before the cells are built, so a table gets a lower number than those nested in its
  // cells. The same number keys its measured rows and its cells.
  const uint64_t number = rc.table_count++;
  const theme::Theme& t = theme_of(cx);
  const theme::Palette& pal = t.colors.palette;
  // Everything inside the table knows it is in one, however the table was reached.
  const bool was_in_table = rc.in_table;
  // Both returns below must put the old value back, or blocks after the table would count as
  // inside it.
  rc.in_table = true;
  // A row may have more cells than there are alignments; the extra ones get None, which
  // render_table_cell draws at the start.
  auto align_of = [&](size_t c) { return c < table.alignments.size() ? table.alignments[c] : tree::Alignment::None; };
  // The cell being edited is built wherever it lies, so that it keeps the keys.
  std::optional<CellAt> open;
  if (rc.open_cell && !rc.open_cell->element.is_empty() && rc.open_cell->at.table == number) open = rc.open_cell->at;
  const size_t body = table.rows.size();
  size_t columns_shown = std::numeric_limits<size_t>::max();
  // Without a view the limit stays at its maximum and each column is built. The 1.5 rem equals the
  // side padding of one cell, 0.75 on either side.
  if (rc.view) columns_shown = columns_in_view(std::numeric_limits<size_t>::max(), rc.view->width, 1.5f * rc.view->rem);
  auto row = [&](const std::vector<tree::Blocks>& cells, uint64_t index, bool head) {
    orv_gui::Div r = orv_gui::div().with_style([&](StyleRefinement& s) {
      s.flex_direction = FlexDirection::Row;
      if (head) s.background = gui(pal.hover);
      else {
        s.border_widths.top = 1;
        s.border_color = gui(pal.border);
      }
    });
    std::optional<size_t> open_column;
    if (open) open_column = open->column;
    // The runs cover the row's cells in order, some to build and some to stand in for. The open
    // column is passed along so that it is built even past the limit.
    for (const IndexRun& run : index_runs(cells.size(), 0, columns_shown, open_column)) {
      if (!run.built) {
        r = orv_gui::Div(std::move(r).child(column_spacer(run.begin, run.end)));
        continue;
      }
      for (size_t c = run.begin; c < run.end; ++c)
        r = orv_gui::Div(std::move(r).child(render_table_cell(rc, cells[c], CellAt{number, index, c}, align_of(c), head, cx)));
    }
    return r;
  };
  orv_gui::Div box = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.flex_direction = FlexDirection::Column;
    s.corner_radii = box_corners(t);
    s.border_widths = theme::borders(1);
    s.border_color = gui(pal.border);
    s.overflow_x = orv_gui::Overflow::Hidden;
    s.overflow_y = orv_gui::Overflow::Hidden;
  });
  // Without stored row heights there is nothing to place a window by, so the whole table is built.
  // Body rows are numbered from 1 because the head is row 0.
  if (!rc.view || !rc.view->tables) {
    box = orv_gui::Div(std::move(box).child(row(table.head, 0, true)));
    for (size_t i = 0; i < body; ++i) box = orv_gui::Div(std::move(box).child(row(table.rows[i], i + 1, false)));
    rc.in_table = was_in_table;
    return box;
  }
  // Only the rows in view are built; each built row tells its height, the rest stand as spacers.
  const std::shared_ptr<ItemTables> tables = rc.view->tables;
  TableRows& rows = tables->tables[number];
  // Heights go by row index, so a change in the number of rows makes them useless and the
  // measuring starts over. The top is kept, as it is still the best guess of where the table lies.
  if (rows.heights.size() != body) rows = TableRows{std::vector<float>(body, 0.0f), rows.top};
  const float guess = measured_guess(rows, rc.view->row_guess);
  // Until the head has been measured, it is taken to be as tall as a guessed body row.
  const float head = rows.head > 0 ? rows.head : guess;
  // The view is moved into the table's own coordinates: a view from 500 to 900 and a table top of
  // 300 ask for 200 to 600.
  const RowSpan span = rows_in_view(rows.heights, guess, head, rc.view->top - rows.top, rc.view->bottom - rows.top);
  std::optional<size_t> open_row;
  // Row 0 is the head, which is built in any case, so just body rows count here, moved back to an
  // index from 0.
  if (open && open->row > 0) open_row = open->row - 1;
  auto measured = [tables, number](orv_gui::AnyElement e, size_t i) {
    return primitives::BoundsProbe(std::move(e), [tables, number, i](orv_gui::Bounds b, orv_gui::ElementContext& ecx) {
      // Looked up again by number instead of keeping a reference: by the time the probe runs the
      // entry may be gone or hold fewer rows, and a late measurement is then dropped.
      auto it = tables->tables.find(number);
      if (it == tables->tables.end() || (i != kHeadRow && i >= it->second.heights.size())) return;
      note_row_height(it->second, i, b.size.height, ecx);
    });
  };
  box = orv_gui::Div(std::move(box).child(measured(row(table.head, 0, true), kHeadRow)));
  // The open row joins the rows in view as a run of its own when it lies outside them, with
  // spacers around it.
  for (const IndexRun& run : index_runs(body, span.first, span.last, open_row)) {
    if (!run.built) {
      // Adds up the known heights of the run and the guess for rows not measured yet, so the
      // table's height settles as more rows are seen.
      box = orv_gui::Div(std::move(box).child(row_spacer(rows_height(rows.heights, guess, run.begin, run.end))));
      continue;
    }
    for (size_t i = run.begin; i < run.end; ++i) box = orv_gui::Div(std::move(box).child(measured(row(table.rows[i], i + 1, false), i)));
  }
  rc.in_table = was_in_table;
  // The table's place in its item, for the next frame's window.
  return primitives::BoundsProbe(std::move(box), [tables, number](orv_gui::Bounds b, orv_gui::ElementContext& ecx) {
    auto it = tables->tables.find(number);
    if (it == tables->tables.end()) return;
    // Kept relative to item_top, as the window above is. As with row heights, a move of more than
    // half a pixel asks for another frame, and a smaller one does not, so the frames come to rest.
    const float top = b.top() - tables->item_top;
    if (std::abs(it->second.top - top) <= 0.5f) return;
    it->second.top = top;
    ecx.window().request_animation_frame();
  });
}

orv_gui::AnyElement render_rule(orv_gui::App& cx) {
  const theme::Palette& pal = theme_of(cx).colors.palette;
  return orv_gui::div().with_style([&](StyleRefinement& s) {
    s.margin.top = rem(0.5f);
    s.margin.bottom = rem(0.5f);
    s.border_widths.top = 2;
    s.border_color = gui(pal.border_strong);
  });
}

orv_gui::AnyElement render_math(RenderContext& rc, const tree::display::Math& m, orv_gui::App& cx) {
  orv_gui::ElementId id = make_child_id(rc, "math");
  orv_gui::Div row = orv_gui::div().with_style([](StyleRefinement& s) {
    s.flex_direction = FlexDirection::Row;
    s.justify_content = orv_gui::JustifyContent::Center;
    s.padding.top = rem(0.5f);
    s.padding.bottom = rem(0.5f);
  });
  // Checked before the formula's element is built, so that text which cannot be set shows the
  // failure and its source in the same row.
  if (std::optional<orv_texmath::Failure> failure = orv_texmath::check(m.text, true))
    return std::move(row).child(typography::math::Latex::fallback(cx, *failure, m.text));
  return std::move(row).child(typography::math::Latex(std::move(id), m.text).display(true));
}

orv_gui::AnyElement render_image(RenderContext& rc, const tree::display::Image& image, orv_gui::App&) {
  orv_gui::ElementId id = make_child_id(rc, "image");
  std::shared_ptr<const std::filesystem::path> folder;
  // Left null when no folder is known; Picture then draws a relative address as a placeholder that
  // says so.
  if (rc.pictures && rc.pictures->folder) folder = std::make_shared<const std::filesystem::path>(*rc.pictures->folder);
  picture::Picture pic(make_child_id(rc, "picture"), image.alt, image.url, std::move(folder));
  orv_gui::AnyElement container;
  if (image.link) {
    // The link's handler and url are copied into the click, which comes after this call. The same
    // id serves the Div and its focus handle.
    auto content = std::make_shared<orv_gui::Div>(
        column(0).id(id).child(std::move(pic)).on_click([on_link = rc.on_link, url = *image.link](
                                                                 const orv_gui::ClickEvent&, orv_gui::EventContext& ecx) {
          open_link(on_link, url, ecx);
        }));
    container = focusable(id, std::move(content));
  } else {
    container = column(0).id(id).child(std::move(pic));
  }
  // The press area carries the picture's offset, the value by which pressed_picture finds the
  // block again.
  return press_area_image(std::move(container), rc.on_press, rc.in_table, image.offset, image.alt, image.link);
}

orv_gui::AnyElement render_footnote(RenderContext& rc, const tree::display::Footnote& f, orv_gui::App& cx) {
  const theme::Theme& t = theme_of(cx);
  return orv_gui::div()
      .with_style([&](StyleRefinement& s) {
        s.flex_direction = FlexDirection::Row;
        s.column_gap = rem(0.5f);
        s.text.font_size = rem(t.text_scale * 12.0f / 16.0f);
        s.text.color = gui(t.colors.palette.fg_muted);
      })
      .child(orv_gui::div()
                 .with_style([](StyleRefinement& s) {
                   s.flex_grow = 0;
                   s.flex_shrink = 0;
                 })
                 .child(orv_gui::text(fmt::format("[{}]", f.label))))
      .child(column(0).with_style([](StyleRefinement& s) {
                        // The text takes the width left beside the label, which neither grows nor
                        // shrinks.
                        s.flex_grow = 1;
                        s.flex_shrink = 1;
                        s.flex_basis = orv_gui::px(0);
                      }).children(render_blocks(rc, f.blocks, cx)));
}

orv_gui::AnyElement render_alert(RenderContext& rc, const tree::display::Alert& a, orv_gui::App& cx) {
  const theme::Theme& t = theme_of(cx);
  const theme::Palette& pal = t.colors.palette;
  struct Look {
    theme::Hsla color;
    IconName icon;
    const char* title;
  };
  const Look look = [&]() -> Look {
    switch (a.kind) {
      case tree::AlertKind::Note: return {pal.info, IconName::Info, "Note"};
      case tree::AlertKind::Tip: return {pal.success, IconName::Lightbulb, "Tip"};
      case tree::AlertKind::Important: return {t.colors.syntax.keyword, IconName::MessageSquareWarning, "Important"};
      case tree::AlertKind::Warning: return {pal.warning, IconName::TriangleAlert, "Warning"};
      case tree::AlertKind::Caution: return {pal.danger, IconName::OctagonAlert, "Caution"};
    }
    // Reached just for a value outside the enum, which is then shown as a note.
    return {pal.info, IconName::Info, "Note"};
  }();
  orv_gui::Div title = orv_gui::div()
                           .with_style([&](StyleRefinement& s) {
                             s.flex_direction = FlexDirection::Row;
                             s.align_items = orv_gui::AlignItems::Center;
                             s.column_gap = rem(0.5f);
                             s.text.font_weight = 500;
                             s.text.color = gui(look.color);
                           })
                           .child(Icon(look.icon).color(look.color))
                           .child(orv_gui::text(look.title));
  return column(0.25f)
      .with_style([&](StyleRefinement& s) {
        s.padding = pad(0.25f, 0, 0.25f, 1);
        s.border_widths.left = 2;
        s.border_color = gui(look.color);
      })
      .child(std::move(title))
      .child(column(0.5f).with_style([&](StyleRefinement& s) { s.text.color = gui(pal.fg); }).children(render_blocks(rc, a.blocks, cx)));
}

orv_gui::AnyElement render_toc_block(RenderContext& rc, const tree::display::Toc& toc, orv_gui::App& cx) {
  // Must come first: min_element of an empty list gives its end, which may not be read.
  if (toc.entries.empty()) return column(0.25f);
  const auto smallest = std::min_element(toc.entries.begin(), toc.entries.end(),
                                         [](const tree::TocEntry& a, const tree::TocEntry& b) { return a.level < b.level; });
  ORV_ASSERT(smallest != toc.entries.end(), "a heading is listed");
  const theme::Palette& pal = theme_of(cx).colors.palette;
  std::vector<orv_gui::AnyElement> entries;
  // Indents count from the highest heading listed, not from level 1: levels 2, 3 and 4 are drawn
  // with 0, 1 and 2 rem.
  for (const tree::TocEntry& e : toc.entries) entries.push_back(render_toc(rc, e, smallest->level, pal.link, pal.fg_muted, cx));
  return column(0.25f).children(std::move(entries));
}

orv_gui::AnyElement render_front_matter(RenderContext& rc, const tree::display::FrontMatter& fm, orv_gui::App& cx) {
  const theme::Theme& t = theme_of(cx);
  auto placement = std::make_shared<TextPlacement>();
  orv_gui::Div box = code_box(orv_gui::div(), rc, t, t.colors.palette.fg_muted).child(StyledText(fm.text, {}).placement(placement));
  // Uses the same press area as code, but passes false for being in a table whatever the context
  // says.
  return press_area_block_text(std::move(box), rc.on_press, false, fm.content_start,
                               std::make_shared<const std::string>(fm.text), false, placement);
}

}  // namespace

std::vector<HighlightRange> code_highlights(std::string_view text, const forms::LanguageDefinition& language,
                                            const theme::Syntax& syntax) {
  std::vector<HighlightRange> out;
  size_t start = 0;
  // The test is "<=" so that an empty last line still gets its turn. When no newline is left, end
  // is the size of the text and start moves one past it, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Each line is coloured on its own, with nothing carried over from the one before.
    for (const forms::CodeSpan& s : typography::code_line_runs(line, syntax, language)) {
      TextHighlight h;
      h.color = theme::to_gui(s.color);
      // Runs count from the start of their line and are moved to the whole text: in "a\nbc" the
      // second line starts at 2, so its run from 0 to 2 becomes 2 to 4.
      out.push_back({start + s.start, start + s.end, h});
    }
    start = end + 1;
  }
  return out;
}

orv_gui::AnyElement code_label(std::string_view language, const RenderContext& rc, const orv_gui::App& cx) {
  const theme::Theme& t = theme_of(cx);
  return orv_gui::text(std::string(language)).with_text_style([&](orv_gui::TextStyleRefinement& r) {
    // Eleven pixels at 16 to the rem, one less than the code below it, and it follows the same
    // zoom.
    r.font_size = rem(t.text_scale * 11.0f * rc.zoom / 16.0f);
    r.color = gui(t.colors.palette.fg_subtle);
  });
}

orv_gui::AnyElement render_toc(RenderContext& rc, const tree::TocEntry& entry, uint8_t min_level, theme::Hsla link,
                               theme::Hsla muted, orv_gui::App&) {
  orv_gui::ElementId id = make_child_id(rc, "toc");
  // Levels are compared before they are subtracted, so an entry above min_level gets no indent
  // instead of a negative one. One rem for each level, at most 5: level 4 under a minimum of 1
  // gives 3.
  const float indent = std::min(5.0f, static_cast<float>(entry.level > min_level ? entry.level - min_level : 0));
  // Without a handler the entry is plain muted text: no press, no click, no focus.
  const bool active = static_cast<bool>(rc.on_toc);
  orv_gui::Div d = orv_gui::div().id(id).with_style([&](StyleRefinement& s) {
    if (indent > 0) s.padding.left = rem(indent);
    s.text.color = gui(active ? link : muted);
  });
  d = orv_gui::Div(std::move(d).child(orv_gui::text(entry.title)));
  if (!active) return d;
  // Copied, because the handlers run after the entry passed in may be gone.
  const uint64_t target = entry.offset;
  d = orv_gui::Div(std::move(d)
                       .on_mouse_down([on_toc = rc.on_toc, target](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
                         if (e.button != orv_gui::MouseButton::Left) return;
                         // Keeps the press from also reaching what lies around the list, such as a
                         // handler that would open the block.
                         ecx.stop_propagation();
                         ecx.prevent_default();
                         if (ecx.window && ecx.app) (*on_toc)(target, *ecx.window, *ecx.app);
                       })
                       // The press already jumped for a mouse click; the keyboard raises only the click.
                       .on_click([on_toc = rc.on_toc, target](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
                         if (e.keyboard && ecx.window && ecx.app) (*on_toc)(target, *ecx.window, *ecx.app);
                       }));
  // Gives the entry a place in the keyboard's focus order, which the keyboard click above depends
  // on.
  return focusable(id, std::make_shared<orv_gui::Div>(std::move(d)));
}

orv_gui::AnyElement render_block(RenderContext& rc, const tree::DisplayBlock& block, orv_gui::App& cx) {
  return std::visit(
      [&](const auto& b) -> orv_gui::AnyElement {
        using B = std::decay_t<decltype(b)>;
        namespace d = tree::display;
        // Each type is matched at compile time and the last branch takes whatever is left. A new
        // block type without a branch of its own would go to render_front_matter, which fails to
        // compile unless the type fits.
        if constexpr (std::is_same_v<B, d::Paragraph>) return render_paragraph(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Heading>) return render_heading(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Quote>) return render_quote(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Code>) return render_code(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::List>) return render_list(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Table>) return render_table(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Rule>) return render_rule(cx);
        else if constexpr (std::is_same_v<B, d::Math>) return render_math(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Image>) return render_image(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Footnote>) return render_footnote(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Alert>) return render_alert(rc, b, cx);
        else if constexpr (std::is_same_v<B, d::Toc>) return render_toc_block(rc, b, cx);
        else return render_front_matter(rc, b, cx);
      },
      block.value);
}

std::vector<orv_gui::AnyElement> render_blocks(RenderContext& rc, const tree::Blocks& blocks, orv_gui::App& cx) {
  std::vector<orv_gui::AnyElement> out;
  out.reserve(blocks.size());
  // Must run in document order, since each call may move the counters that the next block's
  // numbers come from. The result has one element for each block.
  for (const tree::DisplayBlock& b : blocks) out.push_back(render_block(rc, b, cx));
  return out;
}

}  // namespace orv_tavu_component::documents::render
