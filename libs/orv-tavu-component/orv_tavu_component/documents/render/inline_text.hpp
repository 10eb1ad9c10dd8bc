// The text of a paragraph or heading: styled runs with the look of each inline style, clickable
// links, and, when it holds formulas, the `MathText` that sets them into the running text.
#pragma once

#include <orv_tavu_component/documents/render/render_context.hpp>
#include <orv_tavu_component/documents/render/styled_text.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <orv_gui/elements/element.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::render {

// The look of one inline style in the theme's colours.
TextHighlight style_for_kind(tree::InlineStyle style, const theme::ThemeColors& colors);

// The highlights of a style span list, in order.
std::vector<HighlightRange> highlights_for(const std::vector<tree::StyleSpan>& styles, const theme::ThemeColors& colors);

// A styled text; with an id its link ranges open their links through `on_link`.
StyledText styled_text(const orv_gui::App& cx, std::string text, const std::vector<tree::StyleSpan>& styles,
                       std::vector<tree::LinkSpan> links, std::optional<orv_gui::ElementId> id,
                       std::shared_ptr<const LinkCallback> on_link);

// The element of a paragraph's or heading's rich text, wrapped for presses when `on_press` is set.
orv_gui::AnyElement render_inline_text(RenderContext& rc, const tree::RichText& text, orv_gui::App& cx);

}  // namespace orv_tavu_component::documents::render
