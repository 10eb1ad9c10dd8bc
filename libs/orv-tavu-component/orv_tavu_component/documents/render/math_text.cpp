/*
 * Sets formulas into running text. Each `request_layout` builds a display text in which a finished
 * formula is replaced by no-break spaces that reserve its width, and `paint` draws the pictures
 * over those gaps. Spans tie display bytes to the rich text, for styles, links and presses. A
 * formula still in the making shows as TeX, a failed one as TeX followed by the reason. Layout
 * must come before prepaint and paint, which work on what it stored.
 */
#include <orv_tavu_component/documents/render/math_text.hpp>

#include <orv_tavu_component/documents/render/document_text.hpp>
#include <orv_tavu_component/documents/render/inline_text.hpp>
#include <orv_tavu_component/documents/render/links.hpp>
#include <orv_tavu_component/documents/render/styled_text.hpp>
#include <orv_tavu_component/primitives/held.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>
#include <orv_tavu_component/typography/latex.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/text/text_measure.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::documents::render {
namespace {

namespace tm = typography::math;

// Two bytes in UTF-8, so a run of three takes six bytes of display text. Unlike a plain space it
// offers no place to break the line, which keeps a run together where it fits.
constexpr std::string_view nbsp = "\u00A0";

// What a formula keeps while it is shown: its place in the held registry and the cache entry.
struct Shown {
  primitives::held::Held held;
  orv_gui::AssetHold<tm::TypesetLoader> hold;
};

// UTF-8 continuation bytes look like 10xxxxxx, so the mask turns them into 0x80: 0xA0 gives 0x80
// and is no boundary, 0xC2 gives 0xC0 and is one.
bool on_boundary(std::string_view text, size_t p) {
  return p == 0 || p >= text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80;
}

// The rendering of one formula as it stands this frame: laid out, failed or not there yet.
struct Outcome {
  // Points into the cached value and is good only while `owner` keeps that value alive. With
  // neither a formula nor a failure set, the result is still pending.
  const tm::RenderedFormula* formula = nullptr;
  std::shared_ptr<const void> owner;
  std::optional<std::string> failure;
};

// The key holds the TeX, the font size, the scale and the text colour, so a change of theme or
// display scale asks for a new picture.
Outcome formula_outcome(orv_gui::ElementContext& cx, size_t i, std::shared_ptr<const std::string> tex, float font_px) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
  const tm::TypesetLoader::Key key{tm::formula_key(std::move(tex), false, font_px, scale, t.colors.palette.fg)};
  Outcome out;
  // The formula's number in the paragraph names its state, so two equal formulas in one text keep
  // separate slots.
  cx.with_id(orv_gui::ElementId(fmt::format("formula-{}", i)), [&] {
    const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
    // A formula that finishes later needs a new frame to replace its TeX, so the callback
    // refreshes the open windows. It is set only when none is there, not anew for each formula.
    if (!cache.has_on_loaded()) {
      cache.set_on_loaded([](orv_gui::App& a) {
        for (orv_gui::Window* w : orv_gui::open_windows(a)) w->refresh();
      });
    }
    auto& slot = cx.element_state<std::optional<Shown>>("formula", orv_gui::StateLifetime::Frame,
                                                        [] { return std::optional<Shown>(); });
    const std::string held_key = tm::formula_held_key(key.formula);
    // Slots go by number, so after an edit or a theme change a slot may still hold another
    // formula. The keys reveal that, and the old hold is dropped before the new one is taken.
    if (!slot || slot->held.key() != held_key) {
      slot.reset();
      slot.emplace(Shown{primitives::held::Held::hold(app, held_key), cache.hold<tm::TypesetLoader>(app, key)});
    }
    const orv_gui::AssetState<tm::TypesetLoader::Value>& state = slot->hold.state();
    if (state.loaded() && !primitives::held::Held::has_loaded(app, slot->held.key()))
      slot->held.set_loaded(state.value, false);
    // A loaded value may itself carry an error, so a failure can come from inside the value or
    // from the load; both end up in `failure`.
    if (state.loaded() && *state.value) {
      out.formula = &**state.value;
      out.owner = state.value;
    } else if (state.loaded()) {
      out.failure = state.value->error().message;
    } else if (state.failed()) {
      out.failure = state.error;
    }
  });
  return out;
}

}  // namespace

// Rounds up so that the gap is not narrower than the formula: a width of 30 with spaces of 4 gives
// 7.5 and so 8. At least one space is kept, since a formula without width still needs bytes to map
// to. The negated test also catches a NaN.
size_t placeholder_count(float w, float w0) {
  if (!(w0 > 0)) return 1;
  return std::max<size_t>(static_cast<size_t>(std::ceil(w / w0)), 1);
}

std::optional<orv_gui::Bounds> formula_bounds(const orv_gui::WrappedText& text, const FormulaPlacement& f, float w0) {
  // The run must hold at least one whole placeholder, or the subtraction below would land before
  // its start.
  if (f.end < f.start + nbsp.size() || text.line_count() == 0) return std::nullopt;
  // The last space is looked up by its own start, because `f.end` may already belong to the next
  // line.
  const auto last = static_cast<uint32_t>(f.end - nbsp.size());
  const auto first = static_cast<uint32_t>(f.start);
  const size_t last_line = text.line_of(last);
  const orv_gui::Point last_at = text.position_of(last);
  float start_x = text.position_of(first).x;
  // A run that wrapped starts the formula at the left edge of the line where it ends.
  if (text.line_of(first) != last_line) start_x = text.left_edge();
  // `last_at` is the left edge of the last space, so one space width is added. With `start_x` 10,
  // the last space at 38 and `w0` 4, the run is 32 wide; a formula 30 wide gets 1 on either side
  // and starts at 11.
  const float run_w = last_at.x + w0 - start_x;
  const float lh = text.line_height();
  return orv_gui::Bounds{{start_x + (run_w - f.width) / 2, last_at.y + (lh - f.height) / 2}, {f.width, f.height}};
}

// The first five members come from the constructor and `placement`; the rest are rebuilt by each
// `request_layout`.
struct MathText::State {
  orv_gui::ElementId id;
  std::shared_ptr<const tree::RichText> rich;
  std::optional<orv_gui::ElementId> link_id;
  std::shared_ptr<const LinkCallback> on_link;
  std::shared_ptr<MathPlacement> sink;

  // This frame's
  std::string display;
  std::vector<FormulaSpan> spans;
  std::vector<FormulaPlacement> placements;
  float w0 = 0;
  std::optional<StyledText> text;
  std::shared_ptr<TextPlacement> laid;
};

MathText::MathText(orv_gui::ElementId id, std::shared_ptr<const tree::RichText> text, std::optional<orv_gui::ElementId> link_id,
                   std::shared_ptr<const LinkCallback> on_link)
    : s_(std::make_unique<State>()) {
  s_->id = std::move(id);
  s_->rich = std::move(text);
  s_->link_id = std::move(link_id);
  s_->on_link = std::move(on_link);
}
// Defaulted here, where `State` is complete, because the unique pointer must be able to delete it.
// A moved-from `MathText` has no state left and may only be destroyed or assigned to.
MathText::~MathText() = default;
MathText::MathText(MathText&&) noexcept = default;
MathText& MathText::operator=(MathText&&) noexcept = default;

// Has to be called before `request_layout`, which decides there where the placement is written.
MathText&& MathText::placement(std::shared_ptr<MathPlacement> sink) && {
  s_->sink = std::move(sink);
  return std::move(*this);
}

const std::string& MathText::display_text() const { return s_->display; }
const std::vector<FormulaSpan>& MathText::spans() const { return s_->spans; }
const std::vector<FormulaPlacement>& MathText::placements() const { return s_->placements; }

orv_gui::LayoutId MathText::request_layout(orv_gui::ElementContext& cx) {
  State& s = *s_;
  const tree::RichText& rich = *s.rich;
  const orv_gui::TextStyle style = cx.text_style();
  const float font_px = style.font_size;
  // A quarter of the font size stands in, 4 at 16 px, when the real advance of the no-break space
  // cannot be had.
  s.w0 = font_px * 0.25f;
  if (orv_gui::TextLayouts* layouts = document_text_layouts(cx)) {
    if (auto w = layouts->char_advance(orv_gui::font_for(style), font_px, U'\u00A0')) s.w0 = *w;
  }

  std::vector<std::pair<size_t, size_t>> ranges;
  for (const tree::StyleSpan& sp : rich.styles)
    if (sp.style == tree::InlineStyle::Math) ranges.emplace_back(sp.start, sp.end);
  // The loop below walks the text from left to right with one cursor, so the ranges must be in
  // order whatever the order of the styles.
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 0; i < ranges.size(); ++i) {
    ORV_ASSERT(ranges[i].first <= ranges[i].second && ranges[i].second <= rich.text.size() &&
                   on_boundary(rich.text, ranges[i].first) && on_boundary(rich.text, ranges[i].second),
               "an inline formula lies on character boundaries");
    // With an overlap, `start - at` below would wrap round, as both are unsigned.
    ORV_ASSERT(i == 0 || ranges[i - 1].second <= ranges[i].first, "inline formulas do not overlap");
  }

  s.display.clear();
  s.spans.clear();
  s.placements.clear();
  std::vector<std::pair<size_t, size_t>> failures;
  float tallest = 0;
  // Source bytes before `at` are already in the display text. A pending formula leaves `at` alone,
  // so its TeX is copied along with the text after it.
  size_t at = 0;
  cx.with_id(s.id, [&] {
    for (size_t i = 0; i < ranges.size(); ++i) {
      auto [start, end] = ranges[i];
      auto tex = std::make_shared<const std::string>(rich.text.substr(start, end - start));
      Outcome o = formula_outcome(cx, i, tex, font_px);
      if (o.formula) {
        const auto w = static_cast<float>(o.formula->width), h = static_cast<float>(o.formula->height);
        s.display.append(rich.text, at, start - at);
        // In `a x^2 b` the formula covers source bytes 2 to 5; with three spaces it covers display
        // bytes 2 to 8.
        const size_t ds = s.display.size();
        for (size_t k = placeholder_count(w, s.w0); k > 0; --k) s.display.append(nbsp);
        s.spans.push_back({start, end, ds, s.display.size()});
        // The pointer leads to the image but shares ownership of the whole cached value, so the
        // picture lasts as long as the placement.
        s.placements.push_back({std::shared_ptr<const orv_gui::RgbaImage>(o.owner, &o.formula->image), w, h, ds,
                                s.display.size()});
        tallest = std::max(tallest, h);
        at = end;
      } else if (o.failure) {
        orv::log_warn(math_log_target, "markdown: an inline formula shows as TeX, unset");
        s.display.append(rich.text, at, end - at);
        const size_t ds = s.display.size();
        s.display += fmt::format(" ({})", *o.failure);
        // The reason has no source bytes of its own, so its source range is empty and sits at the
        // end of the formula.
        s.spans.push_back({end, end, ds, s.display.size()});
        failures.emplace_back(ds, s.display.size());
        at = end;
      }
    }
  });
  s.display.append(rich.text, at, std::string::npos);

  const theme::ThemeColors& colors = theme::Theme::global(cx.app()).colors;
  std::vector<HighlightRange> highlights;
  // Styles and links count source bytes while the text below holds display bytes, so both ends of
  // each range are mapped. Failure ranges were recorded in display bytes and go in as they are.
  for (const tree::StyleSpan& sp : rich.styles)
    highlights.push_back({source_to_display(s.spans, sp.start), source_to_display(s.spans, sp.end),
                          style_for_kind(sp.style, colors)});
  TextHighlight danger;
  danger.color = theme::to_gui(colors.palette.danger);
  for (auto [a, b] : failures) highlights.push_back({a, b, danger});
  std::vector<tree::LinkSpan> links;
  for (const tree::LinkSpan& l : rich.links)
    links.push_back({source_to_display(s.spans, l.start), source_to_display(s.spans, l.end), l.url});

  StyledText text(s.display, std::move(highlights));
  if (s.link_id) {
    text = StyledText(std::move(text).id(*s.link_id));
    if (!links.empty())
      text = StyledText(std::move(text).links(std::move(links), [on_link = s.on_link](const std::string& url,
                                                                                        orv_gui::EventContext& ecx) {
        open_link(on_link, url, ecx);
      }));
  }
  // A formula taller than the line sets the height of every line of the paragraph.
  const float line_px = std::round(style.line_height_px());
  if (tallest > line_px) text = StyledText(std::move(text).line_height(tallest));
  if (s.sink) {
    // The spans go out with the placement, so that a press is mapped back by the spans of the same
    // layout.
    s.sink->spans = s.spans;
    // Points at the text member inside the sink and keeps the whole sink alive, so the text writes
    // its placement right where the press listeners read it.
    s.laid = std::shared_ptr<TextPlacement>(s.sink, &s.sink->text);
  } else {
    s.laid = std::make_shared<TextPlacement>();
  }
  text = StyledText(std::move(text).placement(s.laid));
  s.text.emplace(std::move(text));
  return s.text->request_layout(cx);
}

void MathText::prepaint(orv_gui::ElementContext& cx) {
  if (s_->text) s_->text->prepaint(cx);
}

void MathText::paint(orv_gui::ElementContext& cx) {
  State& s = *s_;
  if (!s.text) return;
  // The text goes first so that the pictures lie over the backgrounds of its highlights.
  s.text->paint(cx);
  // The formulas get their positions from the wrapped lines, so without a layout there is nowhere
  // to put them.
  if (!s.laid->layout || cx.painting_hidden) return;
  orv_gui::Scene& scene = cx.frame().scene;
  const float scale = cx.frame().scale > 0 ? cx.frame().scale : 1;
  for (const FormulaPlacement& f : s.placements) {
    std::optional<orv_gui::Bounds> b = formula_bounds(*s.laid->layout, f, s.w0);
    if (!b) continue;
    if (!f.image) {
      orv::log_error(math_log_target, "markdown: an inline formula did not paint: {}", "the formula has no picture");
      continue;
    }
    // A formula that sets to nothing, such as "\\" alone, has no pixels to paint.
    if (f.image->empty()) continue;
    // `formula_bounds` works relative to the text, so the text's origin is added to get the place
    // in the window.
    const orv_gui::Point at{b->origin.x + s.laid->origin.x, b->origin.y + s.laid->origin.y};
    scene.insert(orv_gui::ImagePrim{tm::pixel_exact_bounds(at, *f.image, scale), f.image, {}, std::nullopt});
  }
}

}  // namespace orv_tavu_component::documents::render
