// The Markdown source colouring of the open block's field.
#include <orv_tavu_component/documents/markdown/highlight.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <memory>

namespace orv_tavu_component::forms::text {

TextInput TextInput::with_markdown_highlights() && {
  // The field's text changes by a key at a time: the spans of the last one are moved where they can be.
  auto kept = std::make_shared<documents::markdown::KeptHighlightSpans>();
  highlighter = [kept](std::string_view text, orv_gui::App& cx) {
    std::vector<HighlightSpan> out;
    const auto& palette = theme::Theme::global(cx).colors.palette;
    for (const auto& s : documents::markdown::styled_spans(text, kept->of(text), palette)) {
      HighlightSpan h{s.start, s.end, {}};
      h.style.color = orv_gui::Hsla{s.color.h, s.color.s, s.color.l, s.color.a};
      if (s.background) h.style.background = orv_gui::Hsla{s.background->h, s.background->s, s.background->l, s.background->a};
      if (s.weight) h.style.font_weight = static_cast<std::uint16_t>(*s.weight);
      if (s.italic) h.style.italic = true;
      if (s.strikethrough) h.style.strikethrough = orv_gui::Strikethrough{};
      out.push_back(h);
    }
    return out;
  };
  return std::move(*this);
}

}  // namespace orv_tavu_component::forms::text
