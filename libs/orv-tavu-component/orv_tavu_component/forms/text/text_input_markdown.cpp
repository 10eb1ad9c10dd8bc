// The Markdown source colouring of the open block's field.
#include <orv_tavu_component/documents/markdown/highlight.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

namespace orv_tavu_component::forms::text {

TextInput TextInput::with_markdown_highlights() && {
  highlighter = [](std::string_view text, orv_gui::App& cx) {
    std::vector<HighlightSpan> out;
    for (const auto& s : documents::markdown::markdown_source_highlights(text, cx)) {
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
