// The code editor's render step: the code font measured, the per-frame caches rebuilt, typewriter
// centring, and the element tree (read-only banner, the row list with its sticky rows and
// measuring layer, the minimap, and the layer through which the input method reaches the editor).
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/read_only_banner.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::editor {
namespace {

// Passed as the first argument to the error log calls of measure_code_font.
constexpr std::string_view view_target = "orv_tavu_component::editor::view";

using orv_gui::px;

// An invisible leaf laid absolutely over its parent's top-left at full size, with callbacks for
// its laid-out bounds before paint and at paint.
class LayerCanvas final : public orv_gui::Element {
 public:
  using Fn = std::function<void(orv_gui::Bounds, orv_gui::ElementContext&)>;
  LayerCanvas(Fn prepaint, Fn paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}

  // Runs before the other two steps, since prepaint and paint look up their bounds through the
  // layout_ stored here. The absolute position keeps the layer from taking room among its
  // siblings, so one can be added to a row or a column without moving anything.
  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    orv_gui::Style s;
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<orv_gui::Length>{px(0), orv_gui::auto_length(), orv_gui::auto_length(), px(0)};
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    layout_ = cx.request_layout_node(s, {});
    return layout_;
  }
  void prepaint(orv_gui::ElementContext& cx) override {
    // Either callback may be empty and is tested before the call: the measuring layer passes no
    // paint step, the input layer no prepaint step.
    if (prepaint_) prepaint_(cx.bounds(layout_), cx);
  }
  void paint(orv_gui::ElementContext& cx) override {
    if (paint_) paint_(cx.bounds(layout_), cx);
  }

 private:
  Fn prepaint_, paint_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

theme::Hsla with_alpha(theme::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

}  // namespace

// The order of the steps matters. The font measurement sets row_height and char_advance, which the
// spacer count, the cache range and the minimap divide or multiply by. The rows are rebuilt next,
// because scrolling to the cursor, the sticky scopes and the minimap all work on row indexes. Only
// then is the element tree put together from the results.
orv_gui::AnyElement CodeEditor::render(orv_gui::Window& window, Cx& cx) {
  if (cursors_.empty()) orv::stop("an editor keeps a cursor");
  const float code_rems = measure_code_font(window, cx);
  const bool has_focus = window.input().is_focused(focus_handle_);
  // viewport_height comes from the measuring layer of an earlier frame, as this frame has not been
  // laid out yet. When the layer finds another size it notifies, and the next render counts the
  // spacers again.
  spacer_rows = typewriter && row_height > 0 ? spacer_row_count(viewport_height, row_height) : 0;
  rebuild_rows(cx);
  // A pending scroll request waits until the rows are rebuilt, since it targets a row index. It is
  // used up here whether or not a scroll is issued, so it cannot pull the list back in later
  // frames.
  if (cursor_scroll_) {
    if (!one_row_per_line()) scroll_handle_.scroll_to_item(static_cast<std::size_t>(cursor_row()), *cursor_scroll_);
    cursor_scroll_.reset();
  }
  cover_shown_lines(has_focus);
  keep_cursor_centred();
  const std::vector<std::uint64_t> sticky = sticky_scope_lines();
  rebuild_minimap_rows(cx);

  orv_gui::Div root = root_element(code_rems, cx);
  // The builder calls are made on std::move(root) with their result dropped, so the code counts on
  // them changing root in place; root goes on being used afterwards.
  if (read_only_) std::move(root).child(read_only_banner(cx));
  // With a zero basis, a zero minimum height and growth, this part takes the height the banner
  // leaves and may become smaller than its content, so the list scrolls instead of stretching the
  // column.
  orv_gui::Div main = orv_gui::div().id("editor-main").with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = px(0);
    s.min_height = px(0);
  });
  std::move(main).child(row_area(sticky, window, cx));
  if (show_minimap) std::move(main).child(minimap_column(cx));
  std::move(root).child(std::move(main));
  std::move(root).child(input_layer(cx));
  return register_action_handlers(std::move(root), cx);
}

// Sets font_size, char_advance and row_height in pixels and returns the size in rems for the
// root's text style. With a rem of 16 and both scales at 1 the factor is 0.75, the font 12 pixels
// and the row height round(19.2) = 19.
float CodeEditor::measure_code_font(orv_gui::Window& window, Cx& cx) {
  // Every size of the editor derives from the code font's advance and the row height.
  const theme::Theme& t = theme::Theme::global(cx);
  const float code_rems = 0.75f * t.text_scale * font_scale;
  font_size = window.rem_size() * code_rems;
  std::optional<float> advance;
  if (orv_gui::TextLayouts* layouts = forms::text::field_text_layouts(cx)) {
    // The advance of one letter stands for the width of a column throughout the editor. A measured
    // zero counts as a failure like an error does, because widths built from it would collapse.
    orv::Result<float> measured = layouts->char_advance(orv_gui::FontSpec{t.code_font, 400, false}, font_size, U'm');
    if (measured && *measured > 0) advance = *measured;
    else orv::log_error(view_target, "code editor: no advance for the code font: {}", measured ? "a zero advance" : measured.error().text());
  } else {
    orv::log_error(view_target, "code editor: no advance for the code font: {}", "no text system");
  }
  // Without a measurement the editor still gets a usable column width: 7.2 pixels for a 12 pixel
  // font.
  char_advance = advance.value_or(0.6f * font_size);
  // Rounding gives whole-pixel rows, so row tops, being multiples of this height, do not drift to
  // fractions down the list.
  row_height = std::round(1.6f * font_size);
  return code_rems;
}

void CodeEditor::cover_shown_lines(bool has_focus) {
  // The line caches cover the rows the list showed last, with a margin; the list widens them if it
  // lands elsewhere (a jump to the caret).
  const float rh_now = row_height > 0 ? row_height : 1.0f;
  // The scroll offset is negative when scrolled down, hence the sign change; the clamp treats a
  // positive offset as the top.
  const float top = std::max(0.0f, -scroll_handle_.offset());
  // The floor of 64 rows gives the caches something to cover even while both viewport heights are
  // still zero.
  const float tall = std::max({viewport_height, scroll_handle_.viewport_height(), 64.0f * rh_now});
  const auto first_row = static_cast<std::uint64_t>(std::floor(top / rh_now));
  const auto end_row = first_row + static_cast<std::uint64_t>(std::ceil(tall / rh_now)) + 1;
  constexpr std::uint64_t margin = 64;
  const std::uint64_t first = line_near_row(first_row), end = line_near_row(end_row) + 1;
  rebuild_line_caches(has_focus, first > margin ? first - margin : 0, end + margin);
}

void CodeEditor::keep_cursor_centred() {
  // Centring asks for a scroll only when the cursor's row or the geometry changed.
  if (!typewriter) return;
  const std::uint64_t r = cursor_row();
  // The comparison is with the values of the last request, all four stored together below. Without
  // it every render would centre again and undo a scroll made by hand. Exact float comparison is
  // enough, since the stored values are plain copies.
  if (last_centring_valid && last_centring_row == r && last_centring_viewport == viewport_height &&
      last_centring_row_height == row_height)
    return;
  scroll_handle_.scroll_to_item(static_cast<std::size_t>(r), orv_gui::ScrollStrategy::Center);
  last_centring_valid = true;
  last_centring_row = r;
  last_centring_viewport = viewport_height;
  last_centring_row_height = row_height;
}

std::vector<std::uint64_t> CodeEditor::sticky_scope_lines() const {
  // The scopes around the first visible line.
  if (!sticky_scroll || rows.empty() || row_height <= 0) return {};
  const float scrolled = std::max(0.0f, -scroll_handle_.offset());
  // The division finds the row at the top edge, also when it is partly scrolled out: 95 pixels at
  // a row height of 20 give row 4. The clamp to the last row needs the check for empty rows above,
  // as size() - 1 would wrap.
  std::size_t first = std::min(static_cast<std::size_t>(std::floor(scrolled / row_height)), rows.size() - 1);
  // Only a Line row holds a line number in its field a; for lenses, removed lines, ghost and chat
  // rows it is an index of another kind. The search therefore moves down to the next Line row, and
  // without one there are no sticky rows.
  for (; first < rows.size() && rows[first].kind != RowKind::Line; ++first) {
  }
  if (first >= rows.size()) return {};
  return sticky_lines(regions, rows[first].a, 3);
}

// Keeps exactly one entry per display row, in the same order, because paint_minimap places an
// entry by its index alone.
void CodeEditor::rebuild_minimap_rows(Cx& cx) {
  minimap_rows.clear();
  if (!show_minimap) return;
  minimap_rows.reserve(rows.size());
  // The rows of a wrapped line follow one another and share the spans of their line.
  std::optional<std::uint64_t> spans_of;
  std::vector<MinimapSpan> line_spans;
  for (const DisplayRow& r : rows) {
    if (r.kind != RowKind::Line) {
      // A row that is not buffer text still gets an empty entry, otherwise everything below it
      // would be painted too high.
      minimap_rows.emplace_back();
      continue;
    }
    const std::string_view text = buffer_.line_text(r.a);
    const std::string_view shown = text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0));
    // No breaks means the line fills a single row, so its spans go in whole and the shared ones
    // are left as they are.
    if (wraps_.breaks(r.a).empty()) {
      minimap_rows.push_back(minimap_spans(shown, syntax_runs(shown, cx)));
      continue;
    }
    // The spans are computed at the first row of a wrapped line and reused for the rest, so a line
    // of ten rows is highlighted once. The empty optional differs from every line number, which
    // makes the first wrapped row compute them.
    if (spans_of != r.a) {
      line_spans = minimap_spans(shown, syntax_runs(shown, cx));
      spans_of = r.a;
    }
    // A row of a wrapped line shows its stretch of the line from the row's start, as the text does.
    const auto [first, end] = row_columns(r.a, r.b);
    minimap_rows.push_back(minimap_row_spans(line_spans, first, end));
  }
}

orv_gui::Div CodeEditor::root_element(float code_rems, Cx& cx) {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  // The handlers hold the editor weakly, so the element tree does not keep it alive; a failed
  // update is simply dropped.
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  orv_gui::Div root = orv_gui::div()
                          .id(orv_gui::ElementId("code-editor", static_cast<std::int64_t>(cx.entity_id())))
                          .key_context("OrvEditor")
                          .track_focus(focus_handle_)
                          .with_style([&](orv_gui::StyleRefinement& s) {
                            s.width = orv_gui::full();
                            s.height = orv_gui::full();
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.overflow_x = orv_gui::Overflow::Hidden;
                            s.overflow_y = orv_gui::Overflow::Hidden;
                            s.background = theme::to_gui(p.surface);
                            s.text.font_family = t.code_font;
                            // The same factor that gave font_size, so the rendered text agrees
                            // with the measured advance and row height.
                            s.text.font_size = orv_gui::rem(code_rems);
                            s.text.color = theme::to_gui(p.fg);
                          });
  // A release anywhere ends a drag selection, also one that left the editor.
  for (orv_gui::MouseWhere where : {orv_gui::MouseWhere::Over, orv_gui::MouseWhere::Outside}) {
    std::move(root).on_mouse_up(
        [self](const orv_gui::MouseUpEvent& e, orv_gui::EventContext& ec) {
          if (e.button != orv_gui::MouseButton::Left) return;
          (void)self.update(*ec.app, [](CodeEditor& ed, Cx& c) { ed.end_press(c); });
        },
        where);
  }
  return root;
}

// Render adds the banner only while read_only_ is set; its button asks the editor to clear that
// state.
orv_gui::AnyElement CodeEditor::read_only_banner(Cx& cx) {
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  return orv_gui::into_element(
      ReadOnlyBanner(orv_gui::ElementId("read-only", static_cast<std::int64_t>(cx.entity_id())),
                     std::make_shared<const std::string>("This file is read-only."))
          .action(std::make_shared<const std::string>("Make editable"),
                  [self](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& a) {
                    (void)self.update(a, [](CodeEditor& ed, Cx& c) { ed.set_read_only(false, c); });
                  }));
}

orv_gui::Div CodeEditor::row_area(const std::vector<std::uint64_t>& sticky, orv_gui::Window& window, Cx& cx) {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  // The row callback receives nothing but an index range, so it has to carry its own way back to
  // the editor and the window. The window is held as a plain pointer and must outlive the list.
  const orv_gui::AsyncApp app = cx.to_async();
  orv_gui::Window* win = &window;
  orv_gui::AnyElement list =
      orv_gui::uniform_list("editor-rows", rows.size(), row_height,
                            [self, app, win](std::size_t first, std::size_t last) {
                              std::vector<orv_gui::AnyElement> out;
                              (void)app.update_entity(self, [&](CodeEditor& ed, Cx& c) {
                                // The list was given the row count of this render, while the
                                // callback reads rows as they are when it runs; hence the bound on
                                // both the cached range and the loop. The caches must cover the
                                // range before render_row uses it. If the editor is gone the
                                // result stays empty.
                                ed.cover_rows(first, std::min(last, ed.rows.size()));
                                for (std::size_t i = first; i < last && i < ed.rows.size(); ++i) out.push_back(ed.render_row(i, *win, c));
                              });
                              return out;
                            })
          .track_scroll(scroll_handle_)
          .with_style([](orv_gui::StyleRefinement& s) {
            s.width = orv_gui::full();
            s.height = orv_gui::full();
          });

  orv_gui::Div area = orv_gui::div().id("row-area").with_style([](orv_gui::StyleRefinement& s) {
    // The sticky overlay and the measuring layer are absolute children placed against this box.
    s.position = orv_gui::Position::Relative;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = px(0);
    s.height = orv_gui::full();
    s.min_height = px(0);
    s.min_width = px(0);
  });
  std::move(area).child(std::move(list));
  if (!sticky.empty()) {
    orv_gui::Div overlay = orv_gui::div().id("sticky-rows").with_style([&](orv_gui::StyleRefinement& s) {
      s.position = orv_gui::Position::Absolute;
      // Top, right and left are pinned and the bottom is left open, so the overlay is as wide as
      // the row area and only as tall as its rows. Its background hides the list rows that pass
      // beneath.
      s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{px(0), px(0), std::nullopt, px(0)};
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.background = theme::to_gui(p.surface);
      s.border_widths.bottom = 1.0f;
      s.border_color = theme::to_gui(p.border);
    });
    for (std::uint64_t line : sticky) std::move(overlay).child(build_sticky_row(line, cx));
    std::move(area).child(std::move(overlay));
  }
  // The measuring layer: the row area's place, for spacers, centring and the input method.
  std::move(area).child(LayerCanvas(
      [self](orv_gui::Bounds b, orv_gui::ElementContext& ec) {
        (void)self.update(ec.app(), [&](CodeEditor& ed, Cx& c) {
          ed.viewport_top = b.origin.y;
          // Only a change of size asks for another render, which then recounts spacers and wraps.
          // Notifying on each prepaint would make every frame cause the next one.
          if (ed.viewport_height != b.size.height || ed.viewport_width != b.size.width) {
            ed.viewport_height = b.size.height;
            // The lines wrap at the row area's width.
            ed.viewport_width = b.size.width;
            c.notify();
          }
        });
      },
      {}));
  return area;
}

orv_gui::Div CodeEditor::minimap_column(Cx& cx) {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  // Takes the event's y unchanged; scroll_from_minimap relates it to minimap_bounds, which the
  // canvas below stores at prepaint.
  auto scroll_to = [self](float y, orv_gui::EventContext& ec) {
    (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.scroll_from_minimap(y, c); });
  };
  const float a = char_advance;
  return orv_gui::div()
      .id("minimap")
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.position = orv_gui::Position::Relative;
        s.flex_grow = 0.0f;
        s.flex_shrink = 0.0f;
        // paint_minimap draws a column at 0.12 advances and starts two columns in, so twelve
        // advances have room for about 98 columns of code.
        s.width = px(12.0f * a);
        s.height = orv_gui::full();
        s.border_widths.left = 1.0f;
        s.border_color = theme::to_gui(p.border);
        s.cursor = orv_gui::CursorStyle::PointingHand;
      })
      .on_mouse_down([scroll_to](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
        if (e.button == orv_gui::MouseButton::Left) scroll_to(e.position.y, ec);
      })
      .on_mouse_move([scroll_to](const orv_gui::MouseMoveEvent& e, orv_gui::EventContext& ec) {
        // Moving with the left button held keeps scrolling, so a press can turn into a drag along
        // the minimap.
        if (e.pressed == orv_gui::MouseButton::Left) scroll_to(e.position.y, ec);
      })
      .child(LayerCanvas(
          [self](orv_gui::Bounds b, orv_gui::ElementContext& ec) {
            (void)self.update(ec.app(), [&](CodeEditor& ed, Cx&) { ed.minimap_bounds = b; });
          },
          [self](orv_gui::Bounds b, orv_gui::ElementContext& ec) {
            if (ec.painting_hidden) return;
            (void)self.update(ec.app(), [&](CodeEditor& ed, Cx& c) { ed.paint_minimap(b, ec.frame().scene, c); });
          }));
}

orv_gui::AnyElement CodeEditor::input_layer(Cx& cx) {
  // While the editor holds the focus it is the window's text input handler.
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  return orv_gui::AnyElement(LayerCanvas({}, [self](orv_gui::Bounds, orv_gui::ElementContext& ec) {
    auto handler = self.update(ec.app(), [&](CodeEditor& ed, Cx& c) -> std::shared_ptr<orv_gui::InputHandler> {
      // The focus is tested at paint and not at render, so the handler follows the focus as it
      // stands when the frame is painted.
      if (!ec.window().input().is_focused(ed.focus_handle_)) return nullptr;
      return ed.input_handler(c);
    });
    // Two cases are ruled out: the update failed because the editor is gone, or it returned null
    // because the editor has no focus.
    if (handler && *handler) ec.window().input().set_input_handler(std::move(*handler));
  }));
}

orv_gui::AnyElement CodeEditor::build_sticky_row(std::uint64_t line, Cx& cx) {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  const float a = char_advance;
  // With four number columns and an advance of 8 the inset is 11 advances, 88 pixels. The spacer
  // below is then 80 wide and text_row supplies the last 8.
  const float inset = line_numbers == 2 ? 6.0f * a : static_cast<float>(number_columns(buffer_.line_count()) + 7) * a;
  const std::string_view text = buffer_.line_text(line);
  const std::string shown(text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0)));
  std::vector<ColorRun> runs = syntax_runs(shown, cx);
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  const float rh = row_height;
  orv_gui::Div row = orv_gui::div()
                         .id(orv_gui::ElementId("sticky", static_cast<std::int64_t>(line)))
                         .with_style([rh](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Row;
                           s.height = px(rh);
                           s.align_items = orv_gui::AlignItems::Center;
                           s.cursor = orv_gui::CursorStyle::PointingHand;
                         })
                         .on_mouse_down([self, line](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
                           if (e.button != orv_gui::MouseButton::Left) return;
                           // The press is used up here, so handlers further out do not also treat
                           // it as a press on the text.
                           ec.stop_propagation();
                           (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.go_to_line(line, c); });
                         });
  row = theme::apply_hover_background(std::move(row), p.hover);
  // The gutter's width and the text's one-advance inset, minus the inset the text row adds itself.
  return std::move(row)
      .child(orv_gui::div().with_style([inset, a](orv_gui::StyleRefinement& s) {
        s.width = px(inset - a);
        s.flex_grow = 0.0f;
        s.flex_shrink = 0.0f;
      }))
      .child(text_row(shown, std::move(runs), cx));
}

// Draws the band of the visible rows first and the code over it. Positions are converted from list
// pixels to rows by dividing by row_height, then to minimap pixels by multiplying with m.
void CodeEditor::paint_minimap(orv_gui::Bounds b, orv_gui::Scene& scene, orv_gui::App& cx) const {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  const float m = minimap_row_height(b.size.height, rows.size(), row_height);
  const float c = 0.12f * char_advance;
  // Written as negated comparisons so that a NaN is turned away along with zero and negative
  // heights.
  if (!(m > 0) || !(row_height > 0)) return;
  auto fill = [&](float x, float y, float w, float h, const theme::Hsla& color) {
    scene.insert(orv_gui::Quad{{{x, y}, {w, h}}, theme::to_gui(color), {}, orv_gui::Hsla::transparent(), {}});
  };
  // At an offset of -400, a row height of 20 and m = 2 the band starts 40 pixels down; a viewport
  // of 600 makes it 60 tall.
  fill(b.origin.x, b.origin.y + (-scroll_handle_.offset() / row_height) * m, b.size.width,
       (scroll_handle_.viewport_height() / row_height) * m, p.hover);
  for (std::size_t r = 0; r < minimap_rows.size(); ++r) {
    for (const MinimapSpan& s : minimap_rows[r]) {
      // With an advance of 10 a column is 1.2 pixels, so a span at column 10 of width 5 starts
      // 14.4 pixels in and is 6 wide. Filling 0.7 of the row height leaves a gap between rows.
      fill(b.origin.x + static_cast<float>(s.column + 2) * c, b.origin.y + static_cast<float>(r) * m, static_cast<float>(s.width) * c,
           0.7f * m, with_alpha(s.color, 0.7f));
    }
  }
}

void CodeEditor::scroll_from_minimap(float y, Cx& cx) {
  // Relies on the bounds of the last prepaint. The notify brings a new render, in which the line
  // caches, the sticky rows and the minimap band follow the new offset.
  scroll_handle_.set_offset(minimap_scroll_offset(y, minimap_bounds.origin.y, minimap_bounds.size.height, rows.size(), row_height,
                                                  scroll_handle_.viewport_height()));
  cx.notify();
}

}  // namespace orv_tavu_component::editor
