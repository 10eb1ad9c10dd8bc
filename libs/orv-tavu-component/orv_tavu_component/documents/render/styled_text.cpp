/*
 * Shapes, wraps and paints one text with highlights, and opens a link when a left press and its
 * release land in the same range. One `State` is filled by `request_layout`, then `prepaint`, then
 * `paint`, each using what the one before left there. The first splits the highlights into
 * stretches and derives font runs, the second wraps the text at the width it was given and adds
 * the mouse listeners, and the third draws the lines in view. Weight and slant go into shaping,
 * while colours, backgrounds and lines are applied only in `paint`.
 */
#include <orv_tavu_component/documents/render/styled_text.hpp>

#include <orv_tavu_component/documents/render/document_text.hpp>
#include <orv_tavu_component/primitives/highlight_stretches.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/text/text_measure.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <span>
#include <tuple>

namespace orv_tavu_component::documents::render {
namespace {

using Stretch = primitives::HighlightStretch<TextHighlight>;

// The font runs over the whole text: the base font with each stretch's weight and slant,
// neighbours in one font joined.
std::vector<orv_gui::TextRun> font_runs(const std::vector<Stretch>& stretches, const orv_gui::TextStyle& base) {
  std::vector<orv_gui::TextRun> out;
  const orv_gui::FontSpec plain = orv_gui::font_for(base);
  for (const Stretch& st : stretches) {
    orv_gui::FontSpec f = plain;
    if (st.style.font_weight) f.weight = *st.style.font_weight;
    if (st.style.italic) f.italic = *st.style.italic;
    auto len = static_cast<uint32_t>(st.end - st.start);
    if (len == 0) continue;
    // Only the font decides where a run ends: stretches of 5 plain bytes, 3 red ones and 4 bold
    // ones give two runs, 8 plain and 4 bold, since colour is not part of the font.
    if (!out.empty() && out.back().font == f) out.back().len += len;
    else out.push_back(orv_gui::TextRun{len, std::move(f), std::nullopt});
  }
  // An empty text is shaped too, for its line height.
  if (out.empty()) out.push_back(orv_gui::TextRun{0, plain, std::nullopt});
  return out;
}

// The link range pressed last, kept under the element's id between the press and the release.
struct LinkPress {
  // An index into the element's links, not a byte; none after a press beside the links and once a
  // release has used it up.
  std::optional<size_t> link;
};

// Ranges are half open: a link over bytes 4 to 9 holds index 4 but not 9. Where ranges overlap,
// the first in the list wins.
std::optional<size_t> link_holding(const std::vector<tree::LinkSpan>& links, size_t index) {
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i].start <= index && index < links[i].end) return i;
  return std::nullopt;
}

// The right and bottom edges lie outside, so a point on the border of two touching boxes belongs
// to one of them only.
bool contains(const orv_gui::Bounds& b, orv_gui::Point p) {
  return p.x >= b.origin.x && p.y >= b.origin.y && p.x < b.origin.x + b.size.width && p.y < b.origin.y + b.size.height;
}

}  // namespace

struct StyledText::State {
  std::string text;
  std::vector<HighlightRange> highlights;
  std::optional<orv_gui::ElementId> id;
  std::vector<tree::LinkSpan> links;
  OpenLink open;
  std::shared_ptr<TextPlacement> sink;
  std::optional<float> line_height;

  // This frame's
  orv_gui::TextStyle style;
  std::vector<Stretch> stretches;
  std::vector<orv_gui::TextRun> runs;
  // Not owned. Null means the text cannot be shaped in this frame: layout reserves one line's
  // height and `prepaint` stops early.
  orv_gui::TextLayouts* layouts = nullptr;
  orv_gui::LayoutId layout = orv_gui::kNoLayoutNode;
  orv_gui::Bounds bounds;
  // Null until `prepaint` has wrapped the text, and again when wrapping fails; `paint` then draws
  // none of its own lines or backgrounds.
  std::shared_ptr<const orv_gui::WrappedText> wrapped;
  // Set only when there are links. The listeners hold it too, so it outlives this element.
  std::shared_ptr<LinkPress> pressed;
};

StyledText::StyledText(std::string text, std::vector<HighlightRange> highlights) : s_(std::make_unique<State>()) {
  s_->text = std::move(text);
  s_->highlights = std::move(highlights);
}
StyledText::~StyledText() = default;
StyledText::StyledText(StyledText&&) noexcept = default;
StyledText& StyledText::operator=(StyledText&&) noexcept = default;

StyledText&& StyledText::id(orv_gui::ElementId id) && {
  s_->id = std::move(id);
  return std::move(*this);
}
StyledText&& StyledText::links(std::vector<tree::LinkSpan> links, OpenLink open) && {
  s_->links = std::move(links);
  s_->open = std::move(open);
  return std::move(*this);
}
StyledText&& StyledText::placement(std::shared_ptr<TextPlacement> sink) && {
  s_->sink = std::move(sink);
  return std::move(*this);
}
StyledText&& StyledText::line_height(float px) && {
  s_->line_height = px;
  return std::move(*this);
}
const std::string& StyledText::text() const { return s_->text; }

orv_gui::LayoutId StyledText::request_layout(orv_gui::ElementContext& cx) {
  State& s = *s_;
  // Checked here and not in `links`, because `id` may come later in the chain of calls.
  ORV_ASSERT(s.links.empty() || s.id, "a text with links needs an id");
  return cx.with_id(s.id, [&] {
    s.style = cx.text_style();
    // Changed before the measurer gets the style, so that the height measured and the lines
    // painted use the same line height.
    if (s.line_height) s.style.line_height = orv_gui::LineHeight::of(orv_gui::px(*s.line_height));
    s.stretches = primitives::highlight_stretches(s.text, s.highlights);
    s.runs = font_runs(s.stretches, s.style);
    s.layouts = document_text_layouts(cx);
    if (!s.links.empty())
      s.pressed = cx.element_state<std::shared_ptr<LinkPress>>("link-press", orv_gui::StateLifetime::Frame,
                                                               [] { return std::make_shared<LinkPress>(); });
    if (!s.layouts) {
      // Nothing can be measured here, so the node takes the height of a single line, even for a
      // text of several.
      orv_gui::Style none;
      none.height = orv_gui::px(s.style.line_height_px());
      s.layout = cx.request_layout_node(none, {});
    } else {
      // The measurer gets the same text, style and runs that `prepaint` wraps with; if they
      // differed, the lines might not fit the size laid out.
      s.layout = cx.request_measured_layout(orv_gui::Style{},
                                            std::make_shared<orv_gui::TextMeasurer>(*s.layouts, s.text, s.style, s.runs));
    }
    return s.layout;
  });
}

void StyledText::prepaint(orv_gui::ElementContext& cx) {
  State& s = *s_;
  cx.with_id(s.id, [&] {
    s.bounds = cx.bounds(s.layout);
    // Cleared before the early returns below, so that `paint` never meets lines left from an
    // earlier wrap.
    s.wrapped.reset();
    if (!s.layouts) return;
    orv_gui::WrapOptions wrap = orv_gui::wrap_options_for(s.style);
    // The layout measured the text at this width; a hair more keeps float sums from re-wrapping it.
    if (s.style.white_space == orv_gui::WhiteSpace::Normal) wrap.width = std::max(0.0f, s.bounds.size.width) + 0.01f;
    auto wrapped = s.layouts->wrap(s.text, s.runs, orv_gui::ShapeOptions{s.style.font_size, std::nullopt}, wrap);
    if (!wrapped) return;  // its measurer reported it
    s.wrapped = *wrapped;
    // Written only after a successful wrap; otherwise the sink is left as it was. Layout and
    // origin are set together because a window point needs both to become a byte index.
    if (s.sink) {
      s.sink->layout = s.wrapped;
      s.sink->origin = s.bounds.origin;
    }
    if (s.links.empty()) return;
    const uint32_t hitbox = cx.insert_hitbox(s.bounds, std::nullopt);
    // Takes the text's origin off a window point before looking up the byte. It holds the wrapped
    // text by shared pointer, so the listeners keep using the lines they were made for after
    // `wrapped` is reset.
    auto index_at = [wrapped = s.wrapped, origin = s.bounds.origin](orv_gui::Point p) {
      return static_cast<size_t>(wrapped->index_for_point(orv_gui::Point{p.x - origin.x, p.y - origin.y}));
    };
    orv_gui::DispatchTree::Node node;
    node.mouse.push_back({orv_gui::MouseWhere::Over,
                          [pressed = s.pressed, links = s.links, index_at](const orv_gui::MouseDownEvent& e,
                                                                           orv_gui::EventContext& ecx) {
                            if (ecx.phase != orv_gui::Phase::Bubble || e.button != orv_gui::MouseButton::Left) return;
                            // A press between links stores none, which also wipes out any press
                            // stored before it.
                            pressed->link = link_holding(links, index_at(e.position));
                          },
                          {}, {}, {}});
    // Listens anywhere, because a release outside the text must clear the press as well. Otherwise
    // a press on a link dragged away would stay stored, and a later release over that link could
    // open it without a new press there.
    node.mouse.push_back({orv_gui::MouseWhere::Anywhere, {},
                          [pressed = s.pressed, links = s.links, open = s.open, index_at, bounds = s.bounds](
                              const orv_gui::MouseUpEvent& e, orv_gui::EventContext& ecx) {
                            if (ecx.phase != orv_gui::Phase::Bubble || e.button != orv_gui::MouseButton::Left) return;
                            // Copied and cleared before the checks, so each return below leaves no
                            // press behind.
                            std::optional<size_t> down = pressed->link;
                            pressed->link.reset();
                            if (!down || !contains(bounds, e.position)) return;
                            // Compares indices, not addresses: pressing link 0 and releasing over
                            // link 1 opens nothing, even if both have the same url.
                            if (link_holding(links, index_at(e.position)) != down) return;
                            if (open) open(links[*down].url, ecx);
                          },
                          {}, {}});
    cx.add_listeners(std::move(node), hitbox);
    // The hand shows over the links only.
    for (const tree::LinkSpan& l : s.links)
      for (orv_gui::Bounds r : s.wrapped->range_rects(static_cast<uint32_t>(l.start), static_cast<uint32_t>(l.end))) {
        // The rectangles are relative to the text's corner, while hitboxes are in window
        // coordinates like `bounds`.
        r.origin.x += s.bounds.origin.x;
        r.origin.y += s.bounds.origin.y;
        cx.insert_hitbox(r, orv_gui::CursorStyle::PointingHand, false);
      }
  });
}

void StyledText::paint(orv_gui::ElementContext& cx) {
  State& s = *s_;
  cx.with_id(s.id, [&] {
    std::optional<size_t> record;
    if (s.id) {
      orv_gui::ElementRecord r;
      r.id = s.id->debug();
      r.path = cx.path().debug();
      r.bounds = s.bounds;
      r.visible = !cx.painting_hidden;
      r.text_color = s.style.color;
      r.font_family = s.style.font_family;
      r.font_size = s.style.font_size;
      r.font_weight = s.style.font_weight;
      if (s.wrapped)
        for (const orv_gui::TextLine& l : s.wrapped->lines()) {
          // The recorded line loses its trailing spaces and line feeds: "one two \n" is kept as
          // "one two".
          std::string_view line = std::string_view(s.text).substr(l.start, l.end - l.start);
          while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.remove_suffix(1);
          r.lines.emplace_back(line);
        }
      // Opened before `paint_text` and closed at the very end, so that the text falls inside this
      // element's record.
      record = cx.open_record(std::move(r));
    }
    // The text joins the records around it; the painting below is this element's own.
    const bool was_hidden = cx.painting_hidden;
    // Keeps `paint_text` from drawing the plain text under the highlighted one. The flag then goes
    // back to its former value, not to false, so a text inside something hidden stays hidden.
    cx.painting_hidden = true;
    cx.paint_text(s.text, s.style, s.bounds);
    cx.painting_hidden = was_hidden;
    if (s.wrapped && !cx.painting_hidden) {
      orv_gui::Scene& scene = cx.frame().scene;
      const orv_gui::WrappedText& w = *s.wrapped;
      const orv_gui::Point at = s.bounds.origin;
      const float lh = w.line_height();
      // Only the lines the clip shows: a long paragraph has tens of thousands of them.
      size_t first = 0, last = w.line_count();
      // The clip is in window coordinates, so the text's top is taken off: a clip from 300 to 500
      // over a text at 100 asks for the lines between 200 and 400. Without a clip every line is
      // drawn.
      if (const std::optional<orv_gui::Bounds> clip = scene.current_clip())
        std::tie(first, last) = w.lines_between(clip->origin.y - at.y, clip->bottom() - at.y);
      // The stretches over bytes [a, b): they cover the text in order, so they are found by search.
      auto stretches_over = [&](size_t a, size_t b) {
        // With stretches over 0 to 5, 5 to 9 and 9 to 12, asking for 5 to 9 skips the first, whose
        // end is not past 5, and stops at the third, which does not start before 9. Both searches
        // need the stretches sorted and free of overlaps.
        auto from = std::partition_point(s.stretches.begin(), s.stretches.end(), [&](const Stretch& st) { return st.end <= a; });
        auto to = std::partition_point(from, s.stretches.end(), [&](const Stretch& st) { return st.start < b; });
        return std::span<const Stretch>(from, to);
      };
      // With no line in view both ends are 0, which matches no stretch, as none starts before 0.
      const size_t shown_from = first < last ? w.lines()[first].start : 0;
      const size_t shown_to = first < last ? w.lines()[last - 1].end : 0;
      // Backgrounds go into the scene before any line of text, so that the glyphs lie on top of
      // them.
      for (const Stretch& st : stretches_over(shown_from, shown_to)) {
        if (!st.style.background) continue;
        for (orv_gui::Bounds b : w.range_rects(static_cast<uint32_t>(st.start), static_cast<uint32_t>(st.end))) {
          b.origin.x += at.x;
          b.origin.y += at.y;
          scene.insert(orv_gui::Quad{b, *st.style.background, {}, orv_gui::Hsla::transparent(), {}});
        }
      }
      // Points at the shaped line inside the wrapped text but shares ownership of the whole
      // wrapped text, so the scene can still read it once this element is gone.
      auto shaped = std::shared_ptr<const orv_gui::ShapedLine>(s.wrapped, &w.shaped());
      // Centres the glyphs in the line: for a line height of 24, an ascent of 12 and a descent of
      // 4, the spare 8 px leave 4 above, which puts the baseline at 16.
      const float baseline = (lh - (w.shaped().ascent + w.shaped().descent)) / 2 + w.shaped().ascent;
      const orv_gui::Hsla ink = s.style.color;
      const orv_gui::FontSpec font = orv_gui::font_for(s.style);
      // If no stretch has a colour, the spans stay empty and `color` inks the whole line. As soon
      // as one has, every stretch gets a span, the uncoloured ones with the text's ink.
      const bool coloured =
          std::any_of(s.stretches.begin(), s.stretches.end(), [](const Stretch& st) { return st.style.color.has_value(); });
      for (size_t i = first; i < last; ++i) {
        const orv_gui::TextLine& l = w.lines()[i];
        // `i` counts from the first line of the text, not from the first one shown, so leaving out
        // lines above the clip does not move the rest.
        const orv_gui::Point origin{at.x + l.offset, at.y + lh * static_cast<float>(i)};
        // Each line carries the colours of its own bytes only.
        const std::span<const Stretch> here = stretches_over(l.start, l.end);
        std::vector<orv_gui::TextSpan> spans;
        if (coloured)
          for (const Stretch& st : here)
            spans.push_back({static_cast<uint32_t>(st.start), static_cast<uint32_t>(st.end), st.style.color.value_or(ink),
                             std::nullopt});
        scene.insert(orv_gui::TextLinePrim{.line = shaped,
                                           .font = font,
                                           .start = l.start,
                                           .end = l.end,
                                           .x0 = l.x0,
                                           .origin = origin,
                                           .line_height = lh,
                                           .baseline = baseline,
                                           .spans = std::move(spans),
                                           .color = ink,
                                           .underline = s.style.underline,
                                           .strikethrough = s.style.strikethrough});
        // Lines of the highlights: the same line over their bytes with no ink, so only the lines
        // are drawn, in the stretch's colour unless they name one.
        for (const Stretch& st : here) {
          if (!st.style.underline && !st.style.strikethrough) continue;
          // Cuts the stretch to this line: one over bytes 10 to 40 on a line over 25 to 60 is
          // drawn for 25 to 40, and its start belongs to the lines before.
          size_t a = std::max<size_t>(st.start, l.start), b = std::min<size_t>(st.end, l.end);
          // Trailing spaces and line feeds of a wrapped line carry no line.
          while (b > a && (s.text[b - 1] == ' ' || s.text[b - 1] == '\n')) --b;
          // Nothing is left when the stretch covers only trailing spaces of this line.
          if (a >= b) continue;
          const orv_gui::Hsla c = st.style.color.value_or(ink);
          std::optional<orv_gui::Underline> under = st.style.underline;
          if (under && !under->color) under->color = c;
          std::optional<orv_gui::Strikethrough> strike = st.style.strikethrough;
          if (strike && !strike->color) strike->color = c;
          // `x0` and `origin` remain those of the whole line, not of the stretch, so the underline
          // or strike meets the glyphs where the inked pass put them.
          scene.insert(orv_gui::TextLinePrim{.line = shaped,
                                             .font = font,
                                             .start = static_cast<uint32_t>(a),
                                             .end = static_cast<uint32_t>(b),
                                             .x0 = l.x0,
                                             .origin = origin,
                                             .line_height = lh,
                                             .baseline = baseline,
                                             .color = orv_gui::Hsla::transparent(),
                                             .underline = under,
                                             .strikethrough = strike});
        }
      }
    }
    if (record) cx.close_record(*record);
  });
}

}  // namespace orv_tavu_component::documents::render
