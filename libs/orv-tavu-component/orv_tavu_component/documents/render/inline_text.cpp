/*
 * Turns rich text into an element, by one of two paths: text with a Math span becomes a
 * `MathText`, other text a `StyledText` with highlights in the theme's colours. When the context
 * has a press callback, the element writes its placement into an object it shares with the press
 * listeners, which look up the byte under the pointer there.
 */
#include <orv_tavu_component/documents/render/inline_text.hpp>

#include <orv_tavu_component/documents/render/hit_points.hpp>
#include <orv_tavu_component/documents/render/links.hpp>
#include <orv_tavu_component/documents/render/math_text.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::render {

TextHighlight style_for_kind(tree::InlineStyle style, const theme::ThemeColors& colors) {
  const theme::Palette& p = colors.palette;
  TextHighlight h;
  switch (style) {
    case tree::InlineStyle::Strong: h.font_weight = 700; break;
    case tree::InlineStyle::Emphasis: h.italic = true; break;
    case tree::InlineStyle::Strike: h.strikethrough = orv_gui::Strikethrough{theme::to_gui(p.fg_muted)}; break;
    case tree::InlineStyle::Code:
      h.color = theme::to_gui(p.fg);
      h.background = theme::to_gui(p.sunken);
      break;
    case tree::InlineStyle::Link: {
      h.color = theme::to_gui(p.link);
      theme::Hsla faint = p.link;
      // Scales the link colour's own alpha, so the underline is fainter than the text even in a
      // translucent colour: 1 becomes 0.4 and 0.5 becomes 0.2.
      faint.a *= 0.4f;
      h.underline = orv_gui::Underline{theme::to_gui(faint), 1, false};
      break;
    }
    // `MathText` takes this look for its Math spans too, whether a formula is already set or still
    // shows as TeX.
    case tree::InlineStyle::Math:
      h.color = theme::to_gui(colors.syntax.function);
      h.background = theme::to_gui(p.sunken);
      break;
    case tree::InlineStyle::FootnoteRef: h.color = theme::to_gui(p.fg_subtle); break;
    case tree::InlineStyle::Underline: h.underline = orv_gui::Underline{std::nullopt, 1, false}; break;
    case tree::InlineStyle::Mark: h.background = theme::to_gui(p.warning_subtle); break;
  }
  return h;
}

// The offsets pass through unchanged, so this fits only a text that is displayed exactly as its
// source. `MathText` has to map its offsets first and builds its own list.
std::vector<HighlightRange> highlights_for(const std::vector<tree::StyleSpan>& styles, const theme::ThemeColors& colors) {
  std::vector<HighlightRange> out;
  out.reserve(styles.size());
  for (const tree::StyleSpan& s : styles) out.push_back({s.start, s.end, style_for_kind(s.style, colors)});
  return out;
}

StyledText styled_text(const orv_gui::App& cx, std::string text, const std::vector<tree::StyleSpan>& styles,
                       std::vector<tree::LinkSpan> links, std::optional<orv_gui::ElementId> id,
                       std::shared_ptr<const LinkCallback> on_link) {
  StyledText t(std::move(text), highlights_for(styles, theme::Theme::global(cx).colors));
  // Without an id the text comes back styled but not clickable, even when `links` has entries.
  if (!id) return t;
  t = StyledText(std::move(t).id(std::move(*id)));
  if (links.empty()) return t;
  return StyledText(std::move(t).links(std::move(links), [on_link = std::move(on_link)](const std::string& url,
                                                                                          orv_gui::EventContext& ecx) {
    open_link(on_link, url, ecx);
  }));
}

orv_gui::AnyElement render_inline_text(RenderContext& rc, const tree::RichText& text, orv_gui::App& cx) {
  std::optional<orv_gui::ElementId> link_id;
  if (!text.links.empty()) link_id = make_child_id(rc, "links");
  const bool has_math = std::any_of(text.styles.begin(), text.styles.end(),
                                    [](const tree::StyleSpan& s) { return s.style == tree::InlineStyle::Math; });
  if (has_math) {
    orv_gui::ElementId math_id = make_child_id(rc, "math");
    // This copy is shared by the `MathText` and the press listeners, which run after this call has
    // returned and so cannot rely on the caller's reference.
    auto rich = std::make_shared<const tree::RichText>(text);
    auto placement = std::make_shared<MathPlacement>();
    MathText math(std::move(math_id), rich, std::move(link_id), rc.on_link);
    if (!rc.on_press) return math;
    math = MathText(std::move(math).placement(placement));
    return press_area_math_text(std::move(math), rc.on_press, rc.in_table, rich, placement);
  }
  StyledText plain = styled_text(cx, text.text, text.styles, text.links, std::move(link_id), rc.on_link);
  if (!rc.on_press) return plain;
  auto placement = std::make_shared<TextPlacement>();
  // The placement must be attached before the element moves into the press area. Both ends hold
  // the same object.
  plain = StyledText(std::move(plain).placement(placement));
  return press_area_text(std::move(plain), rc.on_press, rc.in_table, std::make_shared<const tree::RichText>(text), placement);
}

}  // namespace orv_tavu_component::documents::render
