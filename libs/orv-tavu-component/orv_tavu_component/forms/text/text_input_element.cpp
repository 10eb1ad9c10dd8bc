/*
 * Turns a field's text into measured rows, a scroll position and draw primitives, then answers hit
 * tests and caret queries from the same rows. An app global holds the text system, its layout
 * cache and the kept rows of each field, so it must exist before rows are asked for;
 * `field_text_layouts` makes it. Layout picks the drawn text and its stretches, prepaint shapes
 * them, scrolls to the caret and stores the result in the field, and paint draws only what is in
 * view. The mouse methods read that stored layout, so between two layouts they answer for the last
 * one. Offsets into the text and into the drawn text differ, and `to_drawn` and `from_drawn`
 * convert between them.
 */
#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv_tavu_component/forms/text/input_rows.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/text/text_measure.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

namespace orv_tavu_component::forms::text {

namespace {

constexpr std::string_view element_log_target = "orv_tavu_component::forms::text::element";

using Stretch = InputStretch;

// A field's rows from its last layouts, while it is laid out in every frame, and the highlighter's
// stretches for the text they were made for: a long text is laid out many times a key.
struct FieldRows {
  InputRows rows;
  // The value of `FieldText::frames` when the field was last laid out; `note_field_frame` drops
  // the entry once this falls too far behind.
  uint64_t used = 0;
  // Null until `update_stretches` has run once, which is how it knows a fresh entry must be filled
  // even if its other keys happen to match.
  std::shared_ptr<const std::vector<Stretch>> stretches;
  std::uint64_t text_version = 0, highlighter = 0;
  bool masked = false;
  // Empty when the stretches were made with no theme set, so a theme that appears later counts as
  // a change.
  std::optional<theme::ThemeColors> colors;
  std::uint64_t name = 0;  // of the drawn text with these stretches, for the rows
  std::shared_ptr<const std::string> drawn;  // the text as drawn, when not empty
};
using FieldRowsMap = std::unordered_map<orv_gui::EntityId, std::shared_ptr<FieldRows>>;

// App-wide state shared by the fields. `install_field_text_system` replaces it whole, so rows
// shaped with the former system go with it.
struct FieldText {
  std::shared_ptr<orv_gui::TextSystem> system;
  // Built from `system` and declared after it, so this member is destroyed first.
  std::shared_ptr<orv_gui::TextLayouts> layouts;
  // Behind a pointer so that `field_rows` can add entries through the const reference that
  // `cx.global` returns.
  std::shared_ptr<FieldRowsMap> rows = std::make_shared<FieldRowsMap>();
  uint64_t frames = 0;  // frames ended, of any window
  // Set when the platform gave no text system; later calls then return null at once instead of
  // trying and logging again.
  bool failed = false;
  // The window frame that last laid out a field: when another one starts, the lines no field
  // shaped since the one before are dropped, so every edit does not leave its text cached.
  orv_gui::WindowId window = 0;
  uint64_t frame = 0;
};

// Called as a field is laid out: a new frame ends the caches' previous one.
void note_field_frame(orv_gui::App& cx, orv_gui::WindowId window, uint64_t frame) {
  if (!cx.has_global<FieldText>()) return;
  const FieldText& t = cx.global<FieldText>();
  // The first field laid out in a frame passes this test and records the frame; the others of that
  // window and frame leave here, so the caches are not ended halfway through a frame.
  if (t.window == window && t.frame == frame) return;
  cx.update_global<FieldText>([&](FieldText& g, orv_gui::App&) {
    if (g.layouts) g.layouts->end_frame();
    // Rows of fields no window laid out for a few frames go (several windows take turns).
    ++g.frames;
    // With `frames` at 10, an entry last used at 6 stays, since 6 + 4 is not below 10, and one
    // last used at 5 goes.
    std::erase_if(*g.rows, [&](const auto& e) { return e.second->used + 4 < g.frames; });
    g.window = window;
    g.frame = frame;
  });
}

// The kept rows of a field, marked as used in this frame.
std::shared_ptr<FieldRows> field_rows(orv_gui::App& cx, orv_gui::EntityId field) {
  const FieldText& t = cx.global<FieldText>();
  std::shared_ptr<FieldRows>& r = (*t.rows)[field];
  if (!r) r = std::make_shared<FieldRows>();
  r->used = t.frames;
  return r;
}

// The stretches of the field's highlighter over its text, and the text as drawn, made again only
// when the text, the masking, the highlighter or the theme's colours changed since the last layout.
void update_stretches(FieldRows& k, const TextInput& f, orv_gui::App& app) {
  // One counter for all fields, so two fields, or two states of one field, do not share a name.
  static std::uint64_t names = 0;
  const theme::Theme* t = app.try_global<theme::Theme>();
  // With no theme, the kept stretches match only if they too were made without one.
  const bool same_colors = t ? k.colors && *k.colors == t->colors : !k.colors;
  const std::uint64_t highlighter = f.highlighter ? f.highlighter.id() : 0;
  // The usual way out: layout and prepaint both come here in each frame, and the second call finds
  // everything unchanged.
  if (k.stretches && k.text_version == f.text_version() && k.masked == f.masked && k.highlighter == highlighter && same_colors) return;
  // The highlighter's spans over the text itself; placeholders and masked fields show none.
  std::vector<Stretch> made;
  if (!f.text().empty() && !f.masked && f.highlighter) made = primitives::highlight_stretches(f.text(), f.highlighter(f.text(), app));
  // A new vector instead of an edit in place, because elements and measurers may still hold the
  // former one.
  k.stretches = std::make_shared<const std::vector<Stretch>>(std::move(made));
  k.drawn = std::make_shared<const std::string>(f.display_text());
  k.text_version = f.text_version();
  k.highlighter = highlighter;
  k.masked = f.masked;
  if (t) k.colors = t->colors;
  else k.colors.reset();
  // Taken even when only the colours changed, because the name stands for the text together with
  // its stretches.
  k.name = ++names;
}

struct FieldClipboard {
  std::shared_ptr<orv_gui::ClipboardBackend> backend;
};

orv_gui::Hsla ui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// Outlives each call, so `stretches()` and the measurer can hand out a reference when a field has
// none.
const std::vector<Stretch> no_stretches;

// A multi-line field's height: its wrapped rows, as the paint wraps them, clamped between the two
// row counts.
class RowsMeasurer final : public orv_gui::Measurer {
 public:
  // Shares ownership of the text, stretches and rows, since `measure` is called after
  // `request_layout` has handed this object over. The layouts pointer is borrowed from the
  // `FieldText` global.
  RowsMeasurer(orv_gui::TextLayouts* layouts, std::shared_ptr<FieldRows> kept, std::shared_ptr<const std::string> text,
               std::shared_ptr<const std::vector<Stretch>> stretches, std::optional<std::uint64_t> name, orv_gui::TextStyle style,
               std::uint64_t min_rows, std::uint64_t max_rows)
      : layouts_(layouts), kept_(std::move(kept)), text_(std::move(text)), stretches_(std::move(stretches)), name_(name),
        style_(std::move(style)), min_(min_rows), max_(max_rows) {}

  orv_gui::Size measure(std::optional<float> known_width, std::optional<float>, orv_gui::AvailableSpace width,
                        orv_gui::AvailableSpace) override {
    // A width already settled wins over the available one. If neither is definite, `w` stays
    // empty, the rows are shaped with no wrap width and the reported width is 0.
    std::optional<float> w = known_width;
    if (!w && width.is_definite()) w = width.value;
    float lh = style_.line_height_px();
    std::uint64_t lines = 1;
    // Both are null when there is no text system; the height then comes from a single line,
    // clamped below.
    if (layouts_ && kept_) {
      // Uses the field's own kept rows, the same ones prepaint asks, so measured and painted
      // wrapping come from one place.
      auto rows = kept_->rows.rows(*layouts_, *text_, stretches_ ? *stretches_ : no_stretches, style_, w, name_);
      if (rows) {
        lines = std::max<std::uint64_t>(1, kept_->rows.line_count());
      } else {
        orv::log_error(element_log_target, "text input: shaping failed: {}", rows.error().text());
      }
    }
    // Needs `min_` to be no greater than `max_`. With limits 2 and 6 and a line height of 20, one
    // line gives 40, four give 80 and nine give 120, with the rest reached by scrolling.
    lines = std::clamp(lines, min_, max_);
    return {w.value_or(0), static_cast<float>(lines) * lh};
  }

 private:
  orv_gui::TextLayouts* layouts_;
  std::shared_ptr<FieldRows> kept_;
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<const std::vector<Stretch>> stretches_;
  std::optional<std::uint64_t> name_;
  orv_gui::TextStyle style_;
  std::uint64_t min_, max_;
};

// The three passes run in order and hand on their results in members: `request_layout` sets the
// style and layout node, `prepaint` the rows, scroll, selection and caret, and `paint` only reads
// them, apart from giving the window its input handler.
class TextInputElement final : public orv_gui::Element {
 public:
  explicit TextInputElement(orv_gui::Entity<TextInput> field) : field_(std::move(field)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    style_ = cx.text_style();
    // Comes first because it creates the global that the next calls read; the result may be null.
    orv_gui::TextLayouts* layouts = field_text_layouts(cx.app());
    note_field_frame(cx.app(), cx.window().id(), cx.frame().number);
    const TextInput& f = field_.read(cx.app());
    std::shared_ptr<FieldRows> kept = take_stretches(cx.app(), f);
    float lh = style_.line_height_px();
    orv_gui::Style s;
    s.width = orv_gui::full();
    // A single-line field is one line high whatever it holds, so nothing needs shaping to size it.
    if (!f.multi_line) {
      s.height = orv_gui::px(lh);
      layout_ = cx.request_layout_node(s, {});
    } else {
      // Without layouts the measurer gets no rows either, and falls back to its row limits.
      if (!layouts) kept.reset();
      layout_ = cx.request_measured_layout(s, std::make_shared<RowsMeasurer>(layouts, std::move(kept), drawn_,
                                                                             kept_stretches_, name_, style_, f.multi_line->first,
                                                                             f.multi_line->second));
    }
    return layout_;
  }

  void prepaint(orv_gui::ElementContext& cx) override {
    bounds_ = cx.bounds(layout_);
    // Cleared before the early returns below, so a pass that fails leaves nothing from an earlier
    // one to paint.
    rows_.reset();
    caret_.reset();
    selection_.clear();
    orv_gui::TextLayouts* layouts = field_text_layouts(cx.app());
    if (!layouts) return;
    const theme::Theme* t = cx.app().try_global<theme::Theme>();
    // Without a theme the colours given at the member declarations stay in use.
    if (t) {
      selection_color_ = ui(t->colors.palette.selection);
      caret_color_ = ui(t->colors.palette.focus);
      placeholder_color_ = ui(t->colors.palette.fg_subtle);
    }
    const TextInput& f = field_.read(cx.app());
    const float lh = style_.line_height_px();
    // In proportion to the root font size: 1.5 at a rem of 16.
    const float caret_w = 0.09375f * cx.rem();
    placeholder_ = f.text().empty();
    // Repeated here so that the drawn text, its name and its stretches match the field as it is
    // now; it costs little when nothing changed since layout.
    take_stretches(cx.app(), f);
    multi_ = f.multi_line.has_value();
    focused_ = cx.window().input().is_focused(f.focus_handle());

    marked_.reset();
    // Kept in drawn bytes, as paint compares it with row offsets. A placeholder is not the field's
    // text, so it has no marked part.
    if (!placeholder_ && f.marked_range()) marked_ = ByteRange{f.to_drawn(f.marked_range()->first), f.to_drawn(f.marked_range()->second)};

    std::optional<float> wrap_at;
    // Left empty for a single-line field, which is not wrapped but scrolled sideways.
    if (multi_) wrap_at = bounds_.size.width;
    auto made = field_rows(cx.app(), field_.entity_id())->rows.rows(*layouts, *drawn_, stretches(), style_, wrap_at, name_);
    if (!made) {
      // The field keeps the layout stored by an earlier pass, since `store_layout` is not reached,
      // and `rows_` stays null.
      orv::log_error(element_log_target, "text input: shaping failed: {}", made.error().text());
      return;
    }
    std::shared_ptr<const std::vector<InputRow>> rows = *made;

    // Where the caret stands, in the text area before scrolling.
    std::optional<orv_gui::Point> caret_at;
    // Over a placeholder the caret stands at its start, because the field's offsets do not apply
    // to that text.
    std::uint64_t head = placeholder_ ? 0 : f.to_drawn(f.head());
    if (const InputRow* r = row_at(*rows, head)) {
      // Positions within a row count from the row's first byte, so the row's start is taken off.
      orv_gui::Point p = r->line->position_of(static_cast<uint32_t>(head - r->start));
      caret_at = orv_gui::Point{p.x, r->top + p.y};
    }
    orv_gui::Point scroll = f.scroll_offset();
    if (caret_at) {
      // A single-line field without focus shows its beginning, wherever its caret was left.
      if (!multi_ && !focused_) {
        scroll = {0, 0};
      } else if (!multi_) {
        float text_w = rows->empty() ? 0 : rows->back().line->width();
        // Moves only as far as needed to show the whole caret. In a field 100 wide with a caret
        // 1.5 wide at x 130, scroll goes from 0 to 31.5; a caret already in view changes nothing.
        if (caret_at->x < scroll.x) scroll.x = caret_at->x;
        else if (caret_at->x + caret_w > scroll.x + bounds_.size.width) scroll.x = caret_at->x + caret_w - bounds_.size.width;
        // Pulls the text back after it has shrunk or the field has widened, so no empty space is
        // left past its end while some of its start is hidden. The caret's width is counted in, so
        // it fits after the last character.
        scroll.x = std::clamp(scroll.x, 0.0f, std::max(0.0f, text_w + caret_w - bounds_.size.width));
        scroll.y = 0;
      } else {
        const float total = rows->empty() ? 0 : rows->back().top + rows->back().height();
        // The same by height: with 60 in view, a line height of 20 and the caret at y 80, scroll
        // goes from 0 to 40.
        if (caret_at->y < scroll.y) scroll.y = caret_at->y;
        else if (caret_at->y + lh > scroll.y + bounds_.size.height) scroll.y = caret_at->y + lh - bounds_.size.height;
        scroll.y = std::clamp(scroll.y, 0.0f, std::max(0.0f, total - bounds_.size.height));
        scroll.x = 0;
      }
    }
    scroll_ = scroll;
    rows_ = rows;
    line_height_ = lh;
    InputLayout stored{rows, bounds_, lh, placeholder_, f.text_version()};
    // Bounds and scroll are handed over together because `index_for_position` and `caret_bounds`
    // combine the two; a layout stored without its scroll would put clicks on the wrong character.
    field_.update(cx.app(), [&](TextInput& field, orv_gui::Context<TextInput>&) { field.store_layout(stored, scroll); });

    // From the text area's coordinates to the window's.
    orv_gui::Point shift{bounds_.origin.x - scroll.x, bounds_.origin.y - scroll.y};
    ByteRange sel = f.selected_range();
    if (sel.first < sel.second && !placeholder_) {
      // The rectangles need drawn offsets, and come back relative to the unscrolled text area.
      for (orv_gui::Bounds b : TextInput::selection_rects(*rows, f.to_drawn(sel.first), f.to_drawn(sel.second), lh,
                                                          bounds_.size.width)) {
        b.origin.x += shift.x;
        b.origin.y += shift.y;
        selection_.push_back(b);
      }
    }
    // A non-empty selection is shown instead of the caret, not along with it.
    if (focused_ && f.caret_visible() && sel.first == sel.second && caret_at) {
      float scale = cx.window().scale_factor();
      // Rounds to whole device pixels so the caret's edges stay sharp: at scale 2, 10.3 becomes
      // 10.5. The width is kept to at least one device pixel, as a thin caret could otherwise
      // round to 0.
      auto snap = [scale](float v) { return std::round(v * scale) / scale; };
      float x = snap(bounds_.origin.x + caret_at->x - scroll.x);
      float w = std::max(snap(caret_w), 1.0f / scale);
      caret_ = orv_gui::Bounds{{x, bounds_.origin.y + caret_at->y - scroll.y}, {w, lh}};
    }
  }

  void paint(orv_gui::ElementContext& cx) override {
    // Done before the check for rows, so a focused field still receives the platform's input when
    // its text could not be shaped.
    if (focused_) {
      auto handler = field_.update(cx.app(), [&](TextInput& f, orv_gui::Context<TextInput>& c) {
        return f.input_handler(c, c.weak_entity());
      });
      cx.window().input().set_input_handler(std::move(handler));
    }
    if (!rows_) return;
    orv_gui::Scene& scene = cx.frame().scene;
    // Paired with the `pop_clip` at the end; a return added between the two would leave the clip
    // on the scene.
    scene.push_clip(bounds_);
    const float ox = bounds_.origin.x - scroll_.x;
    const float top = bounds_.origin.y - scroll_.y;
    // Only the rows the clip shows, with a line to spare on each side, found by search: a long
    // paragraph holds tens of thousands of them.
    const orv_gui::Bounds shown = scene.current_clip().value_or(bounds_);
    const auto first_seen = std::partition_point(rows_->begin(), rows_->end(), [&](const InputRow& r) {
      return top + r.top + r.height() < shown.top() - line_height_;
    });
    const auto past_seen = std::partition_point(first_seen, rows_->end(), [&](const InputRow& r) {
      return top + r.top <= shown.bottom() + line_height_;
    });
    const std::span<const InputRow> seen(first_seen, past_seen);
    // The drawn bytes of the lines in view: a long paragraph is one row of thousands of lines.
    std::uint64_t seen_from = UINT64_MAX, seen_to = 0;
    if (!seen.empty()) {
      seen_from = seen.front().start;
      seen_to = seen.back().start + seen.back().length();
      const orv_gui::WrappedText& head = *seen.front().line;
      const float head_top = top + seen.front().top;
      const size_t head_line = head.lines_between(shown.top() - head_top, shown.bottom() - head_top).first;
      // Narrows from the row's start to its first visible line. For a row starting at byte 1000
      // whose first line in view starts at 240 within it, `seen_from` becomes 1240.
      if (head_line < head.line_count()) seen_from += head.lines()[head_line].start;
      const orv_gui::WrappedText& tail = *seen.back().line;
      const float tail_top = top + seen.back().top;
      const size_t tail_line = tail.lines_between(shown.top() - tail_top, shown.bottom() - tail_top).second;
      // `tail_line` is one past the last visible line. When it equals the line count the row's end
      // already is the right limit.
      if (tail_line > 0 && tail_line < tail.line_count())
        seen_to = seen.back().start + tail.lines()[tail_line - 1].end;
    }
    const std::vector<Stretch>& stretches_ = stretches();
    // Highlight backgrounds under everything else.
    const auto seen_stretch =
        std::partition_point(stretches_.begin(), stretches_.end(), [&](const Stretch& st) { return st.end <= seen_from; });
    for (auto it = seen_stretch; it != stretches_.end() && it->start <= seen_to; ++it) {
      const Stretch& st = *it;
      if (!st.style.background) continue;
      for (orv_gui::Bounds b : TextInput::selection_rects(*rows_, st.start, st.end, line_height_, bounds_.size.width)) {
        b.origin.x += ox;
        b.origin.y += top;
        scene.insert(orv_gui::Quad{b, *st.style.background, {}, orv_gui::Hsla::transparent(), {}});
      }
    }
    // Drawn after the highlight backgrounds and before the text, so it covers the former and lies
    // under the latter.
    for (const orv_gui::Bounds& b : selection_) scene.insert(orv_gui::Quad{b, selection_color_, {}, orv_gui::Hsla::transparent(), {}});
    const orv_gui::Hsla ink = placeholder_ ? placeholder_color_ : style_.color;
    const orv_gui::FontSpec font = orv_gui::font_for(style_);
    // If no stretch has a colour, the spans stay empty and the line is drawn in one ink.
    const bool coloured = std::any_of(stretches_.begin(), stretches_.end(), [](const Stretch& st) { return st.style.color.has_value(); });
    for (const InputRow& row : seen) {
      const orv_gui::WrappedText& w = *row.line;
      const float row_top = top + row.top;
      auto [first, last] = w.lines_between(shown.top() - row_top, shown.bottom() - row_top);
      if (first >= last) continue;
      // Points at the shaped line inside the wrapped text but shares ownership of the whole, so
      // the scene can keep it after this element and the kept rows let go.
      auto shaped = std::shared_ptr<const orv_gui::ShapedLine>(row.line, &w.shaped());
      // Centres the glyphs' height in the line: with a line height of 20, ascent 12 and descent 4,
      // the baseline is at 2 + 12 = 14.
      float baseline = (line_height_ - (w.shaped().ascent + w.shaped().descent)) / 2 + w.shaped().ascent;
      // The stretches over bytes [from, to) of the text, found by search: a long paragraph is one
      // row of thousands of them, and each line carries only its own.
      auto stretches_over = [&](std::uint64_t from, std::uint64_t to) {
        auto a = std::partition_point(stretches_.begin(), stretches_.end(), [&](const Stretch& st) { return st.end <= from; });
        auto b = std::partition_point(a, stretches_.end(), [&](const Stretch& st) { return st.start < to; });
        return std::span<const Stretch>(a, b);
      };
      for (size_t i = first; i < last; ++i) {
        const orv_gui::TextLine& l = w.lines()[i];
        const orv_gui::Point origin{ox + l.offset, row_top + line_height_ * static_cast<float>(i)};
        const std::span<const Stretch> here = stretches_over(row.start + l.start, row.start + l.end);
        std::vector<orv_gui::TextSpan> spans;
        if (coloured)
          for (const Stretch& st : here)
            spans.push_back({static_cast<uint32_t>(std::max(st.start, row.start) - row.start),
                             static_cast<uint32_t>(std::min(st.end, row.start + row.length()) - row.start),
                             st.style.color.value_or(ink), std::nullopt});
        scene.insert(orv_gui::TextLinePrim{.line = shaped,
                                           .font = font,
                                           .start = l.start,
                                           .end = l.end,
                                           .x0 = l.x0,
                                           .origin = origin,
                                           .line_height = line_height_,
                                           .baseline = baseline,
                                           .spans = std::move(spans),
                                           .color = ink});
        // Underlines and strikes of the highlights: the same line over their bytes with no ink,
        // so the painter draws only the lines, in the stretch's colour unless they name one.
        for (const Stretch& st : here) {
          if (!st.style.underline && !st.style.strikethrough) continue;
          // Cut to this wrapped line, unlike the colour spans above, because the bytes given here
          // decide how far the line is drawn.
          std::uint64_t a = std::max<std::uint64_t>(st.start, row.start + l.start);
          std::uint64_t b = std::min<std::uint64_t>(st.end, row.start + l.end);
          // Happens for an empty stretch or an empty line.
          if (a >= b) continue;
          const orv_gui::Hsla c = st.style.color.value_or(ink);
          std::optional<orv_gui::Underline> under = st.style.underline;
          // This primitive's own colour is transparent, so the underline has to carry one itself.
          if (under && !under->color) under->color = c;
          std::optional<orv_gui::Strikethrough> strike = st.style.strikethrough;
          if (strike && !strike->color) strike->color = c;
          scene.insert(orv_gui::TextLinePrim{.line = shaped,
                                             .font = font,
                                             .start = static_cast<uint32_t>(a - row.start),
                                             .end = static_cast<uint32_t>(b - row.start),
                                             .x0 = l.x0,
                                             .origin = origin,
                                             .line_height = line_height_,
                                             .baseline = baseline,
                                             .color = orv_gui::Hsla::transparent(),
                                             .underline = under,
                                             .strikethrough = strike});
        }
      }
      // The composition is underlined in the text colour.
      if (marked_) {
        // The composition may cover several rows, so each draws its own share, and a row outside
        // it ends up with `a` not below `b`.
        std::uint64_t a = std::max(marked_->first, row.start), b = std::min(marked_->second, row.start + row.length());
        if (a < b) {
          for (const orv_gui::Bounds& r : w.range_rects(static_cast<uint32_t>(a - row.start), static_cast<uint32_t>(b - row.start)))
            scene.insert(orv_gui::Quad{{{ox + r.origin.x, row_top + r.bottom() - 2}, {r.size.width, 1}}, style_.color, {},
                                       orv_gui::Hsla::transparent(), {}});
        }
      }
    }
    // Last, so that neither text nor selection covers it, but still inside the clip.
    if (caret_) scene.insert(orv_gui::Quad{*caret_, caret_color_, {}, orv_gui::Hsla::transparent(), {}});
    scene.pop_clip();
  }

 private:
  orv_gui::Entity<TextInput> field_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
  orv_gui::TextStyle style_;
  orv_gui::Bounds bounds_;
  std::shared_ptr<const std::vector<InputRow>> rows_;
  // Already in window coordinates, like `caret_`, so paint adds no offset to either.
  std::vector<orv_gui::Bounds> selection_;
  std::optional<orv_gui::Bounds> caret_;
  // The reference stays valid only until `take_stretches` next replaces the kept pointer.
  const std::vector<Stretch>& stretches() const { return kept_stretches_ ? *kept_stretches_ : no_stretches; }
  // The field's kept stretches and drawn text, brought up to its text.
  std::shared_ptr<FieldRows> take_stretches(orv_gui::App& app, const TextInput& f) {
    std::shared_ptr<FieldRows> kept = field_rows(app, field_.entity_id());
    update_stretches(*kept, f, app);
    kept_stretches_ = kept->stretches;
    // A placeholder can change with no change of the text: only the text is named.
    name_.reset();
    // Built afresh on each call from the current placeholder. The stretches are empty here, as
    // `update_stretches` makes none for empty text.
    if (f.text().empty()) {
      drawn_ = std::make_shared<const std::string>(f.placeholder);
    } else {
      drawn_ = kept->drawn;
      name_ = kept->name;
    }
    return kept;
  }

  std::shared_ptr<const std::vector<Stretch>> kept_stretches_;
  std::optional<std::uint64_t> name_;
  std::optional<ByteRange> marked_;
  std::shared_ptr<const std::string> drawn_;
  orv_gui::Point scroll_;
  float line_height_ = 0;
  bool placeholder_ = false, multi_ = false, focused_ = false;
  // These three are the colours used when no theme is set.
  orv_gui::Hsla selection_color_{0.58f, 0.7f, 0.5f, 0.3f};
  orv_gui::Hsla caret_color_{0.58f, 0.7f, 0.5f, 1};
  orv_gui::Hsla placeholder_color_{0, 0, 0.55f, 1};
};

}  // namespace

orv_gui::AnyElement text_input_element(orv_gui::Entity<TextInput> field) { return TextInputElement(std::move(field)); }

orv_gui::TextLayouts* field_text_layouts(orv_gui::App& cx) {
  // Set even before a system is known, so that a failure has somewhere to be recorded.
  if (!cx.has_global<FieldText>()) cx.set_global(FieldText{});
  const FieldText& have = cx.global<FieldText>();
  if (have.layouts) return have.layouts.get();
  if (have.failed) return nullptr;
  auto made = orv_gui::platform_text_system();
  if (!made) {
    orv::log_error(element_log_target, "text input: no text system: {}", made.error().text());
    cx.update_global<FieldText>([](FieldText& t, orv_gui::App&) { t.failed = true; });
    return nullptr;
  }
  install_field_text_system(cx, std::shared_ptr<orv_gui::TextSystem>(std::move(*made)));
  // Read anew from the global, because the install has just replaced the object that `have` refers
  // to.
  return cx.global<FieldText>().layouts.get();
}

void install_field_text_system(orv_gui::App& cx, std::shared_ptr<orv_gui::TextSystem> system) {
  FieldText t;
  // Must come before the move on the next line, which leaves `system` null.
  t.layouts = std::make_shared<orv_gui::TextLayouts>(*system);
  t.system = std::move(system);
  cx.set_global(std::move(t));
}

orv_gui::ClipboardBackend& field_clipboard(orv_gui::App& cx) {
  // The platform's clipboard is fetched only if nothing was installed before the first use.
  if (!cx.has_global<FieldClipboard>()) cx.set_global(FieldClipboard{orv_gui::platform_clipboard()});
  return *cx.global<FieldClipboard>().backend;
}

void install_field_clipboard(orv_gui::App& cx, std::shared_ptr<orv_gui::ClipboardBackend> backend) {
  cx.set_global(FieldClipboard{std::move(backend)});
}

// --- the field's geometry, from the last layout ---

std::vector<orv_gui::Bounds> TextInput::selection_rects(const std::vector<InputRow>& rows, std::uint64_t start,
                                                        std::uint64_t end, float lh, float width) {
  std::vector<orv_gui::Bounds> out;
  // Takes drawn byte offsets and gives rectangles in the unscrolled text area. An empty or
  // reversed range gives none.
  if (start >= end) return out;
  // From the first row that ends at or after start to the last that starts before end.
  auto from = std::partition_point(rows.begin(), rows.end(), [&](const InputRow& r) { return r.start + r.length() < start; });
  for (auto it = from; it != rows.end() && it->start < end; ++it) {
    const InputRow& r = *it;
    const float top = r.top;
    std::uint64_t rs = r.start, re = r.start + r.length();
    {
      const orv_gui::WrappedText& w = *r.line;
      auto a = static_cast<uint32_t>(std::max(start, rs) - rs);
      auto b = static_cast<uint32_t>(std::min(end, re) - rs);
      // The selection goes on past this row, so the line break after it is selected too and the
      // rectangle runs to the field's right edge. With a row of bytes 0 to 5 and a selection from
      // 5 to 8, this row still shows a strip after its last character.
      bool continues = end > re;
      orv_gui::Point pa = w.position_of(a), pb = w.position_of(b);
      size_t la = w.line_of(a), lb = w.line_of(b);
      float xb = continues ? width : pb.x;
      // A selection within one wrapped line needs one rectangle. Otherwise the first line is
      // filled to the right edge, those between across the full width, and the last from the left
      // edge to the end position.
      if (la == lb) {
        out.push_back({{pa.x, top + pa.y}, {xb - pa.x, lh}});
      } else {
        out.push_back({{pa.x, top + pa.y}, {width - pa.x, lh}});
        for (size_t i = la + 1; i < lb; ++i) out.push_back({{0, top + lh * static_cast<float>(i)}, {width, lh}});
        out.push_back({{0, top + pb.y}, {xb, lh}});
      }
    }
  }
  return out;
}

std::uint64_t TextInput::index_for_position(orv_gui::Point p) const {
  // Clicking on a placeholder means the start of the empty text, not a place within the hint.
  if (!last_layout_ || last_layout_->placeholder_shown) return 0;
  const InputLayout& l = *last_layout_;
  float ly = p.y - l.bounds.origin.y + scroll_offset_.y;
  // Above the text gives its start and, further down, below the last row gives its end, so a drag
  // that leaves the field selects to that side.
  if (ly < 0) return 0;
  if (!l.rows || l.rows->empty()) return text_.size();
  float lx = std::max(0.0f, p.x - l.bounds.origin.x + scroll_offset_.x);
  // The first row whose bottom is below the point.
  auto r = std::partition_point(l.rows->begin(), l.rows->end(), [&](const InputRow& x) { return x.top + x.height() <= ly; });
  if (r == l.rows->end()) return text_.size();
  // Limited to the row's length so that a point right of the text stays on that row. The row's
  // start is added after that, and the drawn offset is turned back into one of the text.
  std::uint64_t at = std::min<std::uint64_t>(r->line->index_for_point({lx, ly - r->top}), r->length());
  return from_drawn(r->start + at);
}

std::optional<orv_gui::Bounds> TextInput::caret_bounds(std::uint64_t offset) const {
  if (!last_layout_) return std::nullopt;
  const InputLayout& l = *last_layout_;
  orv_gui::Point origin{l.bounds.origin.x - scroll_offset_.x, l.bounds.origin.y - scroll_offset_.y};
  // An empty field still has a caret place, so the input method can put its window there; the
  // placeholder's own rows are not asked.
  if (l.placeholder_shown) return orv_gui::Bounds{origin, {0, l.line_height}};
  if (!l.rows || l.rows->empty()) return std::nullopt;
  // The text may be longer than it was at the last layout; an offset past the laid-out end is
  // taken as that end.
  std::uint64_t d = std::min(to_drawn(offset), l.rows->back().start + l.rows->back().length());
  const InputRow* r = row_at(*l.rows, d);
  if (!r) return std::nullopt;
  orv_gui::Point p = r->line->position_of(static_cast<uint32_t>(d - r->start));
  // Zero wide: a place between characters, in window coordinates, which `bounds_for_range` uses as
  // the edge of a range.
  return orv_gui::Bounds{{origin.x + p.x, origin.y + r->top + p.y}, {0, l.line_height}};
}

// --- the mouse ---

void TextInput::on_mouse_down(const orv_gui::MouseDownEvent& e, orv_gui::Window& w, orv_gui::Context<TextInput>& cx) {
  if (disabled) return;
  w.input().focus(focus_handle_);
  std::uint64_t at = index_for_position(e.position);
  // Two clicks take the word and three or more the whole line. Both set the range directly, with
  // the head at its end.
  if (e.click_count == 2) {
    selected_range_ = word_at(text_, at);
    selection_reversed_ = false;
    cx.notify();
  } else if (e.click_count >= 3) {
    selected_range_ = {line_start_before(text_, at), line_end_after(text_, at)};
    selection_reversed_ = false;
    cx.notify();
  } else if (e.modifiers.shift) {
    select_to(at, cx);
  } else {
    // Only a plain single click starts a drag selection; `on_mouse_drag` does nothing until this
    // is set.
    selecting_ = true;
    move_to(at, cx);
  }
}

void TextInput::on_secondary_mouse_down(const orv_gui::MouseDownEvent& e, orv_gui::Window& w, orv_gui::Context<TextInput>& cx) {
  if (disabled) return;
  w.input().focus(focus_handle_);
  std::uint64_t at = index_for_position(e.position);
  // A click inside the selection or at either end of it keeps the selection; elsewhere the caret
  // moves to the click. An empty selection does not count.
  if (selected_range_.first < selected_range_.second && selected_range_.first <= at && at <= selected_range_.second) return;
  move_to(at, cx);
}

void TextInput::on_mouse_drag(const orv_gui::MouseMoveEvent& e, orv_gui::Context<TextInput>& cx) {
  // The button is checked as well as the flag, so moving the pointer with no button held does not
  // extend the selection.
  if (!selecting_ || e.pressed != orv_gui::MouseButton::Left) return;
  select_to(index_for_position(e.position), cx);
}

}  // namespace orv_tavu_component::forms::text
